/*
 * Settles what must hold before a page is written: whether the input's arrays agree, how many
 * nodes are drawn and how many elements get a colour. check_view_input stops at the first
 * mismatch, and its later tests lean on the earlier ones, so their order matters. write_view_file
 * runs it before it opens a file; write_view_page leaves it to the caller.
 */
#include "view/view_input.h"

#include <algorithm>

// The root's number doubles as the count, which needs the root to be the last vertex: 31 vertices
// with root 30 give 30.
uint32_t drawn_node_count(const DataFlowGraph& g) { return g.has_root() ? g.root() : g.vertex_count(); }

// The larger of element_count and the highest index plus one wins, with a floor of 1: elements {0,
// 2} with element_count 0 give 3.
int32_t view_element_count(const ViewInput& input) {
  int32_t count = std::max(1, input.element_count);
  if (input.element != nullptr) {
    for (int32_t e : *input.element) count = std::max(count, e + 1);
  }
  return count;
}

std::string check_view_input(const ViewInput& input) {
  if (input.graph == nullptr) return "no graph to show";
  const DataFlowGraph& g = *input.graph;
  const size_t n = g.vertex_count();
  // The offset arrays hold one entry more than there are vertices, the last being the length of
  // the list array. Their sizes are tested before back() is called, so it is not reached on an
  // empty array.
  if (g.size.size() != n || g.twiddle_index.size() != n || g.stage.size() != n || g.level.size() != n ||
      g.child_begin.size() != n + 1 || g.parent_begin.size() != n + 1 || g.child.size() != g.child_begin.back() ||
      g.parent.size() != g.parent_begin.back()) {
    return "the graph's arrays do not match its vertex count";
  }
  for (uint32_t c : g.child) {
    if (c >= n) return "a child list names a vertex outside the graph";
  }
  for (uint32_t p : g.parent) {
    if (p >= n) return "a parent list names a vertex outside the graph";
  }
  if (input.weights == nullptr) return "no weight table";
  if (input.element != nullptr) {
    if (input.element->size() != n) {
      return "the element list has " + std::to_string(input.element->size()) + " entries for " +
             std::to_string(n) + " vertices";
    }
    for (size_t v = 0; v < n; ++v) {
      int32_t e = (*input.element)[v];
      // With element_count 0 the count is derived from the list itself, so just negative elements
      // are refused.
      if (e < 0 || (input.element_count > 0 && e >= input.element_count)) {
        return "vertex " + std::to_string(v) + " has element " + std::to_string(e) + " of " +
               std::to_string(input.element_count);
      }
    }
  }
  if (input.schedule != nullptr) {
    const Schedule& s = *input.schedule;
    if (s.start.size() != n || s.finish.size() != n || s.unit.size() != n) {
      return "the schedule has " + std::to_string(s.start.size()) + " start cycles for " + std::to_string(n) +
             " vertices";
    }
    if (input.resources == nullptr) return "a schedule without its resources";
    for (size_t v = 0; v < n; ++v) {
      if (s.start[v] < 0) continue;  // not an operation (the root)
      // A finish equal to the start or to the makespan passes.
      if (s.finish[v] < s.start[v] || s.finish[v] > s.makespan || s.unit[v] < 0) {
        return "vertex " + std::to_string(v) + " has start cycle " + std::to_string(s.start[v]) +
               " and finish cycle " + std::to_string(s.finish[v]);
      }
    }
  }
  if (input.topology != nullptr) {
    const int32_t k = input.topology->element_count;
    if (input.distances == nullptr || input.distances->element_count != k) {
      return "a topology without its distances";
    }
    if (view_element_count(input) > k) return "an element outside the topology";
    for (const Channel& c : input.topology->channels) {
      if (c.a < 0 || c.a >= k || c.b < 0 || c.b >= k) return "a channel outside the topology";
    }
  }
  if (input.node_limit < 0) return "negative node limit";
  return "";
}
