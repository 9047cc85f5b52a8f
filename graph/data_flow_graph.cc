#include "graph/data_flow_graph.h"

#include "graph/node.h"

DataFlowGraph graph_from_nodes(const std::vector<Node*>& nodes, const Node* root, bool keep_nodes) {
  std::vector<const Node*> order;
  order.reserve(nodes.size() + 1);
  for (const Node* n : nodes) {
    if (n->visible) order.push_back(n);
  }
  if (root != nullptr) order.push_back(root);
  const size_t count = order.size();

  DataFlowGraph g;
  g.kind.reserve(count);
  g.size.reserve(count);
  g.twiddle_index.reserve(count);
  g.stage.reserve(count);
  g.level.reserve(count);
  for (const Node* n : order) {
    g.kind.push_back(n->type);
    g.size.push_back(n->size);
    g.twiddle_index.push_back(n->index);
    g.stage.push_back(n->stage);
    g.level.push_back(n->level);
  }

  // While the edges are read, each listed node's index field holds its vertex number (its twiddle
  // index is safe in twiddle_index and goes back at the end). A neighbour is listed exactly when the
  // number in its field names it, so no table from node to number is needed: a table of millions of
  // nodes costs more time and memory than the whole graph. A node listed twice keeps its first number.
  auto number_of = [&](const Node* n) -> int64_t {
    int64_t v = n->index;
    return v >= 0 && static_cast<size_t>(v) < count && order[static_cast<size_t>(v)] == n ? v : -1;
  };
  for (size_t v = 0; v < count; ++v) {
    int64_t earlier = number_of(order[v]);
    if (earlier >= 0 && earlier < static_cast<int64_t>(v)) continue;
    const_cast<Node*>(order[v])->index = static_cast<int>(v);
  }
  g.child_begin.reserve(count + 1);
  g.parent_begin.reserve(count + 1);
  for (const Node* n : order) {
    for (const Node* c : n->children) {
      int64_t v = number_of(c);
      if (v >= 0) g.child.push_back(static_cast<uint32_t>(v));
    }
    for (const Node* p : n->parents) {
      int64_t v = number_of(p);
      if (v >= 0) g.parent.push_back(static_cast<uint32_t>(v));
    }
    g.child_begin.push_back(static_cast<uint32_t>(g.child.size()));
    g.parent_begin.push_back(static_cast<uint32_t>(g.parent.size()));
  }
  for (size_t v = 0; v < count; ++v) const_cast<Node*>(order[v])->index = g.twiddle_index[v];
  if (keep_nodes) g.traced_node = order;
  return g;
}
