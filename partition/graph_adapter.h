// The engines' graph, made once per run from the cleaned data-flow graph.
#ifndef VEXA_PARTITION_GRAPH_ADAPTER_H_
#define VEXA_PARTITION_GRAPH_ADAPTER_H_

#include <cstdint>
#include <vector>

#include "partition/partition_graph.h"

struct DataFlowGraph;

/// The engines' graph of `graph`, in its vertex order, with the vertex `weights` (all 0 when empty).
PartitionGraph partition_graph_of(const DataFlowGraph& graph, std::vector<int32_t> weights);

/// Builds the undirected, merged, root-free adjacency of `g` from its directed child lists.
void build_undirected_adjacency(PartitionGraph& g);

#endif  // VEXA_PARTITION_GRAPH_ADAPTER_H_
