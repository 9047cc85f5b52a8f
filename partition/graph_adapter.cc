#include "partition/graph_adapter.h"

#include <algorithm>
#include <unordered_map>

#include "graph/node.h"

PartitionGraph graph_for_partitioning(const std::vector<Node*>& nodes, const Node* root,
                                      const std::vector<int>& weights) {
  std::vector<const Node*> order;
  order.reserve(nodes.size() + 1);
  for (const Node* n : nodes) {
    if (n->visible) order.push_back(n);
  }
  if (root != nullptr) order.push_back(root);

  PartitionGraph g;
  g.vertex_count = static_cast<int32_t>(order.size());
  g.root = root != nullptr ? g.vertex_count - 1 : -1;
  std::unordered_map<const Node*, int32_t> number;
  number.reserve(order.size());
  for (size_t v = 0; v < order.size(); ++v) number.emplace(order[v], static_cast<int32_t>(v));

  g.kind.resize(order.size());
  g.size.resize(order.size());
  g.stage.resize(order.size());
  g.level.resize(order.size());
  g.weight.resize(order.size());
  g.child_begin.assign(order.size() + 1, 0);
  for (size_t v = 0; v < order.size(); ++v) {
    const Node* n = order[v];
    g.kind[v] = static_cast<int32_t>(n->type);
    g.size[v] = n->size;
    g.stage[v] = n->stage;
    g.level[v] = n->level;
    g.weight[v] = v < weights.size() ? weights[v] : 0;
    g.child_begin[v + 1] = g.child_begin[v] + static_cast<int64_t>(n->children.size());
  }
  g.child.reserve(static_cast<size_t>(g.child_begin.back()));
  for (const Node* n : order) {
    for (const Node* c : n->children) {
      auto it = number.find(c);
      // Every child of a visible node is visible after clean-up; a stray one is dropped.
      if (it != number.end()) g.child.push_back(it->second);
    }
  }
  // Recompute the offsets in case a stray child was dropped.
  if (static_cast<int64_t>(g.child.size()) != g.child_begin.back()) {
    size_t k = 0;
    for (size_t v = 0; v < order.size(); ++v) {
      for (const Node* c : order[v]->children) k += number.count(c);
      g.child_begin[v + 1] = static_cast<int64_t>(k);
    }
  }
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
      if (v == g.root || v == static_cast<int32_t>(u)) continue;
      ++degree[u + 1];
      ++degree[static_cast<size_t>(v) + 1];
    }
  }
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
      g.neighbour_weight.push_back(static_cast<int32_t>(run_end - it));
      it = run_end;
    }
    g.neighbour_begin[u + 1] = static_cast<int64_t>(g.neighbour.size());
  }
}
