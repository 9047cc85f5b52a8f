#include "partition/element_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "partition/mapping_test_graphs.h"
#include "partition/refinement.h"
#include "partition/test_graphs.h"

namespace {

using mapping_test::topology_of;

// The eight levels of an 8-point butterfly network as parts (each talks to three others, as the
// corners of a cube), numbered in a scrambled order and placed on a ring of eight elements: the traffic
// order and the swaps find a placement cheaper than the identity, and no swap of two parts' elements
// improves the best one.
TEST(ElementOrder, PutsPartsThatTalkOnNearElements) {
  PartitionGraph g = partition_test::butterfly_network(3, partition_test::Network::kInPlace);
  const int32_t scramble[8] = {0, 5, 2, 7, 4, 1, 6, 3};
  std::vector<int32_t> part(static_cast<size_t>(g.vertex_count), 0);
  for (int32_t v = 0; v < g.vertex_count; ++v) {
    if (v != g.root) part[v] = scramble[g.level[v]];
  }
  ElementDistances d = element_distances(topology_of("ring 8\n"));
  std::vector<ElementOrder> orders = element_orders(g, part, d);
  ASSERT_GE(orders.size(), 2u);
  EXPECT_EQ(orders[0].name, "identity order");
  auto placed_cost = [&](const std::vector<int32_t>& element_of_part) {
    std::vector<int32_t> placed(part.size());
    for (size_t v = 0; v < part.size(); ++v) placed[v] = element_of_part[part[v]];
    return objective_value(g, placed, RefineObjective::kMapped, &d);
  };
  for (size_t i = 0; i < orders.size(); ++i) {
    SCOPED_TRACE(orders[i].name);
    std::vector<int32_t> sorted = orders[i].element_of_part;
    std::sort(sorted.begin(), sorted.end());
    for (int32_t e = 0; e < 8; ++e) EXPECT_EQ(sorted[e], e);
    EXPECT_EQ(orders[i].cost, placed_cost(orders[i].element_of_part));
    if (i > 1) {
      EXPECT_GE(orders[i].cost, orders[i - 1].cost);
    }
  }
  EXPECT_LT(orders[1].cost, orders[0].cost);
  std::vector<int32_t> best = orders[1].element_of_part;
  for (int32_t x = 0; x < 8; ++x) {
    for (int32_t y = x + 1; y < 8; ++y) {
      std::vector<int32_t> swapped = best;
      std::swap(swapped[x], swapped[y]);
      EXPECT_GE(placed_cost(swapped), orders[1].cost) << x << " " << y;
    }
  }
}

TEST(ElementOrder, TrafficCountsEachEdgeOnceBetweenTwoParts) {
  PartitionGraph g = partition_test::graph_from_children({{1, 1}, {2}, {}, {}}, {1, 1, 1, 0}, {1, 1, 1, 0},
                                                         {0, 1, 2, 0}, 3);
  std::vector<int64_t> traffic = part_traffic(g, {0, 1, 2, 0}, 3);
  EXPECT_EQ(traffic, (std::vector<int64_t>{0, 2, 0, 2, 0, 1, 0, 1, 0}));
}

}  // namespace
