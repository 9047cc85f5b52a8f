// Nodes and edges of the traced run's data-flow graph, and the graph that owns them.
#ifndef VEXA_GRAPH_NODE_H_
#define VEXA_GRAPH_NODE_H_

#include <deque>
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

/// The traced run's nodes. It owns every node it makes, and a node keeps its address while the graph
/// lives (the traces print node addresses), so the edges may point at nodes directly.
struct NodeGraph {
  /// Every graph node but the root, in creation order; the clean-up takes the hidden ones out.
  std::vector<Node*> nodes;
  /// The root above the input terminals, once the terminals are connected; it is not in `nodes`.
  Node* root = nullptr;
  /// Where the nodes live; a deque never moves what it holds when it grows.
  std::deque<Node> storage;

  NodeGraph() = default;
  NodeGraph(const NodeGraph&) = delete;
  NodeGraph& operator=(const NodeGraph&) = delete;
  NodeGraph(NodeGraph&&) = default;
  NodeGraph& operator=(NodeGraph&&) = default;

  /// Makes a node with no kind set (DEV_I) and every field 0, listed nowhere.
  Node* make() { return &storage.emplace_back(); }
  /// Makes a node of that kind, size and index, listed nowhere.
  Node* make(Device_Type t, int size, int index) { return &storage.emplace_back(t, size, index); }
};

#endif  // VEXA_GRAPH_NODE_H_
