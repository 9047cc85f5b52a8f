#include "pipeline/run_pipeline.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graph/formula_graph.h"
#include "output/metis_funcs.h"
#include "output/output_file.h"
#include "output/output_paths.h"
#include "output/vertex_table.h"
#include "output/weight_table.h"
#include "output/xfig_funcs.h"
#include "partition/graph_adapter.h"
#include "partition/metis5_graph.h"
#include "partition/partition_step.h"
#include "partition/topology_step.h"
#include "pipeline/run_report.h"
#include "schedule/element_capacity.h"
#include "schedule/resources.h"
#include "schedule/run_schedule.h"
#include "schedule/schedule_report.h"
#include "util/console.h"
#include "util/progress.h"
#include "util/trace.h"
#include "view/pipeline_view.h"

namespace {

// The run's weight table: read from its file the first time a step needs it, then handed to every
// step that prices the graph. A run whose engines need no weights reads it only for the METIS files,
// after the drawing, so that the drawing is written even when the table is missing.
struct RunWeights {
  std::string file;
  std::optional<WeightTable> table;

  const WeightTable& get() {
    if (!table) table = read_weight_table(file);
    return *table;
  }
};

// What the run asks of the engines, from its options.
struct EngineRequest {
  PartitionOptions partition;
  bool on_topology = false;
  bool random_start = false;
  /// -sa: anneal the partition or the mapping.
  bool refine = false;
  std::string resource_file;
  ScheduleOptions schedule;
  bool view = false;
  /// -csv, and -report's file (empty without it).
  bool vertex_table = false;
  std::string report_file;

  /// The partition and the mapping balance vertex weights; the METIS 5 file lists them too.
  bool prices_the_graph() const { return partition.parts > 0 || partition.metis5 || on_topology; }
  /// The view reads the cleaned graph itself: a run whose only extra is -glut builds no engines' graph.
  bool needs_graph() const { return prices_the_graph() || !resource_file.empty(); }
};

// What the engines decided for the writers: the partition (-parts), the mapping onto processing
// elements (-top, or -parts K annealed by -sa) and the schedule (-res).
struct EngineResults {
  PartitionOutcome partitioned;
  TopologyOutcome mapped;
  ScheduledRun scheduled;
  /// Parts the drawing colours (0: none).
  int32_t part_count = 0;
  /// Processing element of every vertex; empty when no engine placed them.
  std::vector<int32_t> element;
};

// What the engines' reports state, measured once: standard output, the view and the report file read
// these same figures.
struct EngineFigures {
  PartitionFigures partition;
  MappingFigures mapping;
  ScheduleFigures schedule;

  /// The report lines in the order the run prints them: the partition, the mapping, the schedule.
  std::string text(const EngineResults& engines) const {
    std::string lines = partition_figures_text(partition) + mapping_figures_text(mapping);
    if (engines.scheduled.requested) lines += schedule_figures_text(schedule);
    return lines;
  }
};

EngineFigures engine_figures(const PartitionGraph& graph, const EngineResults& engines) {
  EngineFigures f;
  f.partition = partition_figures(engines.partitioned, graph);
  f.mapping = mapping_figures(engines.mapped, graph);
  if (engines.scheduled.requested) f.schedule = schedule_figures(engines.scheduled.schedule);
  return f;
}

// The one engines' graph of the run, for the partition, the mapping, the schedule and the view;
// empty when none of them runs. Its vertex weights are set when the engines price the graph.
PartitionGraph engines_graph(const DataFlowGraph& graph, const EngineRequest& request, RunWeights& weights) {
  if (!request.needs_graph()) return PartitionGraph();
  std::vector<int32_t> vertex_weight;
  if (request.prices_the_graph()) {
    trace_weight_table(weights.get());
    vertex_weight = vertex_weights(graph, weights.get());
  }
  return partition_graph_of(graph, std::move(vertex_weight));
}

// The capacities of the processing elements for the graph's kinds of work, from the resource file, so
// that a faster element gets a larger share of the load; empty without a resource file or elements (a
// file that does not read is reported by the schedule step).
ElementCapacities capacities_for(const PartitionGraph& graph, const EngineRequest& request) {
  int32_t elements = request.partition.parts > 0 ? request.partition.parts : topology_element_count();
  if (request.resource_file.empty() || elements == 0) return {};
  Resources resources;
  ResourceError error;
  if (!read_resource_file(request.resource_file, &resources, &error)) return {};
  return element_capacities(resources, graph, elements);
}

// The progress line of one engine call, shown while it runs when the run asks for that engine; the
// engines themselves report nothing, and a long partition or annealing would show nothing else.
// Its time goes into the run's phases.
class EnginePhase {
 public:
  EnginePhase(bool runs, const char* name, PhaseTimes* times) : timer_(runs ? times : nullptr, name) {
    if (runs) progress_begin(name);
  }
  ~EnginePhase() { progress_end(); }
  EnginePhase(const EnginePhase&) = delete;
  EnginePhase& operator=(const EnginePhase&) = delete;

 private:
  PhaseTimer timer_;
};

// The engines run before any file is written, so that their errors leave no file behind: the
// partition or the mapping onto a chip topology, both refined by annealing, then the schedule on
// the processing elements they chose.
EngineResults run_engines(const PartitionGraph& graph, const EngineRequest& request, PhaseTimes* times) {
  EngineResults r;
  PartitionOptions options = request.partition;
  if (topology_mapping_requested()) options.parts = 0;  // the topology decides the elements
  ElementCapacities capacities = capacities_for(graph, request);
  {
    EnginePhase phase(options.parts > 0, "partitioning", times);
    r.partitioned = partition_cleaned_graph(graph, options, &capacities, request.random_start);
  }
  {
    EnginePhase phase(request.on_topology || request.refine, request.refine ? "mapping and annealing" : "mapping",
                      times);
    r.mapped = map_onto_topology(graph, request.partition, &capacities, &r.partitioned);
  }
  if (r.mapped.mapped && !r.mapped.on_topology) {
    // The partition, annealed on its K elements.
    r.partitioned.part = r.mapped.element;
    r.partitioned.method += "; annealed";
    r.partitioned.warning = r.mapped.warning;
  }
  r.part_count = r.mapped.on_topology ? r.mapped.element_count : r.partitioned.parts;
  r.element = r.mapped.mapped ? r.mapped.element : r.partitioned.part;
  std::vector<std::vector<int>> distance = distance_rows(r.mapped);
  EnginePhase phase(!request.resource_file.empty(), "scheduling", times);
  r.scheduled = schedule_cleaned_graph(request.resource_file, request.schedule, graph, r.element,
                                       r.mapped.on_topology ? &distance : nullptr);
  return r;
}

// Every file the run writes, in the order it writes them; each writer names its own file the same way.
std::vector<std::string> files_the_run_writes(const std::string& name, const EngineRequest& request,
                                              const EngineResults& engines, bool drawing) {
  std::vector<std::string> files;
  if (drawing) files.push_back(name + ".fig");
  files.push_back(name + ".gph");
  files.push_back(name + ".stg");
  if (engines.partitioned.parts > 0) files.push_back(name + ".gph.part." + std::to_string(engines.partitioned.parts));
  if (engines.mapped.mapped && engines.mapped.on_topology) {
    files.push_back(name + ".gph.part." + std::to_string(engines.mapped.element_count));
  }
  if (engines.scheduled.requested) files.push_back(name + ".sch");
  if (request.view) files.push_back(name + ".html");
  if (request.vertex_table) files.push_back(name + ".csv");
  if (!request.report_file.empty()) files.push_back(request.report_file);
  return files;
}

// Ends the run, before its first file, when one of its files cannot be written or would replace one
// of its inputs: no old output is replaced by a run that then fails on a later one.
// The files the run reads, with the options that named them.
std::vector<RunInput> run_inputs(const RunConfig& config) {
  std::vector<RunInput> inputs = {{config.weights_file, "-weights"}};
  if (!config.resource_file.empty()) inputs.push_back({config.resource_file, "-res"});
  if (config.topology.topology_file != nullptr) inputs.push_back({config.topology.topology_file, "-top"});
  if (config.expression != nullptr && config.expression[0] == '@') inputs.push_back({config.expression + 1, "-exp"});
  return inputs;
}

void check_the_run_can_write(const RunConfig& config, const std::vector<std::string>& outputs) {
  OutputPathProblem problem;
  if (!check_output_paths(outputs, run_inputs(config), &problem)) fatal_with_detail(problem.message, problem.detail);
}

// NAME.fig, unless the run skips the drawing.
void drawing_step(const DataFlowGraph& graph, const std::string& formula, const std::string& name,
                  const EngineResults& engines, bool skip) {
  trace_banner("Node to Fig File");
  trace_banner("Node to Fig File");
  set_run_phase("writing the drawing");
  if (skip) return;
  write_drawing(graph, formula, name, engines.element, engines.part_count);
  if (tallest_arrow(graph) > kFig2devTallestArrow) {
    report_detail(name + ".fig has arrows more than " + std::to_string(kFig2devTallestArrow) +
                  " units tall, beyond what fig2dev converts: its PDF, PNG and EPS come out wrong (SVG is fine); "
                  "-glut writes the interactive view " + name + ".html instead, -nofig leaves the drawing out");
  }
}

// NAME.gph and NAME.stg; with -metis5 the graph file lists the engines' merged edges.
void metis_files_step(const DataFlowGraph& graph, RunWeights& weights, const std::string& name,
                      const EngineResults& engines, const PartitionGraph* metis5_graph) {
  trace_format("CALLING to_metis_format\n");
  set_run_phase("writing the graph files");
  const WeightTable& table = weights.get();
  if (metis5_graph != nullptr) {
    UndirectedEdges edges = metis5_edges(*metis5_graph);
    write_metis_files(graph, table, name, engines.element, &edges);
  } else {
    write_metis_files(graph, table, name, engines.element);
  }
  trace_format("RETURNED from_metis_format\n");
}

// NAME.html: the cleaned graph coloured by element, with what the engines decided (the weights are
// known by now: the METIS files were priced).
void view_step(const PartitionGraph& engine_graph, const DataFlowGraph& graph, RunWeights& weights,
               const std::string& formula, const std::string& name, const EngineResults& engines,
               const EngineRequest& request, bool drawing_written, const std::string& report_lines) {
  RunForView run;
  run.report = report_lines;
  run.graph = &graph;
  run.weights = &weights.get();
  run.formula = formula;
  if (request.needs_graph()) run.engine_graph = &engine_graph;
  run.partitioned = &engines.partitioned;
  run.mapped = &engines.mapped;
  run.scheduled = &engines.scheduled;
  run.element = &engines.element;
  run.element_count = engines.part_count;
  run.drawing_parts = drawing_written ? engines.part_count : 0;
  run.resource_file = request.resource_file;
  run.tolerance = request.partition.tolerance;
  write_view_of_run(run, name);
}

// The vertex weights, for the vertex table and the report: the engines' when they priced the graph,
// else looked up (every weight was found for the METIS files by now).
std::vector<int32_t> weights_of_vertices(const DataFlowGraph& graph, const PartitionGraph& engine_graph,
                                         const EngineRequest& request, RunWeights& weights) {
  if (request.prices_the_graph()) return engine_graph.weight;
  return vertex_weights(graph, weights.get());
}

// NAME.csv: the cleaned graph's vertices with the weights, the parts, the elements and the schedule.
void vertex_table_step(const DataFlowGraph& graph, const std::vector<int32_t>& weight, const std::string& name,
                       const EngineResults& engines) {
  set_run_phase("writing the vertex table");
  VertexColumns columns;
  columns.weight = weight;
  if (engines.partitioned.parts > 0) {
    columns.part = engines.partitioned.part;
  } else if (engines.mapped.mapped && engines.mapped.on_topology) {
    columns.part = engines.mapped.element;
  }
  const Schedule& schedule = engines.scheduled.schedule;
  if (engines.scheduled.requested) {
    columns.element = schedule.element;
    columns.unit = schedule.unit;
    columns.start = schedule.start;
    columns.finish = schedule.finish;
  } else if (engines.mapped.mapped) {
    columns.element = engines.mapped.element;
  }
  const std::string path = name + ".csv";
  write_vertex_table(graph, columns, path);
  std::printf("Created file: %s\n", path.c_str());
}

// The report file: the run as the document of pipeline/run_report.h describes it.
void report_step(const RunConfig& config, const std::string& formula, const DataFlowGraph& graph,
                 const std::vector<int32_t>& weight, const EngineResults& engines, const EngineFigures& figures,
                 std::vector<std::string> files, const PhaseTimes& times) {
  set_run_phase("writing the report");
  RunReport report;
  report.name = config.name != nullptr ? config.name : "";
  report.formula = formula;
  if (config.expression == nullptr && config.type != nullptr) {
    report.type = config.type;
    report.size = config.size;
  }
  for (const RunInput& input : run_inputs(config)) report.inputs.push_back({input.option, input.path});
  report.graph = graph_figures(graph, weight);
  if (engines.partitioned.parts > 0) report.partition = &figures.partition;
  if (engines.mapped.mapped) report.mapping = &figures.mapping;
  if (engines.scheduled.requested) report.schedule = &figures.schedule;
  files.pop_back();  // the report itself
  report.files = std::move(files);
  report.times = &times;
  write_output_file(config.report_file, report_document(report));
  std::printf("Created file: %s\n", config.report_file.c_str());
}

}  // namespace

DataFlowGraph build_cleaned_graph(const std::string& formula, PhaseTimes* times) {
  Result<DataFlowGraph> graph = formula_to_graph(formula, times);
  if (!graph) fatal_failure(graph.failure());
  return std::move(*graph);
}

void expression_to_component(const RunConfig& config, std::string formula, PhaseTimes times) {
  // What each step reads of the run's configuration.
  const std::string name = config.name != nullptr ? config.name : "";
  EngineRequest request;
  request.partition = config.partition;
  request.on_topology = config.topology.topology_file != nullptr;
  request.random_start = config.topology.random_start;
  request.refine = config.topology.anneal;
  request.resource_file = config.resource_file;
  request.schedule.pre_schedule = config.pre_schedule;
  request.schedule.streaming = config.streaming;
  request.view = config.glut;
  request.vertex_table = config.vertex_table;
  request.report_file = config.report_file;
  RunWeights weights{config.weights_file, std::nullopt};

  DataFlowGraph graph = build_cleaned_graph(formula, &times);

  set_run_phase("partitioning and scheduling the graph");
  PhaseTimer pricing(request.needs_graph() ? &times : nullptr, "engines' graph");
  PartitionGraph engine_graph = engines_graph(graph, request, weights);
  pricing.end();
  EngineResults engines = run_engines(engine_graph, request, &times);
  const EngineFigures figures = engine_figures(engine_graph, engines);
  const std::vector<std::string> files = files_the_run_writes(name, request, engines, !config.no_drawing);
  check_the_run_can_write(config, files);

  {
    PhaseTimer phase(config.no_drawing ? nullptr : &times, "drawing");
    drawing_step(graph, formula, name, engines, config.no_drawing);
  }
  {
    PhaseTimer phase(&times, "graph files");
    metis_files_step(graph, weights, name, engines, request.partition.metis5 ? &engine_graph : nullptr);
  }
  {
    PhaseTimer phase(engines.partitioned.parts > 0 || engines.mapped.mapped ? &times : nullptr, "part file");
    write_partition_results(engines.partitioned, figures.partition, name);
    write_topology_results(engines.mapped, figures.mapping, name);
  }
  {
    PhaseTimer phase(engines.scheduled.requested ? &times : nullptr, "schedule file");
    write_schedule(engines.scheduled, figures.schedule, name);
  }
  if (request.view) {
    PhaseTimer phase(&times, "view");
    view_step(engine_graph, graph, weights, formula, name, engines, request, !config.no_drawing,
              figures.text(engines));
  }
  if (request.vertex_table || !request.report_file.empty()) {
    const std::vector<int32_t> weight = weights_of_vertices(graph, engine_graph, request, weights);
    if (request.vertex_table) {
      PhaseTimer phase(&times, "vertex table");
      vertex_table_step(graph, weight, name, engines);
    }
    if (!request.report_file.empty()) report_step(config, formula, graph, weight, engines, figures, files, times);
  }

  // Every file is written: the run succeeded.
  end_process(0);
}
