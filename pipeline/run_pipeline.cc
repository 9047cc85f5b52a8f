#include "pipeline/run_pipeline.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "components/ccomp.h"
#include "components/compact_component.h"
#include "components/evaluate.h"
#include "driver/vexa_gl.h"
#include "expression/postfix.h"
#include "graph/cleanup.h"
#include "graph/forward_lowering.h"
#include "graph/lower.h"
#include "graph/node.h"
#include "output/metis_funcs.h"
#include "output/weight_table.h"
#include "output/xfig_funcs.h"
#include "partition/graph_adapter.h"
#include "partition/metis5_graph.h"
#include "partition/partition_step.h"
#include "partition/topology_step.h"
#include "schedule/run_schedule.h"
#include "util/console.h"
#include "util/progress.h"
#include "util/trace.h"
#include "view/pipeline_view.h"

namespace {

void banner(const char* title) { std::printf("\n=================\n%s\n=================\n", title); }

// The untraced run: shared parts, lowered straight into the cleaned graph. It makes the same graph,
// files and standard output as the traced run below, without a copy of every tensor-product operand
// and without a node for any routing-only element.
DataFlowGraph graph_from_parts(const std::string& formula) {
  PartArena parts;
  set_run_phase("reading the formula");
  int32_t top = evaluate_parts(parts, formula);
  // The tokens only served the conversion and its error details; a long formula's are large.
  std::vector<std::string>().swap(res);
  std::vector<int>().swap(res_positions);
  check_lowering_fits(estimate_lowering(parts, top));
  set_run_phase("building the graph");
  progress_begin("lowering");
  Node* root = lower_forwarding(parts, top);
  progress_end();
  set_run_phase("cleaning up the graph");
  progress_begin("clean-up");
  compact_stages();
  progress_end();
  return graph_from_nodes(g_all_nodes, root, tracing());
}

// The traced run: every component and every node is made, so that the traces can name them, and
// the routing-only nodes are then bypassed and removed.
DataFlowGraph graph_from_objects(const std::string& formula) {
  set_run_phase("reading the formula");
  CComp* final_comp = evaluate_formula(formula);

  if (debug != 0) {
    banner("Finished comp evaluation");
    pause_for_input();
    banner("Now converting to nodes");
  }
  set_run_phase("assigning stages and levels");
  progress_begin("lowering");
  final_comp->assign_stages(1);
  final_comp->assign_levels(0);
  set_run_phase("building the graph");
  comp_to_nodes(final_comp);

  if (debug != 0) {
    banner("Finished conversion to nodes");
    pause_for_input();
    std::string info = final_comp->get_gnode_info();
    std::printf("THE FINAL CCOMP IS: %s\n", info.c_str());
    pause_for_input();
    pause_for_input();
    std::printf("The total number of ccomps created: %d\n", total_ccomp_ct);
    banner("Connecting I/O");
  }
  Node* root = connect_IO(final_comp);
  progress_end();

  if (debug != 0) {
    std::printf("Total of accumulated ccomps to delete: %d\n", static_cast<int>(all_ccomp.size()));
    pause_for_input();
    banner("Assigning Depth");
    banner("Deleting REs");
    banner("Setting visible");
  }
  set_run_phase("cleaning up the graph");
  progress_begin("clean-up");
  set_all_visible();
  if (debug != 0) banner("Hiding Weightless");
  hide_weightless_nodes();
  compact_stages();
  progress_end();
  // Every vertex keeps its node, whose address the later trace lines print.
  return graph_from_nodes(g_all_nodes, root, tracing());
}

// What the engines decided for the writers: the partition (-parts), the mapping onto processing
// elements (-top, or -parts K refined by -sa or started at random by -rnd) and the schedule (-res).
struct EngineResults {
  PartitionOutcome partitioned;
  TopologyOutcome mapped;
  ScheduledRun scheduled;
  /// Parts the drawing colours (0: none).
  int32_t part_count = 0;
  /// Processing element of every vertex; empty when no engine placed them.
  std::vector<int32_t> element;
};

// True when the engines need the vertex weights: the weight table is then read before them.
bool engines_price_the_graph(const PartitionOptions& options, bool on_topology) {
  return options.parts > 0 || options.metis5 || on_topology;
}

// The engines run before any file is written, so that their errors leave no file behind: the
// partition or the mapping onto a chip topology, both refined by annealing, then the schedule on
// the processing elements they chose.
EngineResults run_engines(const PartitionGraph& graph, PartitionOptions options, bool random_start, bool refine,
                          const std::string& resource_file, bool pre_schedule) {
  EngineResults r;
  if (topology_mapping_requested()) options.parts = 0;  // the topology decides the elements
  r.partitioned = partition_cleaned_graph(graph, options);
  r.mapped = map_onto_topology(graph, r.partitioned.parts > 0 ? &r.partitioned.part : nullptr, random_start, refine);
  if (r.mapped.mapped && !r.mapped.on_topology) {
    r.partitioned.part = r.mapped.element;  // the parts, drawn at random or refined by annealing
    if (random_start) r.partitioned.method = "random";
    if (refine) r.partitioned.method += ", refined by annealing";
  }
  r.part_count = r.mapped.on_topology ? r.mapped.element_count : r.partitioned.parts;
  r.element = r.mapped.mapped ? r.mapped.element : r.partitioned.part;
  std::vector<std::vector<int>> distance = distance_rows(r.mapped);
  r.scheduled = schedule_cleaned_graph(resource_file, pre_schedule, graph, r.element,
                                       r.mapped.on_topology ? &distance : nullptr);
  return r;
}

}  // namespace

DataFlowGraph build_cleaned_graph(const std::string& formula) {
  return tracing() ? graph_from_objects(formula) : graph_from_parts(formula);
}

void expression_to_component(std::string formula) {
  // The run's configuration, read once here.
  const std::string name = g_name != nullptr ? g_name : "";
  const bool on_topology = g_top != nullptr;
  const bool engines_requested = g_partition.parts > 0 || g_partition.metis5 || on_topology ||
                                 !g_res_file_name.empty() || g_glut;

  DataFlowGraph graph = build_cleaned_graph(formula);

  set_run_phase("partitioning and scheduling the graph");
  // The weight table is read once. Without engines that need the weights it is read only for the
  // METIS files, after the drawing, so that the drawing is written even when the table is missing.
  std::optional<WeightTable> weights;
  std::vector<int32_t> engine_weights;
  if (engines_price_the_graph(g_partition, on_topology)) {
    weights = read_weight_table(g_weights_file);
    trace_weight_table(*weights);
    engine_weights = vertex_weights(graph, *weights);
  }
  // One engines' graph for the partition, the mapping, the schedule and the view.
  PartitionGraph engine_graph;
  if (engines_requested) engine_graph = partition_graph_of(graph, std::move(engine_weights));
  EngineResults engines = run_engines(engine_graph, g_partition, g_rand_init_part, g_sa, g_res_file_name, g_presched);

  if (tracing()) {
    banner("Node to Fig File");
    banner("Node to Fig File");
  }
  set_run_phase("writing the drawing");
  if (!g_no_drawing) write_drawing(graph, formula, name, engines.element, engines.part_count);

  if (tracing()) std::printf("CALLING to_metis_format\n");
  set_run_phase("writing the graph files");
  if (!weights) weights = read_weight_table(g_weights_file);
  UndirectedEdges metis5 = metis5_edges(engine_graph);
  write_metis_files(graph, *weights, name, engines.element, g_partition.metis5 ? &metis5 : nullptr);
  if (tracing()) std::printf("RETURNED from_metis_format\n");

  write_partition_results(engines.partitioned, engine_graph, name);
  write_topology_results(engines.mapped, engine_graph, name);
  write_schedule(engines.scheduled, name);

  // -glut: the interactive view NAME.html, coloured by element, with the schedule's cycles and the
  // vertex weights (every one known now: the METIS files were priced).
  if (g_glut) {
    if (!engines_price_the_graph(g_partition, on_topology)) engine_graph.weight = vertex_weights(graph, *weights);
    write_view_of_run(engine_graph, formula, name, &engines.element,
                      engines.scheduled.requested ? &engines.scheduled.schedule : nullptr);
  }

  // Every file is written: the run succeeded.
  end_process(0);
}
