#include "schedule/priority_levels.h"

#include <gtest/gtest.h>

#include <vector>

#include "components/device_kind.h"
#include "schedule/schedule_test_util.h"

namespace {

using schedule_test::builder_graph;
using schedule_test::resources_from;

// Levels keep the order of the figures within every pool: larger figure, higher level; equal, equal.
void expect_order_kept(const SchedulingProblem& p, const std::vector<int64_t>& figure,
                       const std::vector<uint16_t>& level) {
  for (size_t a = 0; a < figure.size(); ++a) {
    for (size_t b = 0; b < figure.size(); ++b) {
      if (p.pool_of[a] < 0 || p.pool_of[a] != p.pool_of[b]) continue;
      if (figure[a] < figure[b]) {
        EXPECT_LT(level[a], level[b]);
      } else if (figure[a] == figure[b]) {
        EXPECT_EQ(level[a], level[b]);
      }
    }
  }
}

TEST(PriorityLevels, FiguresKeepTheirOrderWithinAPool) {
  PartitionGraph g = builder_graph("CT", 16);
  Resources res = resources_from("DFT 2 1 1\nINPUT 1 1\nOUTPUT 1 1\n");
  SchedulingProblem p;
  std::vector<int32_t> order;
  ResourceError error;
  ASSERT_TRUE(build_scheduling_problem(g, {}, nullptr, res, &p, &order, &error));
  // Figures far apart and close together.
  std::vector<int64_t> figure(static_cast<size_t>(g.vertex_count));
  for (size_t v = 0; v < figure.size(); ++v) figure[v] = static_cast<int64_t>(v % 5) * 1000000000000LL + g.stage[v];
  std::vector<uint16_t> level;
  std::vector<int32_t> level_count;
  levels_from_figures(p, figure, &level, &level_count);
  expect_order_kept(p, figure, level);
  for (size_t v = 0; v < level.size(); ++v) {
    if (p.pool_of[v] >= 0) {
      EXPECT_LT(level[v], level_count[static_cast<size_t>(p.pool_of[v])]);
    }
  }
}

TEST(PriorityLevels, ManyDistinctStartsAreMergedEvenly) {
  // One pool of 2^17 + 2^16 inputs, started one a cycle: more distinct starts than levels.
  PartitionGraph g = schedule_test::cleaned_graph("DFT_{2} \\otimes I_{98304}");
  Resources res = resources_from("DFT 2 1 1\nINPUT 1 1\nOUTPUT 1 1\n");
  SchedulingProblem p;
  std::vector<int32_t> order;
  ResourceError error;
  ASSERT_TRUE(build_scheduling_problem(g, {}, nullptr, res, &p, &order, &error));
  std::vector<OperationState> st(static_cast<size_t>(g.vertex_count));
  // A pass order by pool, each pool's operations started one a cycle in vertex order.
  std::vector<int32_t> pass_order;
  for (size_t q = 0; q < p.pools.size(); ++q) {
    int64_t cycle = 0;
    for (size_t v = 0; v < st.size(); ++v) {
      if (p.pool_of[v] != static_cast<int32_t>(q)) continue;
      pass_order.push_back(static_cast<int32_t>(v));
      st[v].start = cycle++;
    }
  }
  std::vector<int32_t> level_count;
  levels_from_pass_order(p, pass_order, &st, &level_count);
  for (size_t q = 0; q < p.pools.size(); ++q) {
    if (p.pools[q].kind != DEV_INPUT) continue;
    ASSERT_EQ(level_count[q], kMaxPriorityLevels);
    // 196608 starts in 65536 levels: three to a level, later starts on higher ones.
    std::vector<int> per_level(kMaxPriorityLevels, 0);
    int previous = -1;
    for (int32_t v : pass_order) {
      if (p.pool_of[static_cast<size_t>(v)] != static_cast<int32_t>(q)) continue;
      int level = st[static_cast<size_t>(v)].level;
      EXPECT_GE(level, previous);
      previous = level;
      ++per_level[static_cast<size_t>(level)];
    }
    for (int count : per_level) ASSERT_EQ(count, 3);
  }
}

}  // namespace
