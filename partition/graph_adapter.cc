/*
 * Copies a data-flow graph into the arrays of a PartitionGraph, then derives undirected neighbour
 * lists from the directed child lists. The derivation counts degrees, turns them into offsets,
 * writes each edge at both ends, and merges repeats. Two neighbours therefore appear in each
 * other's lists with the same weight, the number of edges between them.
 */
#include "partition/graph_adapter.h"

#include <algorithm>

#include "graph/data_flow_graph.h"

PartitionGraph partition_graph_of(const DataFlowGraph& graph, std::vector<int32_t> weights) {
  const size_t n = graph.vertex_count();
  PartitionGraph g;
  g.vertex_count = static_cast<int32_t>(n);
  g.root = graph.has_root() ? static_cast<int32_t>(graph.root()) : -1;
  g.kind.assign(graph.kind.begin(), graph.kind.end());
  g.size.assign(graph.size.begin(), graph.size.end());
  g.stage.assign(graph.stage.begin(), graph.stage.end());
  g.level.assign(graph.level.begin(), graph.level.end());
  g.weight = std::move(weights);
  // Missing weights become 0 and surplus ones are dropped, leaving one per vertex.
  g.weight.resize(n, 0);
  g.child_begin.assign(graph.child_begin.begin(), graph.child_begin.end());
  g.child.assign(graph.child.begin(), graph.child.end());
  build_undirected_adjacency(g);
  return g;
}

void build_undirected_adjacency(PartitionGraph& g) {
  const size_t n = static_cast<size_t>(g.vertex_count);
  // Both directions of every edge that does not touch the root.
  std::vector<int64_t> degree(n + 1, 0);
  for (size_t u = 0; u < n; ++u) {
    if (static_cast<int32_t>(u) == g.root) continue;
    for (int64_t k = g.child_begin[u]; k < g.child_begin[u + 1]; ++k) {
      int32_t v = g.child[static_cast<size_t>(k)];
      // The filling pass below must skip exactly the same edges, or the offsets would not fit what
      // it writes.
      if (v == g.root || v == static_cast<int32_t>(u)) continue;
      ++degree[u + 1];
      ++degree[static_cast<size_t>(v) + 1];
    }
  }
  // Counts sit one place up, so the running sum makes degree[u] the start of u's list: counts 2,
  // 3, 1 give 0, 2, 5, 6.
  for (size_t u = 0; u < n; ++u) degree[u + 1] += degree[u];
  std::vector<int32_t> raw(static_cast<size_t>(degree[n]));
  std::vector<int64_t> fill(degree.begin(), degree.end() - 1);
  for (size_t u = 0; u < n; ++u) {
    if (static_cast<int32_t>(u) == g.root) continue;
    for (int64_t k = g.child_begin[u]; k < g.child_begin[u + 1]; ++k) {
      int32_t v = g.child[static_cast<size_t>(k)];
      if (v == g.root || v == static_cast<int32_t>(u)) continue;
      raw[static_cast<size_t>(fill[u]++)] = v;
      raw[static_cast<size_t>(fill[static_cast<size_t>(v)]++)] = static_cast<int32_t>(u);
    }
  }
  // Merge repeated neighbours: sort each (short) list and count runs.
  g.neighbour_begin.assign(n + 1, 0);
  g.neighbour.clear();
  g.neighbour_weight.clear();
  g.neighbour.reserve(raw.size());
  g.neighbour_weight.reserve(raw.size());
  for (size_t u = 0; u < n; ++u) {
    auto first = raw.begin() + degree[u], last = raw.begin() + degree[u + 1];
    std::sort(first, last);
    for (auto it = first; it != last;) {
      auto run_end = std::find_if(it, last, [&](int32_t x) { return x != *it; });
      g.neighbour.push_back(*it);
      // The run length is the edge count: the raw list 0, 0, 2 gives neighbour 0 weight 2 and
      // neighbour 2 weight 1.
      g.neighbour_weight.push_back(static_cast<int32_t>(run_end - it));
      it = run_end;
    }
    g.neighbour_begin[u + 1] = static_cast<int64_t>(g.neighbour.size());
  }
}
