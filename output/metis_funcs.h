// Vertex weights from weight.def, and the METIS graph and stage files.
#ifndef VEXA_OUTPUT_METIS_FUNCS_H_
#define VEXA_OUTPUT_METIS_FUNCS_H_

#include <string>
#include <vector>

#include "components/port_device.h"

struct Node;

/// One entry of the weight table.
struct Node_Weight {
  Device_Type type;
  unsigned short size;
  unsigned short weight;

  Node_Weight(Device_Type t, unsigned short s, unsigned short w) : type(t), size(s), weight(w) {}
  Device_Type get_type() const { return type; }
  unsigned short get_size() const { return size; }
  unsigned short get_weight() const { return weight; }
  /// "Device Type: %d, Size: %d, Weight: %d\n".
  void print() const;
};

/// The weight table in file order.
extern std::vector<Node_Weight*> g_node_weights;

/// Deletes every entry read and empties the table, for a process that runs many formulas.
void release_weight_table();
/// Appends the entries of the weight file at `path`; ends the run when it cannot be opened.
void read_weight_file(std::string path);
/// The weight of a node; ends the run when the table has no entry for it.
unsigned short assign_node_weight(const Node* node);
/// Writes name.gph and name.stg for the cleaned graph and its root; `graph_text`, when given, is written
/// as name.gph instead of the graph built here (the METIS 5 form of -metis5).
void to_metis_format(Node* root, const std::string* graph_text = nullptr);

#endif  // VEXA_OUTPUT_METIS_FUNCS_H_
