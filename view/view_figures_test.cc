#include "view/view_figures.h"

#include <gtest/gtest.h>

#include <numeric>

#include "partition/partition_report.h"
#include "partition/scotch_mapping.h"
#include "view/view_test_util.h"

namespace {

TEST(ViewFigures, LoadsPerStageAndElementAddUp) {
  const ViewFixture f = view_fixture();
  const ViewInput input = f.input(true, false, false);
  VertexClasses classes(input);
  const ViewFigures figures = compute_view_figures(input, classes, false);
  EXPECT_EQ(figures.element_count, 3);
  EXPECT_EQ(figures.first_stage, 0);
  EXPECT_EQ(figures.stage_count, 5);
  EXPECT_EQ(figures.stage_nodes, std::vector<int64_t>(5, 6));
  EXPECT_EQ(figures.stage_work, (std::vector<int64_t>{6, 30, 30, 30, 6}));
  // Two nodes per element in every stage.
  for (int s = 0; s < 5; ++s) {
    for (int e = 0; e < 3; ++e) EXPECT_EQ(figures.load[static_cast<size_t>(s * 3 + e)], figures.stage_work[static_cast<size_t>(s)] / 3);
  }
  EXPECT_EQ(figures.element_nodes, std::vector<int64_t>(3, 10));
  EXPECT_EQ(figures.element_work, std::vector<int64_t>(3, 34));
  EXPECT_EQ(figures.cut_edges, measure_partition(f.engine_graph, f.element, 3).edge_cut);
  EXPECT_EQ(figures.min_level, 0);
  EXPECT_EQ(figures.max_level, 5);
  // Inputs, DFT blocks and outputs, and the root: each vertex of a class has its stage and kind.
  for (uint32_t v = 0; v < f.graph.vertex_count(); ++v) {
    const NodeClass& c = classes.classes()[static_cast<size_t>(classes.of(v))];
    EXPECT_EQ(c.stage, f.graph.stage[v]);
    EXPECT_EQ(c.kind, f.graph.kind[v]);
    EXPECT_EQ(c.weight, f.graph.kind[v] == DEV_DFT ? 5 : v == f.graph.root() ? 0 : 1);
  }
  EXPECT_EQ(classes.classes().size(), 6u);  // five stages, the root
}

TEST(ViewFigures, ChannelTrafficAddsUpToTheMappedCost) {
  const ViewFixture f = view_fixture();
  const ViewInput input = f.input(true, false, true);
  VertexClasses classes(input);
  const ViewFigures figures = compute_view_figures(input, classes, false);
  ASSERT_EQ(figures.channel_traffic.size(), f.topology.channels.size());
  int64_t cost = 0;
  for (size_t i = 0; i < f.topology.channels.size(); ++i) cost += figures.channel_traffic[i] * f.topology.channels[i].cost;
  EXPECT_EQ(cost, mapped_cost(f.engine_graph, f.element, f.distances));
  // On the 3 x 1 mesh the values between elements 0 and 2 cross both channels.
  int64_t zero_two = 0, one_other = 0;
  for (uint32_t v = 0; v < 30; ++v) {
    for (uint32_t c : f.graph.children(v)) {
      if (c == f.graph.root()) continue;
      const int32_t a = f.element[v], b = f.element[c];
      zero_two += (a == 0 && b == 2) || (a == 2 && b == 0);
      one_other += a != b && (a == 1 || b == 1);
    }
  }
  ASSERT_GT(zero_two, 0);
  for (size_t i = 0; i < f.topology.channels.size(); ++i) {
    const Channel& c = f.topology.channels[i];
    const bool touches_zero = c.a == 0 || c.b == 0;
    int64_t direct = 0;
    for (uint32_t v = 0; v < 30; ++v) {
      for (uint32_t w : f.graph.children(v)) {
        if (w == f.graph.root()) continue;
        const int32_t a = f.element[v], b = f.element[w];
        direct += (a == c.a && b == c.b) || (a == c.b && b == c.a);
      }
    }
    EXPECT_EQ(figures.channel_traffic[i], direct + zero_two) << (touches_zero ? "0-1" : "1-2");
  }
  EXPECT_GT(one_other, 0);
}

TEST(ViewFigures, TrafficTakesLeastCostPaths) {
  Topology t;
  std::string err;
  // 0 - 1 - 2 in a line of cost 1, and a slow direct channel 0 - 2 of cost 5.
  ASSERT_TRUE(parse_topology("elements 3\nchannel 0 1 1\nchannel 1 2 1\nchannel 0 2 5\n", "t", &t, &err)) << err;
  const ElementDistances d = element_distances(t);
  std::vector<int64_t> pairs(9, 0);
  pairs[0 * 3 + 2] = 4;  // 0 -> 2 goes the long way round, through 1
  pairs[1 * 3 + 0] = 3;
  EXPECT_EQ(route_traffic(t, d, pairs), (std::vector<int64_t>{7, 4, 0}));
  // A ring of four: 0 -> 2 has two paths of cost 2; the one through 1 (the lower element) is taken.
  ASSERT_TRUE(parse_topology("ring 4\n", "r", &t, &err)) << err;
  std::vector<int64_t> ring(16, 0);
  ring[0 * 4 + 2] = 1;
  const std::vector<int64_t> traffic = route_traffic(t, element_distances(t), ring);
  int64_t crossed = 0;
  for (size_t i = 0; i < t.channels.size(); ++i) {
    const Channel& c = t.channels[i];
    const bool on_path = (c.a == 0 && c.b == 1) || (c.a == 1 && c.b == 2) || (c.a == 1 && c.b == 0) || (c.a == 2 && c.b == 1);
    EXPECT_EQ(traffic[i], on_path ? 1 : 0) << c.a << "-" << c.b;
    crossed += traffic[i];
  }
  EXPECT_EQ(crossed, 2);
}

TEST(ViewFigures, OccupancyGivesTheScheduleUtilisation) {
  const ViewFixture f = view_fixture();
  const ViewInput input = f.input(true, true, false);
  VertexClasses classes(input);
  const ViewFigures figures = compute_view_figures(input, classes, true);
  const Schedule& s = f.schedule;
  ASSERT_GT(s.makespan, 0);
  // A small schedule gets one bucket per cycle.
  EXPECT_EQ(figures.bucket_cycles, 1);
  EXPECT_EQ(figures.bucket_count, s.makespan);
  for (int e = 0; e < 3; ++e) {
    // Units of the kinds it runs: one input, one DFT, one output unit.
    EXPECT_EQ(figures.element_units[static_cast<size_t>(e)], 3);
    double busy = 0;
    for (int b = 0; b < figures.bucket_count; ++b) busy += figures.occupancy[static_cast<size_t>(e * figures.bucket_count + b)];
    EXPECT_NEAR(busy / 1000.0 / static_cast<double>(s.makespan), s.utilisation[static_cast<size_t>(e)], 0.5 / 1000) << e;
  }
  // The DFT units block for their latency of 2 cycles; the terminals are pipelined.
  for (uint32_t v = 0; v < f.graph.vertex_count(); ++v) {
    const NodeClass& c = classes.classes()[static_cast<size_t>(classes.of(v))];
    if (v == f.graph.root()) {
      EXPECT_EQ(c.busy, 0);
      continue;
    }
    EXPECT_EQ(c.duration, s.finish[v] - s.start[v]);
    EXPECT_EQ(c.busy, f.graph.kind[v] == DEV_DFT ? 2 : 1);
  }
}

TEST(ViewFigures, LongSchedulesAreBucketed) {
  ViewFixture f = view_fixture();
  // The same operations spread over a long time: buckets stay at most kMaxOccupancyBuckets.
  for (auto* cycles : {&f.schedule.start, &f.schedule.finish}) {
    for (int64_t& c : *cycles) c = c < 0 ? c : c * 1000;
  }
  f.schedule.makespan *= 1000;
  const ViewInput input = f.input(true, true, false);
  VertexClasses classes(input);
  const ViewFigures figures = compute_view_figures(input, classes, true);
  EXPECT_LE(figures.bucket_count, kMaxOccupancyBuckets);
  EXPECT_GE(figures.bucket_count * figures.bucket_cycles, f.schedule.makespan);
  EXPECT_LT((figures.bucket_count - 1) * figures.bucket_cycles, f.schedule.makespan);
}

}  // namespace
