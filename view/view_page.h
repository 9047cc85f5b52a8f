// The interactive view: one self-contained HTML page (script, style and data inline) that draws the
// cleaned graph in stages and levels, coloured by processing element, with pan, zoom, tooltips, a
// filter by element and, for a scheduled graph, a slider over the cycles.
#ifndef VEXA_VIEW_VIEW_PAGE_H_
#define VEXA_VIEW_VIEW_PAGE_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "partition/partition_graph.h"

/// Graphs with more drawn nodes than this are shown per stage instead of node by node: the page stays
/// responsive up to here (a 2^16-point Cooley-Tukey graph has about 655,000 nodes).
constexpr int32_t kViewNodeLimit = 1000000;

/// Start and finish cycle of every vertex (both indexed by vertex, finish >= start >= 0).
struct ViewSchedule {
  std::vector<int32_t> start;
  std::vector<int32_t> finish;
};

/// Everything one page shows. The graph must outlive the call that writes the page.
struct ViewInput {
  const PartitionGraph* graph = nullptr;
  /// Shown as the page's heading (the formula); any text, escaped on the way out.
  std::string title;
  /// Processing element of every vertex; null puts every vertex on element 0.
  const std::vector<int32_t>* element = nullptr;
  /// Null for an unscheduled graph: the page then has no cycle slider.
  const ViewSchedule* schedule = nullptr;
  /// Above this many drawn nodes the page shows counts per stage instead of the nodes.
  int32_t node_limit = kViewNodeLimit;
};

/// Checks that the element and schedule arrays fit the graph; returns "" or what is wrong.
std::string check_view_input(const ViewInput& input);

/// Number of nodes the page draws: every vertex but the root, which the drawing leaves out too.
int32_t drawn_node_count(const PartitionGraph& g);

/// Writes the page for `input` (which must pass check_view_input) to `out`, piece by piece in one
/// pass over the graph; returns false when a write fails.
bool write_view_page(std::FILE* out, const ViewInput& input);

/// Writes the page to a new file `path` whole or not at all (a temporary file renamed at the end);
/// returns "" or the reason it could not be made.
std::string write_view_file(const std::string& path, const ViewInput& input);

#endif  // VEXA_VIEW_VIEW_PAGE_H_
