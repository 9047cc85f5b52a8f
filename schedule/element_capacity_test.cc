#include "schedule/element_capacity.h"

#include <gtest/gtest.h>

#include "partition/test_graphs.h"

namespace {

// Vertices: two 4-point DFT blocks, one twiddle, one input; the root is left out.
PartitionGraph small_graph() {
  PartitionGraph g = partition_test::graph_from_children({{1}, {2}, {}, {}, {0}}, {20, 20, 3, 1, 0},
                                                         {1, 1, 2, 0, 0}, {0, 1, 0, 0, 0}, 4);
  g.kind = {2, 2, 5, 7, 6};
  g.size = {4, 4, 1, 1, 0};
  return g;
}

TEST(ElementCapacity, UnitsOverBusyCyclesPerKindAndElement) {
  Resources r;
  ResourceError error;
  ASSERT_TRUE(parse_resources("DFT 4 1 3\nDFT 4 2 6 blocking on 1-2\nT 3 1 on 0\nINPUT 1 1\n", "chip.res", &r, &error))
      << error.message;
  ElementCapacities c = element_capacities(r, small_graph(), 4);
  ASSERT_EQ(c.size(), 3u);  // DFT 4, T, INPUT: the kinds with work, in kind order
  EXPECT_EQ(c[0].kind, 2);
  EXPECT_EQ(c[0].size, 4);
  // A pipelined unit takes an operation per cycle; two blocking units of latency 6 take one per 3 cycles.
  EXPECT_EQ(c[0].per_element, (std::vector<double>{1.0, 2.0 / 6, 2.0 / 6, 1.0}));
  EXPECT_EQ(c[1].kind, 5);
  EXPECT_EQ(c[1].per_element, (std::vector<double>{3.0, 0.0, 0.0, 0.0}));
  EXPECT_EQ(c[2].per_element, (std::vector<double>{1.0, 1.0, 1.0, 1.0}));
}

}  // namespace
