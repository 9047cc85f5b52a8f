// Removal of the routing-only nodes and renumbering of the stages.
#ifndef VEXA_GRAPH_CLEANUP_H_
#define VEXA_GRAPH_CLEANUP_H_

struct Node;

/// True for identity and permutation elements and for twiddles of index 1.
bool is_weightless(const Node* n);
/// Sets visible on every node of g_all_nodes.
void set_all_visible();
/// Bypasses the weightless nodes and takes them out of g_all_nodes.
void hide_weightless_nodes();
/// Renumbers the stages of g_all_nodes densely from 0.
void compact_stages();

#endif  // VEXA_GRAPH_CLEANUP_H_
