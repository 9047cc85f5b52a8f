// Small engines' graphs for the partition tests: radix-2 butterfly networks built directly, without the
// formula pipeline.
#ifndef VEXA_PARTITION_TEST_GRAPHS_H_
#define VEXA_PARTITION_TEST_GRAPHS_H_

#include <cstdint>
#include <vector>

#include "partition/graph_adapter.h"
#include "partition/partition_graph.h"

namespace partition_test {

/// How the butterflies of a network meet their data.
enum class Network {
  kInPlace,  ///< stage s pairs positions differing in bit (n - s); outputs stay in place (Cooley-Tukey)
  kPease,    ///< every stage pairs positions 2j, 2j+1 and writes its outputs to j and j + N/2
};

/// A graph from directed child lists (in port order), with weights, stages and levels; `root` (or -1)
/// must be the last vertex.
inline PartitionGraph graph_from_children(const std::vector<std::vector<int32_t>>& children,
                                          const std::vector<int32_t>& weight, const std::vector<int32_t>& stage,
                                          const std::vector<int32_t>& level, int32_t root) {
  PartitionGraph g;
  g.vertex_count = static_cast<int32_t>(children.size());
  g.root = root;
  g.kind.assign(children.size(), 2);
  g.size.assign(children.size(), 2);
  if (root >= 0) g.kind[root] = 6;
  g.weight = weight;
  g.stage = stage;
  g.level = level;
  g.child_begin.assign(children.size() + 1, 0);
  for (size_t v = 0; v < children.size(); ++v) {
    g.child_begin[v + 1] = g.child_begin[v] + static_cast<int64_t>(children[v].size());
    g.child.insert(g.child.end(), children[v].begin(), children[v].end());
  }
  build_undirected_adjacency(g);
  return g;
}

/// The radix-2 network of 2^log_n points: inputs (stage 0, weight 1), log_n stages of butterflies
/// (weight 5), outputs (weight 1) and the root (weight 0), each vertex at the level of its first position.
inline PartitionGraph butterfly_network(int log_n, Network network) {
  const int32_t n = 1 << log_n;
  std::vector<std::vector<int32_t>> children;
  std::vector<int32_t> weight, stage, level;
  auto add = [&](int32_t w, int32_t s, int32_t l, int ports) {
    children.emplace_back(static_cast<size_t>(ports), -1);
    weight.push_back(w);
    stage.push_back(s);
    level.push_back(l);
    return static_cast<int32_t>(children.size() - 1);
  };
  struct Source { int32_t vertex; int port; };
  std::vector<Source> at(static_cast<size_t>(n));
  for (int32_t p = 0; p < n; ++p) at[p] = {add(1, 0, p, 1), 0};
  for (int s = 1; s <= log_n; ++s) {
    std::vector<Source> next(static_cast<size_t>(n));
    for (int32_t j = 0; j < n / 2; ++j) {
      int32_t p, q, out_p, out_q;
      if (network == Network::kInPlace) {
        int32_t bit = 1 << (log_n - s);
        p = ((j / bit) * 2 * bit) + (j % bit);
        q = p + bit;
        out_p = p;
        out_q = q;
      } else {
        p = 2 * j;
        q = 2 * j + 1;
        out_p = j;
        out_q = j + n / 2;
      }
      int32_t b = add(5, s, p, 2);
      children[at[p].vertex][at[p].port] = b;
      children[at[q].vertex][at[q].port] = b;
      next[out_p] = {b, 0};
      next[out_q] = {b, 1};
    }
    at = next;
  }
  for (int32_t p = 0; p < n; ++p) {
    int32_t o = add(1, log_n + 1, p, 0);
    children[at[p].vertex][at[p].port] = o;
  }
  int32_t root = add(0, 0, 0, 0);
  for (int32_t p = 0; p < n; ++p) children[root].push_back(p);
  return graph_from_children(children, weight, stage, level, root);
}

}  // namespace partition_test

#endif  // VEXA_PARTITION_TEST_GRAPHS_H_
