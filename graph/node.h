// Nodes and edges of the data-flow graph, and the global node list.
#ifndef VEXA_GRAPH_NODE_H_
#define VEXA_GRAPH_NODE_H_

#include <string>
#include <vector>

#include "components/port_device.h"

/// One operation of the data-flow graph; an edge a->b is b in a.children and a in b.parents.
struct Node {
  std::vector<Node*> children;
  std::vector<Node*> parents;
  int stage = 0;
  int level = 0;
  Device_Type type = DEV_I;
  int size = 0;
  /// Twiddle index from the device; the METIS writer replaces it by the vertex number.
  int index = 0;
  int x = 0;
  int y = 0;
  int partition = 0;
  bool visible = false;

  /// A node with no kind set (DEV_I) and every field 0.
  Node() = default;
  /// A node of that kind, size and index.
  Node(Device_Type t, int s, int idx) : type(t), size(s), index(idx) {}

  /// Adds the edge from this node to n.
  void add_source_edge(Node* n);
  /// Adds the edge from n to this node.
  void add_dest_edge(Node* n);
  /// Removes the first n from children, then the first n from parents; n's lists are kept.
  void delete_edge(Node* n);
  std::vector<Node*> get_children() const { return children; }
  std::vector<Node*> get_parents() const { return parents; }
  /// "Node [%x] Type: %s Size: %d Index: %d" with children and parents lines.
  std::string get_info() const;
};

/// Every graph node but the root, in creation order.
extern std::vector<Node*> g_all_nodes;

/// Deletes every node made and empties g_all_nodes, for a process that runs many formulas.
void release_graph_nodes();
/// Makes a node that lives until the process ends.
Node* new_node();
/// Makes a node of that kind, size and index that lives until the process ends.
Node* new_node(Device_Type t, int size, int index);
/// Makes `count` default nodes side by side in one block that lives until the process ends.
Node* new_node_block(size_t count);

#endif  // VEXA_GRAPH_NODE_H_
