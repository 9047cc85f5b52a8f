#include "partition/load_limits.h"

#include <gtest/gtest.h>

#include "partition/test_graphs.h"

namespace {

using partition_test::graph_from_children;

// Stage 1: four vertices of weight 5 (kind DFT 2); stage 2: weights 3 and 1 (kinds T and INPUT); stage 3
// carries no work; the root is vertex 7.
PartitionGraph three_stage_graph() {
  PartitionGraph g = graph_from_children({{4}, {4}, {5}, {5}, {6}, {6}, {}, {0, 1}}, {5, 5, 5, 5, 3, 1, 0, 0},
                                         {1, 1, 1, 1, 2, 2, 3, 0}, {0, 1, 2, 3, 0, 1, 0, 0}, 7);
  g.kind = {2, 2, 2, 2, 5, 7, 8, 6};
  g.size = {2, 2, 2, 2, 1, 1, 1, 0};
  return g;
}

TEST(LoadLimits, GroupsAndCapsFollowStagesAndWholeVertices) {
  PartitionGraph g = three_stage_graph();
  LoadLimits per_stage = load_limits(g, 2, 0.05, true);
  ASSERT_EQ(per_stage.groups, 2);  // stage 3 has no work
  EXPECT_EQ(per_stage.stage_of_group, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(per_stage.group_of, (std::vector<int32_t>{0, 0, 0, 0, 1, 1, -1, -1}));
  EXPECT_EQ(per_stage.total, (std::vector<int64_t>{20, 4}));
  // Stage 1: 10 per part and 5 % more is no whole vertex more; stage 2: the vertex of 3 alone forces 3.
  EXPECT_EQ(per_stage.cap, (std::vector<int64_t>{10, 10, 3, 3}));
  EXPECT_DOUBLE_EQ(per_stage.allowed[0], 10.5);
  EXPECT_FALSE(per_stage.uneven_shares);

  LoadLimits total = load_limits(g, 2, 0.05, false);
  ASSERT_EQ(total.groups, 1);
  EXPECT_EQ(total.stage_of_group, (std::vector<int32_t>{-1}));
  // 24 / 2 * 1.05 is 12.6, but whole vertices of 5 force 15 (three of the six vertices).
  EXPECT_EQ(total.cap, (std::vector<int64_t>{15, 15}));

  // Four parts of a stage of four equal vertices: one each; of the 3 | 1 stage: the 3 alone.
  LoadLimits four = load_limits(g, 4, 0.0, true);
  EXPECT_EQ(four.cap, (std::vector<int64_t>{5, 5, 5, 5, 3, 3, 3, 3}));
}

TEST(LoadLimits, ExcessAndOverloadMeasureTheWorstGroup) {
  PartitionGraph g = three_stage_graph();
  LoadLimits limits = load_limits(g, 2, 0.05, true);
  int32_t worst = -2;
  // Balanced: stage 1 split 2 | 2, stage 2 split 3 | 1.
  std::vector<int32_t> even = {0, 0, 1, 1, 0, 1, 0, 0};
  EXPECT_TRUE(within_limits(limit_excess(g, limits, even, &worst)));
  EXPECT_EQ(overload(limits, group_loads(g, limits, even)), 0);
  // Stage 1 three to one: 15 where 10.5 is allowed, 5 over the cap of 10.
  std::vector<int32_t> lopsided = {0, 0, 0, 1, 0, 1, 0, 0};
  EXPECT_DOUBLE_EQ(limit_excess(g, limits, lopsided, &worst), 15.0 / 10.5);
  EXPECT_EQ(worst, 0);
  EXPECT_EQ(overload(limits, group_loads(g, limits, lopsided)), 5);
}

TEST(LoadLimits, SharesFollowTheCapacityForEachKind) {
  PartitionGraph g = three_stage_graph();
  // DFT 2 runs three times as fast on element 0; only element 1 has twiddle units; INPUT is not named.
  ElementCapacities capacities = {{2, 2, {3.0, 1.0}}, {5, 1, {0.0, 2.0}}};
  LoadLimits limits = load_limits(g, 2, 0.0, true, &capacities);
  EXPECT_TRUE(limits.uneven_shares);
  // Stage 1: 15 | 5 of the 20.
  EXPECT_DOUBLE_EQ(limits.fair[limits.slot(0, 0)], 15.0);
  EXPECT_DOUBLE_EQ(limits.fair[limits.slot(0, 1)], 5.0);
  EXPECT_EQ(limits.cap[limits.slot(0, 0)], 15);
  // Stage 2: the twiddle (3) all on element 1, the input (1) evenly: 0.5 | 3.5.
  EXPECT_DOUBLE_EQ(limits.fair[limits.slot(1, 0)], 0.5);
  EXPECT_DOUBLE_EQ(limits.fair[limits.slot(1, 1)], 3.5);
  // The same capacities everywhere share evenly.
  ElementCapacities alike = {{2, 2, {2.0, 2.0}}, {5, 1, {1.0, 1.0}}};
  EXPECT_FALSE(load_limits(g, 2, 0.05, true, &alike).uneven_shares);
  EXPECT_EQ(load_limits(g, 2, 0.05, true, &alike).cap, load_limits(g, 2, 0.05, true).cap);
}

}  // namespace
