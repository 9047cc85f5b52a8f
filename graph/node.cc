/*
 * Keeps both ends of an edge in step when it is added, unlinks from one node's side only when it
 * is removed, and prints links as node addresses.
 */
#include "graph/node.h"

#include <algorithm>
#include <cstdio>

#include "util/string_funcs.h"
#include "util/trace.h"

void Node::add_source_edge(Node* n) {
  children.push_back(n);
  n->parents.push_back(this);
}

void Node::add_dest_edge(Node* n) {
  parents.push_back(n);
  n->children.push_back(this);
}

void Node::delete_edge(Node* n) {
  // Parallel edges need one call each, and the other end stays until n makes the matching call.
  auto c = std::find(children.begin(), children.end(), n);
  if (c != children.end()) children.erase(c);
  auto p = std::find(parents.begin(), parents.end(), n);
  if (p != parents.end()) {
    // The position counts from 0 in the list as it stood before the erase.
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
