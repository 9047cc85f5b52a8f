// Lowering of a component tree into graph nodes and edges.
#ifndef VEXA_GRAPH_LOWER_H_
#define VEXA_GRAPH_LOWER_H_

class CComp;
struct Node;
struct NodeGraph;

/// Makes one node of `graph` per leaf device, lists it, binds every port and adds the edges of every
/// product.
void comp_to_nodes(NodeGraph& graph, CComp* comp);
/// Adds the input and output terminals to `graph`, the outputs in `output_stage`, sets its root (not
/// listed) and returns it.
Node* connect_IO(NodeGraph& graph, CComp* comp, int output_stage);

#endif  // VEXA_GRAPH_LOWER_H_
