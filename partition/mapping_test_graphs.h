// Small graphs for the tests of the mapping engines.
#ifndef VEXA_PARTITION_MAPPING_TEST_GRAPHS_H_
#define VEXA_PARTITION_MAPPING_TEST_GRAPHS_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "partition/graph_adapter.h"
#include "partition/partition_graph.h"
#include "partition/topology.h"

namespace mapping_test {

/// A graph of `vertex_count` work vertices of weight 1 with the directed edges `edges`, followed by
/// an isolated root.
/// The topology of `text`; a test failure when it does not read.
inline Topology topology_of(const std::string& text) {
  Topology t;
  std::string err;
  EXPECT_TRUE(parse_topology(text, "t.top", &t, &err)) << err;
  return t;
}

inline PartitionGraph graph_of(int32_t vertex_count, const std::vector<std::pair<int32_t, int32_t>>& edges) {
  PartitionGraph g;
  g.vertex_count = vertex_count + 1;
  g.root = vertex_count;
  g.kind.assign(static_cast<size_t>(g.vertex_count), 2);
  g.kind.back() = 6;
  g.size.assign(static_cast<size_t>(g.vertex_count), 2);
  g.stage.assign(static_cast<size_t>(g.vertex_count), 1);
  g.level.assign(static_cast<size_t>(g.vertex_count), 0);
  g.weight.assign(static_cast<size_t>(g.vertex_count), 1);
  g.weight.back() = 0;
  std::vector<std::vector<int32_t>> children(static_cast<size_t>(g.vertex_count));
  for (auto [a, b] : edges) children[static_cast<size_t>(a)].push_back(b);
  g.child_begin.assign(1, 0);
  for (const auto& list : children) {
    g.child.insert(g.child.end(), list.begin(), list.end());
    g.child_begin.push_back(static_cast<int64_t>(g.child.size()));
  }
  build_undirected_adjacency(g);
  return g;
}

/// A butterfly network of 2^log_points points over log_points stages, the shape of a radix-2 FFT:
/// vertex (stage s, row r) feeds (s + 1, r) and (s + 1, r xor 2^s).
inline PartitionGraph butterfly(int32_t log_points) {
  int32_t points = 1 << log_points;
  std::vector<std::pair<int32_t, int32_t>> edges;
  for (int32_t s = 0; s < log_points; ++s) {
    for (int32_t r = 0; r < points; ++r) {
      edges.push_back({s * points + r, (s + 1) * points + r});
      edges.push_back({s * points + r, (s + 1) * points + (r ^ (1 << s))});
    }
  }
  return graph_of((log_points + 1) * points, edges);
}

/// A random graph of `vertex_count` vertices with `edge_count` edges (repeats allowed), from `seed`.
inline PartitionGraph random_graph(int32_t vertex_count, int32_t edge_count, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int32_t> pick(0, vertex_count - 1);
  std::vector<std::pair<int32_t, int32_t>> edges;
  for (int32_t i = 0; i < edge_count; ++i) {
    int32_t a = pick(random), b = pick(random);
    if (a != b) edges.push_back({a, b});
  }
  return graph_of(vertex_count, edges);
}

}  // namespace mapping_test

#endif  // VEXA_PARTITION_MAPPING_TEST_GRAPHS_H_
