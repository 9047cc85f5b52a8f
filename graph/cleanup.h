// Removal of the routing-only nodes and renumbering of the stages.
#ifndef VEXA_GRAPH_CLEANUP_H_
#define VEXA_GRAPH_CLEANUP_H_

struct Node;
struct NodeGraph;

/// True for identity and permutation elements and for twiddles of index 1.
bool is_weightless(const Node* n);
/// Sets visible on every listed node of `graph`.
void set_all_visible(NodeGraph& graph);
/// Bypasses the weightless nodes of `graph` and takes them out of its list.
void hide_weightless_nodes(NodeGraph& graph);
/// Renumbers the stages of the listed nodes of `graph` densely from 0; the stages counted run at least
/// from 0 to `output_stage`, the output terminals' stage.
void compact_stages(NodeGraph& graph, int output_stage);

#endif  // VEXA_GRAPH_CLEANUP_H_
