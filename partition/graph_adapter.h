// Conversion of the pipeline's cleaned graph into the engines' graph.
#ifndef VEXA_PARTITION_GRAPH_ADAPTER_H_
#define VEXA_PARTITION_GRAPH_ADAPTER_H_

#include <vector>

#include "partition/partition_graph.h"

struct Node;

/// The graph of the visible `nodes` followed by `root`, in that vertex order; `weights` holds the vertex
/// weight of each node of `nodes` and then of the root.
PartitionGraph graph_for_partitioning(const std::vector<Node*>& nodes, const Node* root,
                                      const std::vector<int>& weights);

/// Builds the undirected, merged, root-free adjacency of `g` from its directed child lists.
void build_undirected_adjacency(PartitionGraph& g);

#endif  // VEXA_PARTITION_GRAPH_ADAPTER_H_
