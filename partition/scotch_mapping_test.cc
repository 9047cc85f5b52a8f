/*
 * Checks the cost function against sums worked by hand, and the mapper by properties of its
 * result, because the exact placement is the library's choice. Graphs come from the shared test
 * helpers, topologies from short texts. The properties are valid element numbers, bounded load,
 * equal results from repeated runs and a low communication cost. The mapping comparisons use the
 * cost function themselves, so a fault there would also disturb them.
 */
#include "partition/scotch_mapping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "partition/mapping_test_graphs.h"

namespace {

using mapping_test::topology_of;

TEST(ScotchMappingTest, CostCountsEachEdgeByWeightAndDistance) {
  // A path 0-1-2-3 with the edge 1-2 given twice.
  PartitionGraph g = mapping_test::graph_of(4, {{0, 1}, {1, 2}, {2, 1}, {2, 3}});
  ElementDistances ring = element_distances(topology_of("ring 4\n"));
  EXPECT_EQ(mapped_cost(g, {0, 0, 0, 0, 0}, ring), 0);
  // Neighbours on the ring are 1 apart, so the doubled edge 1-2 gives 2 and the other two give 1
  // each: 4 in all.
  EXPECT_EQ(mapped_cost(g, {0, 1, 2, 3, 0}, ring), 1 + 2 * 1 + 1);
  EXPECT_EQ(mapped_cost(g, {0, 0, 2, 2, 0}, ring), 2 * 2);
  // The ring's closing channel joins elements 3 and 0, so edge 0-1 costs 1, not the 3 it would
  // cost along an open chain.
  EXPECT_EQ(mapped_cost(g, {3, 0, 0, 1, 0}, ring), 1 + 1);
}

TEST(ScotchMappingTest, MapsValidBalancedAndRepeatable) {
  PartitionGraph g = mapping_test::butterfly(6);  // 448 work vertices
  for (const char* text : {"mesh 2 2\n", "ring 8\n", "torus 4 4\n", "hypercube 3\n", "complete 4\n",
                           "elements 3\nchannel 0 1 1\nchannel 1 2 10\n"}) {
    Topology t = topology_of(text);
    std::vector<int32_t> element, again;
    std::string err;
    ASSERT_TRUE(map_with_scotch(g, t, &element, &err)) << err;
    ASSERT_TRUE(map_with_scotch(g, t, &again, &err)) << err;
    EXPECT_EQ(element, again) << text;
    ASSERT_EQ(element.size(), static_cast<size_t>(g.vertex_count));
    EXPECT_EQ(element[static_cast<size_t>(g.root)], 0);
    std::vector<int64_t> load(static_cast<size_t>(t.element_count), 0);
    for (int32_t v = 0; v < g.root; ++v) {
      ASSERT_GE(element[static_cast<size_t>(v)], 0);
      ASSERT_LT(element[static_cast<size_t>(v)], t.element_count);
      load[static_cast<size_t>(element[static_cast<size_t>(v)])] += g.weight[static_cast<size_t>(v)];
    }
    double mean = static_cast<double>(g.root) / t.element_count;
    // The extra 1 leaves room for one whole vertex, since vertices cannot be split. On 16 elements
    // the mean is 448 / 16 = 28, so the limit is 28 * 1.05 + 1 = 30.4.
    EXPECT_LE(*std::max_element(load.begin(), load.end()), mean * (1 + kMappingBalanceTolerance) + 1) << text;
    // Far better than scattering the vertices.
    std::vector<int32_t> dealt(element.size(), 0);
    for (int32_t v = 0; v < g.root; ++v) {
      // The unsigned product wraps modulo 2^32, which is well defined, so this scatter is the same
      // on each run.
      dealt[static_cast<size_t>(v)] = static_cast<int32_t>((static_cast<uint32_t>(v) * 2654435761u >> 11) %
                                                           static_cast<uint32_t>(t.element_count));
    }
    ElementDistances d = element_distances(t);
    EXPECT_LT(mapped_cost(g, element, d) * 2, mapped_cost(g, dealt, d)) << text;
  }
}

// The library's numbers are 32 bits wide: loads and costs beyond them are scaled, and the mapping
// is as balanced and as cheap as with small ones.
TEST(ScotchMappingTest, LoadsAndCostsBeyondThirtyTwoBitsAreScaled) {
  PartitionGraph g = mapping_test::butterfly(6);
  std::string err;
  // A total vertex load of 448 * 2^24, far above 2^31 (it put every vertex on element 0).
  PartitionGraph heavy = g;
  // The loads cycle through 1, 2 and 3 times 2^23, so the mapper has to scale them and still
  // respect their ratios.
  for (int32_t v = 0; v < heavy.root; ++v) heavy.weight[static_cast<size_t>(v)] = (v % 3 + 1) << 23;
  Topology mesh = topology_of("mesh 2 2\n");
  std::vector<int32_t> element;
  ASSERT_TRUE(map_with_scotch(heavy, mesh, &element, &err)) << err;
  std::vector<int64_t> load(4, 0);
  int64_t total = 0;
  for (int32_t v = 0; v < heavy.root; ++v) {
    load[static_cast<size_t>(element[static_cast<size_t>(v)])] += heavy.weight[static_cast<size_t>(v)];
    total += heavy.weight[static_cast<size_t>(v)];
  }
  // Balance is judged on the original loads, not the scaled ones. The slack is the heaviest single
  // vertex, 3 * 2^23.
  EXPECT_LE(static_cast<double>(*std::max_element(load.begin(), load.end())),
            static_cast<double>(total) / 4 * (1 + kMappingBalanceTolerance) + (3 << 23));
  // A chain whose channels cost 10^6 is the chain of cost 1 scaled: its mapping costs no more.
  std::vector<int32_t> near, far;
  ASSERT_TRUE(map_with_scotch(g, topology_of("elements 4\nchannel 0 1 1\nchannel 1 2 1\nchannel 2 3 1\n"), &near,
                              &err));
  Topology far_chain =
      topology_of("elements 4\nchannel 0 1 1000000\nchannel 1 2 1000000\nchannel 2 3 1000000\n");
  ASSERT_TRUE(map_with_scotch(g, far_chain, &far, &err)) << err;
  // Both mappings are priced with the distances of the expensive chain, so the two costs are in
  // the same unit.
  ElementDistances d = element_distances(far_chain);
  EXPECT_LE(mapped_cost(g, far, d), mapped_cost(g, near, d) * 11 / 10);
}

TEST(ScotchMappingTest, GraphsSmallerThanTheTopology) {
  std::vector<int32_t> element;
  std::string err;
  // With no vertex but the root the mapper returns before it calls the library, leaving the root's
  // 0 as the whole result.
  PartitionGraph root_only = mapping_test::graph_of(0, {});
  ASSERT_TRUE(map_with_scotch(root_only, topology_of("torus 4 4\n"), &element, &err)) << err;
  EXPECT_EQ(element, std::vector<int32_t>{0});
  PartitionGraph pair = mapping_test::graph_of(2, {{0, 1}});
  ASSERT_TRUE(map_with_scotch(pair, topology_of("torus 4 4\n"), &element, &err)) << err;
  // Two vertices and the root: the result has an entry for the root although the library never
  // sees it.
  ASSERT_EQ(element.size(), 3u);
  EXPECT_LT(element[0], 16);
  EXPECT_LT(element[1], 16);
}

}  // namespace
