// The edges of the graph file in the form METIS 5 accepts.
#ifndef VEXA_PARTITION_METIS5_GRAPH_H_
#define VEXA_PARTITION_METIS5_GRAPH_H_

#include "output/metis_funcs.h"
#include "partition/partition_graph.h"

/// The merged, root-free adjacency of `g` as the METIS 5 graph file lists it; it points into `g`.
/// The root stays an isolated vertex so that vertex numbers match NAME.stg.
UndirectedEdges metis5_edges(const PartitionGraph& g);

#endif  // VEXA_PARTITION_METIS5_GRAPH_H_
