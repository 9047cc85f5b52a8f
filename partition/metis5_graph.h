// The graph file in the form METIS 5 accepts.
#ifndef VEXA_PARTITION_METIS5_GRAPH_H_
#define VEXA_PARTITION_METIS5_GRAPH_H_

#include <string>

#include "partition/partition_graph.h"

/// The text of NAME.gph for METIS 5: header "n m 011" (vertex and edge weights present) with m the number
/// of undirected edges written, then per vertex its weight and " neighbour weight" pairs (1-based) from the
/// merged, root-free adjacency; the root stays as an isolated vertex so vertex numbers match NAME.stg.
std::string metis5_graph_text(const PartitionGraph& g);

#endif  // VEXA_PARTITION_METIS5_GRAPH_H_
