/*
 * Passes the graph's prebuilt neighbour arrays on unchanged, so build them first.
 */
#include "partition/metis5_graph.h"

UndirectedEdges metis5_edges(const PartitionGraph& g) {
  return UndirectedEdges{g.neighbour_begin, g.neighbour, g.neighbour_weight};
}
