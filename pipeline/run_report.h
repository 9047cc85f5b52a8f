// The machine-readable report of a run (-report FILE): every figure of every engine that ran, the
// graph's counts, the files written and the time of each phase, as one JSON document in the form that
// docs/report.schema.json describes. The engines' figures are the ones their printed lines are made
// from, so the document and standard output cannot disagree.
#ifndef VEXA_PIPELINE_RUN_REPORT_H_
#define VEXA_PIPELINE_RUN_REPORT_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "graph/data_flow_graph.h"
#include "partition/partition_report.h"
#include "partition/topology_step.h"
#include "schedule/schedule_report.h"
#include "util/phase_times.h"

/// The version of the document's form: raised when a member changes its meaning or goes away (a new
/// member may come without it).
constexpr int kReportVersion = 1;

/// The counts of the cleaned graph.
struct GraphFigures {
  /// Vertices and edges as NAME.gph counts them (the root and its edges included, repeated edges as
  /// often as they occur).
  int64_t vertices = 0;
  int64_t edges = 0;
  /// Stages (columns) and levels (rows): one more than the highest of any vertex.
  int32_t stages = 0;
  int32_t levels = 0;
  /// The vertex weights summed, in all and per stage, and the vertices per stage; the root left out.
  int64_t work = 0;
  std::vector<int64_t> work_per_stage;
  std::vector<int64_t> vertices_per_stage;
};

/// The counts of `graph`, whose vertices weigh `weight` (one per vertex).
GraphFigures graph_figures(const DataFlowGraph& graph, std::span<const int32_t> weight);

/// A file the run read, and the option that named it.
struct ReportInput {
  std::string option;
  std::string path;
};

/// Everything the document holds. The engines' figures are null for an engine that did not run.
struct RunReport {
  std::string name;
  /// The formula the run processed, and the -type and -size that built it (empty type: given).
  std::string formula;
  std::string type;
  int32_t size = 0;
  std::vector<ReportInput> inputs;
  GraphFigures graph;
  /// -parts K (also when annealed on its K elements).
  const PartitionFigures* partition = nullptr;
  /// -top, or the annealing of -parts K with -sa.
  const MappingFigures* mapping = nullptr;
  /// -res.
  const ScheduleFigures* schedule = nullptr;
  /// The files the run wrote before the report, in order.
  std::vector<std::string> files;
  const PhaseTimes* times = nullptr;
};

/// Formulas longer than this many bytes are cut in the document (the whole is the run's input).
constexpr size_t kReportFormulaBytes = 65536;

/// The JSON document of `report`.
std::string report_document(const RunReport& report);

#endif  // VEXA_PIPELINE_RUN_REPORT_H_
