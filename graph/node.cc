#include "graph/node.h"

#include <algorithm>
#include <cstdio>

#include "util/string_funcs.h"
#include "util/trace.h"

std::vector<Node*> g_all_nodes;

namespace {
// Every node made lives until the process ends; this list keeps them reachable. It is
// never destroyed, so the nodes stay reachable also while static objects are torn down.
std::vector<Node*>& node_arena() {
  static auto* arena = new std::vector<Node*>();
  return *arena;
}
// Blocks of nodes made side by side; like the arena, never destroyed.
std::vector<Node*>& node_blocks() {
  static auto* blocks = new std::vector<Node*>();
  return *blocks;
}
}  // namespace

void release_graph_nodes() {
  for (Node* n : node_arena()) delete n;
  std::vector<Node*>().swap(node_arena());
  for (Node* block : node_blocks()) delete[] block;
  std::vector<Node*>().swap(node_blocks());
  std::vector<Node*>().swap(g_all_nodes);
}

Node* new_node() { return node_arena().emplace_back(new Node()); }

Node* new_node(Device_Type t, int size, int index) { return node_arena().emplace_back(new Node(t, size, index)); }

Node* new_node_block(size_t count) { return node_blocks().emplace_back(new Node[count]); }

void Node::add_source_edge(Node* n) {
  children.push_back(n);
  n->parents.push_back(this);
}

void Node::add_dest_edge(Node* n) {
  parents.push_back(n);
  n->children.push_back(this);
}

void Node::delete_edge(Node* n) {
  auto c = std::find(children.begin(), children.end(), n);
  if (c != children.end()) children.erase(c);
  auto p = std::find(parents.begin(), parents.end(), n);
  if (p != parents.end()) {
    trace_format("Located edge to erase at %d\n", static_cast<int>(p - parents.begin()));
    parents.erase(p);
  }
}

std::string Node::get_info() const {
  std::string s = format("Node [%s] Type: %s Size: %d Index: %d", hex_id(this).c_str(),
                         st_dev_type(type).c_str(), size, index);
  if (!children.empty()) {
    s += "\nChildren:";
    for (const Node* c : children) s += " [" + hex_id(c) + "]";
  }
  if (!parents.empty()) {
    s += "\nParent:";
    for (const Node* p : parents) s += " [" + hex_id(p) + "]";
  }
  return s;
}
