// Lowering of a component tree into graph nodes and edges.
#ifndef VEXA_GRAPH_LOWER_H_
#define VEXA_GRAPH_LOWER_H_

class CComp;
struct Node;

/// Makes one node per leaf device, binds every port and adds the edges of every product.
void comp_to_nodes(CComp* comp);
/// Adds the input and output terminals and returns the root (not in g_all_nodes).
Node* connect_IO(CComp* comp);

#endif  // VEXA_GRAPH_LOWER_H_
