#include "schedule/bounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "components/device_kind.h"
#include "schedule/schedule_test_util.h"

namespace {

using schedule_test::builder_graph;
using schedule_test::resources_from;

struct Problem {
  SchedulingProblem p;
  std::vector<int32_t> order;
};

Problem problem_of(const PartitionGraph& g, const Resources& res, const std::vector<int32_t>& element = {}) {
  Problem out;
  ResourceError error;
  EXPECT_TRUE(build_scheduling_problem(g, element, nullptr, res, &out.p, &out.order, &error)) << error.message;
  return out;
}

TEST(Bounds, HeadsAndTailsCountTheUnitsOfNeighbours) {
  // Cooley-Tukey of 4 points on one unit of each kind: inputs, two stages of two DFT 2 blocks, outputs.
  PartitionGraph g = builder_graph("CT", 4);
  Resources res = resources_from("DFT 2 1 2\nINPUT 1 1\nOUTPUT 1 1\n");
  Problem pr = problem_of(g, res);
  std::vector<int64_t> head, tail;
  compute_heads(pr.p, pr.order, &head);
  int64_t critical = compute_tails(pr.p, pr.order, &tail);
  for (size_t v = 0; v < head.size(); ++v) {
    if (static_cast<int32_t>(v) == g.root) continue;
    SCOPED_TRACE(v);
    switch (g.stage[v]) {
      case 0:  // nothing before an input; after it a first-stage block and what follows that
        EXPECT_EQ(head[v], 0);
        EXPECT_EQ(tail[v], 1 + 7);
        break;
      case 1:  // two inputs on one unit: the second starts at 1 at best and is ready at 2
        EXPECT_EQ(head[v], 2);
        EXPECT_EQ(tail[v], 2 + 5);  // two second-stage blocks on one unit: the later has 4 to go
        break;
      case 2:
        EXPECT_EQ(head[v], 5);  // two first-stage blocks, the later starting at 3
        EXPECT_EQ(tail[v], 2 + 2);  // two outputs on one unit
        break;
      default:
        EXPECT_EQ(head[v], 7);
        EXPECT_EQ(tail[v], 1);
    }
  }
  EXPECT_EQ(critical, 1 + 2 + 2 + 1);
  PoolBound bound = pool_bound(pr.p, head, tail);
  // The inputs: four on one unit from cycle 0, the last with 8 to go; the outputs alike from 7.
  EXPECT_EQ(bound.cycles, 11);
}

// The pool bound of small pools against every subset of each pool: max over subsets S of
// min head + ceil(|S| * occupancy / units) - occupancy + min tail.
TEST(Bounds, PoolBoundIsTheBestSubsetOfEachPool) {
  const char* units[] = {"DFT 2 1 2\nDFT 4 1 3\nT 1 3\nINPUT 1 1\nOUTPUT 1 1\ntransfer 2\n",
                         "DFT 2 3 4 blocking\nDFT 4 2 5 blocking\nT 2 2 blocking\nINPUT 2 1\nOUTPUT 2 3\ntransfer 1\n",
                         "DFT 2 2 1\nDFT 4 1 1\nT 1 6\nINPUT 3 2\nOUTPUT 1 1 blocking\ntransfer 3\ninput rate 1/3\n"};
  for (const std::string& formula : std::vector<std::string>{"T_{4,2} \\times DFT_{4}", build_formulation("P", 4),
                                                             build_formulation("GS", 8),
                                                             "DFT_{4} \\times (DFT_{2} \\osum DFT_{2})"}) {
    PartitionGraph g = schedule_test::cleaned_graph(formula);
    for (const char* text : units) {
      SCOPED_TRACE(formula + " / " + text);
      Resources res = resources_from(text);
      Problem pr = problem_of(g, res, schedule_test::place(g, schedule_test::Placement::kLevelCyclic3));
      std::vector<int64_t> head, tail;
      compute_heads(pr.p, pr.order, &head);
      compute_tails(pr.p, pr.order, &tail);
      int64_t best = 0;
      PoolMembers members = pool_members(pr.p);
      for (size_t q = 0; q < pr.p.pools.size(); ++q) {
        std::vector<int32_t> m(members.members.begin() + members.begin[q], members.members.begin() + members.begin[q + 1]);
        ASSERT_LE(m.size(), 16u);
        const Pool& pool = pr.p.pools[q];
        for (uint32_t subset = 1; subset < (1u << m.size()); ++subset) {
          int64_t low_head = INT64_MAX, low_tail = INT64_MAX, count = 0;
          for (size_t i = 0; i < m.size(); ++i) {
            if ((subset >> i & 1) == 0) continue;
            ++count;
            low_head = std::min(low_head, head[static_cast<size_t>(m[i])]);
            low_tail = std::min(low_tail, tail[static_cast<size_t>(m[i])]);
          }
          int64_t work = (count * pool.occupancy + pool.units - 1) / pool.units;
          best = std::max(best, low_head + work - pool.occupancy + low_tail);
        }
      }
      EXPECT_EQ(pool_bound(pr.p, head, tail).cycles, best);
    }
  }
}

}  // namespace
