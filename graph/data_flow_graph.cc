#include "graph/data_flow_graph.h"

#include <unordered_map>

#include "graph/node.h"

DataFlowGraph graph_from_nodes(const std::vector<Node*>& nodes, const Node* root, bool keep_nodes) {
  std::vector<const Node*> order;
  order.reserve(nodes.size() + 1);
  for (const Node* n : nodes) {
    if (n->visible) order.push_back(n);
  }
  if (root != nullptr) order.push_back(root);

  std::unordered_map<const Node*, uint32_t> number;
  number.reserve(order.size());
  for (size_t v = 0; v < order.size(); ++v) number.emplace(order[v], static_cast<uint32_t>(v));

  DataFlowGraph g;
  const size_t count = order.size();
  g.kind.reserve(count);
  g.size.reserve(count);
  g.twiddle_index.reserve(count);
  g.stage.reserve(count);
  g.level.reserve(count);
  g.child_begin.reserve(count + 1);
  g.parent_begin.reserve(count + 1);
  for (const Node* n : order) {
    g.kind.push_back(n->type);
    g.size.push_back(n->size);
    g.twiddle_index.push_back(n->index);
    g.stage.push_back(n->stage);
    g.level.push_back(n->level);
    for (const Node* c : n->children) {
      auto it = number.find(c);
      if (it != number.end()) g.child.push_back(it->second);
    }
    for (const Node* p : n->parents) {
      auto it = number.find(p);
      if (it != number.end()) g.parent.push_back(it->second);
    }
    g.child_begin.push_back(static_cast<uint32_t>(g.child.size()));
    g.parent_begin.push_back(static_cast<uint32_t>(g.parent.size()));
  }
  if (keep_nodes) g.traced_node = order;
  return g;
}
