// The one place where the view meets the pipeline: the cleaned graph and what the engines decided
// about it in, the page NAME.html out.
#ifndef VEXA_VIEW_PIPELINE_VIEW_H_
#define VEXA_VIEW_PIPELINE_VIEW_H_

#include <cstdint>
#include <string>
#include <vector>

#include "graph/data_flow_graph.h"
#include "output/weight_table.h"
#include "partition/partition_graph.h"
#include "partition/partition_step.h"
#include "partition/topology_step.h"
#include "schedule/run_schedule.h"
#include "view/view_input.h"

/// What a run hands to its view.
struct RunForView {
  const DataFlowGraph* graph = nullptr;
  const WeightTable* weights = nullptr;
  std::string formula;
  /// The engines' graph, when the engines ran (the report's figures are measured on it).
  const PartitionGraph* engine_graph = nullptr;
  const PartitionOutcome* partitioned = nullptr;
  const TopologyOutcome* mapped = nullptr;
  const ScheduledRun* scheduled = nullptr;
  /// The element of every vertex (empty when no engine placed the vertices) and their number.
  const std::vector<int32_t>* element = nullptr;
  int32_t element_count = 0;
  /// Parts the drawing coloured (0 when it coloured none or was not written).
  int32_t drawing_parts = 0;
  /// The resource file the schedule ran on (-res).
  std::string resource_file;
  /// -tol, as a fraction.
  double tolerance = 0.05;
};

/// Writes `name`.html for `run` and prints its "Created file:" line; ends the run with the
/// could-not-create message when it cannot.
void write_view_of_run(const RunForView& run, const std::string& name);

/// Writes `name`.html for `input` and prints its "Created file:" line; ends the run with the
/// could-not-create message when it cannot.
void write_run_view(const ViewInput& input, const std::string& name);

#endif  // VEXA_VIEW_PIPELINE_VIEW_H_
