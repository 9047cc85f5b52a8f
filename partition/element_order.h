// Placing the parts of a partition onto the processing elements of a topology: which element each part
// goes to, so that parts that exchange many values sit on near elements.
#ifndef VEXA_PARTITION_ELEMENT_ORDER_H_
#define VEXA_PARTITION_ELEMENT_ORDER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "partition/partition_graph.h"
#include "partition/topology.h"

/// One placement: the element of every part, its name for the report and the mapped cost it gives.
struct ElementOrder {
  std::vector<int32_t> element_of_part;
  std::string name;
  int64_t cost = 0;
};

/// The weight of the edges between every two parts of `part` (row-major, parts x parts, symmetric).
std::vector<int64_t> part_traffic(const PartitionGraph& g, const std::vector<int32_t>& part, int32_t parts);

/// The mapped cost of placing part p on element_of_part[p], from the traffic between the parts.
int64_t placement_cost(const std::vector<int64_t>& traffic, const std::vector<int32_t>& element_of_part,
                       const ElementDistances& distances);

/// Placements of the `distances.element_count` parts of `part`: part p on element p ("identity order"),
/// and, for up to kMaxOrderedParts parts, a greedy one that puts the part with the most traffic to
/// those placed on the free element nearest them ("traffic order"), both then improved by swapping the
/// elements of two parts while that lowers the cost ("... and swaps"). The identity comes first, the
/// rest by cost.
std::vector<ElementOrder> element_orders(const PartitionGraph& g, const std::vector<int32_t>& part,
                                         const ElementDistances& distances);

/// Most parts the greedy placement and the swaps handle (both cost the cube of the parts).
constexpr int32_t kMaxOrderedParts = 256;

#endif  // VEXA_PARTITION_ELEMENT_ORDER_H_
