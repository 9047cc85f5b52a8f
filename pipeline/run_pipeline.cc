#include "pipeline/run_pipeline.h"

#include <cstdio>

#include "components/ccomp.h"
#include "components/compact_component.h"
#include "util/console.h"
#include "util/progress.h"
#include "components/evaluate.h"
#include "graph/cleanup.h"
#include "graph/forward_lowering.h"
#include "graph/lower.h"
#include "graph/node.h"
#include "output/metis_funcs.h"
#include "output/xfig_funcs.h"
#include "partition/partition_step.h"
#include "partition/topology_step.h"
#include "schedule/run_schedule.h"
#include "view/pipeline_view.h"
#include "util/trace.h"

namespace {

void banner(const char* title) { std::printf("\n=================\n%s\n=================\n", title); }

}  // namespace

namespace {

// The untraced run: shared parts, lowered straight into the cleaned graph. It makes the same graph,
// files and standard output as the traced run below, without a copy of every tensor-product operand
// and without a node for any routing-only element.
Node* graph_from_parts(const std::string& formula) {
  PartArena parts;
  set_run_phase("reading the formula");
  int32_t top = evaluate_parts(parts, formula);
  check_lowering_fits(estimate_lowering(parts, top));
  set_run_phase("building the graph");
  progress_begin("lowering");
  Node* root = lower_forwarding(parts, top);
  progress_end();
  set_run_phase("cleaning up the graph");
  progress_begin("clean-up");
  compact_stages();
  progress_end();
  return root;
}

// The traced run: every component and every node is made, so that the traces can name them, and
// the routing-only nodes are then bypassed and removed.
Node* graph_from_objects(const std::string& formula) {
  set_run_phase("reading the formula");
  CComp* final_comp = evaluate_formula(formula);

  if (tracing()) {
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

  if (tracing()) {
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

  if (tracing()) {
    std::printf("Total of accumulated ccomps to delete: %d\n", static_cast<int>(all_ccomp.size()));
    pause_for_input();
    banner("Assigning Depth");
    banner("Deleting REs");
    banner("Setting visible");
  }
  set_run_phase("cleaning up the graph");
  progress_begin("clean-up");
  set_all_visible();
  if (tracing()) banner("Hiding Weightless");
  hide_weightless_nodes();
  compact_stages();
  progress_end();
  return root;
}

}  // namespace

Node* build_cleaned_graph(const std::string& formula) {
  return tracing() ? graph_from_objects(formula) : graph_from_parts(formula);
}

void expression_to_component(const RunConfig& config, std::string formula) {
  Node* root = build_cleaned_graph(formula);

  // The engines run before any file is written, so that their errors leave no file behind: the
  // partition (-parts, -metis5) or the mapping onto a chip topology (-top), both refined by -sa, then
  // the schedule (-res) on the processing elements they chose.
  set_run_phase("partitioning and scheduling the graph");
  PartitionOptions partition_options = config.partition;
  if (topology_mapping_requested()) partition_options.parts = 0;  // the topology decides the elements
  std::vector<int> weights;
  if (config.partition.parts > 0 || config.partition.metis5 || config.topology.topology_file != nullptr) {
    weights = cleaned_graph_weights(root);
  }
  PartitionOutcome partitioned = partition_cleaned_graph(root, partition_options, weights);
  TopologyOutcome mapped = map_onto_topology(root, weights, partitioned.parts > 0 ? &partitioned.part : nullptr);
  if (mapped.mapped && !mapped.on_topology) {
    partitioned.part = mapped.element;  // the parts, drawn at random or refined by annealing
    if (config.topology.random_start) partitioned.method = "random";
    if (config.topology.anneal) partitioned.method += ", refined by annealing";
  }
  int32_t parts = mapped.on_topology ? mapped.element_count : partitioned.parts;
  const std::vector<int32_t>& element = mapped.mapped ? mapped.element : partitioned.part;
  std::vector<std::vector<int>> distance = distance_rows(mapped);
  ScheduledRun scheduled = schedule_cleaned_graph(config.resource_file, config.pre_schedule, root, element,
                                                  mapped.on_topology ? &distance : nullptr);

  if (tracing()) {
    banner("Node to Fig File");
    banner("Node to Fig File");
  }
  set_run_phase("writing the drawing");
  if (!config.no_drawing) node_to_fig_file(formula, parts > 0, parts);

  trace_format("CALLING to_metis_format\n");
  set_run_phase("writing the graph files");
  to_metis_format(root, partitioned.metis5_graph.empty() ? nullptr : &partitioned.metis5_graph);
  trace_format("RETURNED from_metis_format\n");
  std::string name = config.name != nullptr ? config.name : "";
  write_partition_results(partitioned, name);
  write_topology_results(mapped, name);
  write_schedule(scheduled, name);

  // -glut: the interactive view NAME.html, coloured by element, with the schedule's cycles.
  if (config.glut) write_view_of_run(formula, root, &element, scheduled.requested ? &scheduled.schedule : nullptr);

  // Every file is written: the run succeeded.
  end_process(0);
}
