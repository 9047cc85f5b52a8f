// What one view page shows: the cleaned graph and whatever the run's engines decided about it.
#ifndef VEXA_VIEW_VIEW_INPUT_H_
#define VEXA_VIEW_VIEW_INPUT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "graph/data_flow_graph.h"
#include "output/weight_table.h"
#include "partition/topology.h"
#include "schedule/resources.h"
#include "schedule/scheduler.h"

/// Graphs with more drawn nodes than this get a page of figures per stage and element instead of the
/// nodes: up to here a page loads in a few seconds and stays within a few hundred megabytes of the
/// browser's memory (a 2^20-point Cooley-Tukey graph has 12.6 million nodes).
constexpr int64_t kViewNodeLimit = int64_t{1} << 24;

/// The page's input. Everything pointed at must outlive the call that writes the page.
struct ViewInput {
  const DataFlowGraph* graph = nullptr;
  /// Prices every vertex (a kind the table lacks counts 0).
  const WeightTable* weights = nullptr;
  /// The formula: any bytes, escaped on the way out.
  std::string title;
  /// Processing element of every vertex; null puts every vertex on element 0.
  const std::vector<int32_t>* element = nullptr;
  /// Elements of the run (parts or the topology's elements); 0 takes one more than the largest element.
  int32_t element_count = 0;
  /// The schedule (-res), or null; `resources` then gives the units it ran on.
  const Schedule* schedule = nullptr;
  const Resources* resources = nullptr;
  /// The chip topology of -top and its distances, or null.
  const Topology* topology = nullptr;
  const ElementDistances* distances = nullptr;
  /// The engines' report as the run printed it (partition, mapping, schedule lines), or "".
  std::string report;
  /// Parts the drawing NAME.fig coloured (0 when it coloured none or was not written): the page
  /// then offers the drawing's colours too.
  int32_t drawing_parts = 0;
  /// Load tolerance of the partition (-tol, as a fraction).
  double tolerance = 0.05;
  /// Above this many drawn nodes the page shows figures per stage and element instead of the nodes.
  int64_t node_limit = kViewNodeLimit;
};

/// Checks that the arrays fit the graph and each other; returns "" or what is wrong.
std::string check_view_input(const ViewInput& input);

/// Number of nodes the page draws: every vertex but the root, which the drawing leaves out too.
uint32_t drawn_node_count(const DataFlowGraph& g);

/// The elements the page colours: element_count, or one more than the largest element.
int32_t view_element_count(const ViewInput& input);

#endif  // VEXA_VIEW_VIEW_INPUT_H_
