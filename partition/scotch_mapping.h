// Mapping of the engines' graph onto a chip topology with the Scotch library, and the cost of a mapping.
#ifndef VEXA_PARTITION_SCOTCH_MAPPING_H_
#define VEXA_PARTITION_SCOTCH_MAPPING_H_

#include <cstdint>
#include <string>
#include <vector>

#include "partition/partition_graph.h"
#include "partition/topology.h"

/// Load imbalance the mapping allows: no element gets more than (1 + this) times the mean load.
constexpr double kMappingBalanceTolerance = 0.05;

/// The communication cost of `element` (one processing element per vertex): the sum over the edges
/// of the merged adjacency of edge weight times the distance between the elements of its two ends.
int64_t mapped_cost(const PartitionGraph& g, const std::vector<int32_t>& element, const ElementDistances& distances);

/// Maps `g` onto `topology` with Scotch so that the mapped cost is small and the vertex weights are
/// balanced over the elements; the root gets element 0. The strategy and the random seed are fixed,
/// so a run repeats exactly. Returns false and sets `err` when the library refuses the graph.
bool map_with_scotch(const PartitionGraph& g, const Topology& topology, std::vector<int32_t>* element,
                     std::string* err);

#endif  // VEXA_PARTITION_SCOTCH_MAPPING_H_
