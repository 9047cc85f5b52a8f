#include "schedule/list_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "components/device_kind.h"
#include "schedule/priority_levels.h"
#include "schedule/schedule_test_util.h"

namespace {

using schedule_test::builder_graph;
using schedule_test::cleaned_graph;
using schedule_test::resources_from;

struct Prepared {
  SchedulingProblem p;
  std::vector<int32_t> order;
  std::vector<OperationState> st;
  std::vector<int32_t> level_count;
  std::vector<int32_t> forward_first, backward_first;
};

// A problem with every operation on level 0 of its pool.
void prepare(const PartitionGraph& g, const Resources& res, const std::vector<int32_t>& element, Prepared* out) {
  ResourceError error;
  ASSERT_TRUE(build_scheduling_problem(g, element, nullptr, res, &out->p, &out->order, &error)) << error.message;
  out->st.assign(static_cast<size_t>(g.vertex_count), OperationState());
  out->level_count.assign(out->p.pools.size(), 1);
  out->forward_first = first_operations(out->p, out->order, PassDirection::kForward);
  out->backward_first = first_operations(out->p, out->order, PassDirection::kBackward);
}

// The descendants of v within `depth` edges.
std::set<int32_t> reach(const PartitionGraph& g, int32_t v, int depth) {
  std::set<int32_t> out;
  std::vector<int32_t> front = {v};
  for (int d = 0; d < depth; ++d) {
    std::vector<int32_t> next;
    for (int32_t u : front) {
      for (int64_t k = g.child_begin[static_cast<size_t>(u)]; k < g.child_begin[static_cast<size_t>(u) + 1]; ++k) next.push_back(g.child[static_cast<size_t>(k)]);
    }
    front = next;
  }
  out.insert(front.begin(), front.end());
  return out;
}

bool share(const std::set<int32_t>& a, const std::set<int32_t>& b) {
  for (int32_t x : a) {
    if (b.count(x) != 0) return true;
  }
  return false;
}

// The first operations come in cones: in Cooley-Tukey's numbering the inputs of one first-stage
// block are half the transform apart, yet each pair in the order feeds one block, each four one
// second-stage block, each eight one third-stage block.
TEST(ListPass, FirstOperationsComeInCones) {
  PartitionGraph g = builder_graph("CT", 16);
  Resources res = resources_from("DFT 2 1 1\nINPUT 1 1\nOUTPUT 1 1\n");
  Prepared pr;
  prepare(g, res, {}, &pr);
  ASSERT_EQ(pr.forward_first.size(), 16u);
  for (int depth = 1; depth <= 3; ++depth) {
    size_t group = size_t{1} << depth;
    for (size_t i = 0; i < 16; i += group) {
      std::set<int32_t> first = reach(g, pr.forward_first[i], depth);
      for (size_t j = i + 1; j < i + group; ++j) {
        EXPECT_TRUE(share(first, reach(g, pr.forward_first[j], depth))) << "depth " << depth << " at " << j;
      }
    }
  }
  // Backward, the outputs come alike: those of one last-stage block together.
  ASSERT_EQ(pr.backward_first.size(), 16u);
  for (size_t i = 0; i < 16; i += 2) {
    const int32_t a = pr.backward_first[i], b = pr.backward_first[i + 1];
    EXPECT_EQ(pr.p.parent[static_cast<size_t>(pr.p.parent_begin[static_cast<size_t>(a)])],
              pr.p.parent[static_cast<size_t>(pr.p.parent_begin[static_cast<size_t>(b)])]);
  }
}

TEST(ListPass, AnOperandStartedPromotesItsPartners) {
  // Three blocks, one input unit, the inputs offered as every block's first, then every block's
  // second: still the second input of a block follows the first at once.
  PartitionGraph g = cleaned_graph("DFT_{2} \\osum DFT_{2} \\osum DFT_{2}");
  Resources res = resources_from("DFT 2 3 1\nINPUT 1 1\nOUTPUT 6 1\n");
  Prepared pr;
  prepare(g, res, {}, &pr);
  std::vector<int32_t> split;
  for (int which = 0; which < 2; ++which) {
    for (size_t v = 0; v < pr.st.size(); ++v) {
      if (g.kind[v] == DEV_DFT) split.push_back(pr.p.parent[static_cast<size_t>(pr.p.parent_begin[v] + which)]);
    }
  }
  PassSetup setup;
  setup.level_count = &pr.level_count;
  setup.first = &split;
  run_list_pass(pr.p, setup, &pr.st);
  for (size_t v = 0; v < pr.st.size(); ++v) {
    if (g.kind[v] != DEV_DFT) continue;
    std::vector<int64_t> starts;
    for (int64_t k = pr.p.parent_begin[v]; k < pr.p.parent_begin[v + 1]; ++k) starts.push_back(pr.st[static_cast<size_t>(pr.p.parent[static_cast<size_t>(k)])].start);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(std::max(starts[0], starts[1]) - std::min(starts[0], starts[1]), 1) << v;
  }
}

// A backward pass is a schedule of the graph turned round: read from its end it is a schedule of the
// graph itself.
TEST(ListPass, ABackwardPassMirrorsIntoAForwardSchedule) {
  PartitionGraph g = builder_graph("P", 32);
  Resources res = resources_from("DFT 2 2 3 blocking\nINPUT 3 1\nOUTPUT 1 2\ntransfer 4\n");
  std::vector<int32_t> element = schedule_test::place(g, schedule_test::Placement::kLevelCyclic3);
  Prepared pr;
  prepare(g, res, element, &pr);
  PassSetup setup;
  setup.direction = PassDirection::kBackward;
  setup.level_count = &pr.level_count;
  setup.first = &pr.backward_first;
  PassResult r = run_list_pass(pr.p, setup, &pr.st);
  Schedule mirrored;
  const size_t n = pr.st.size();
  mirrored.element.assign(n, -1);
  mirrored.unit.assign(n, -1);
  mirrored.start.assign(n, -1);
  mirrored.finish.assign(n, -1);
  for (size_t v = 0; v < n; ++v) {
    if (pr.p.pool_of[v] < 0) continue;
    const Pool& pool = pr.p.pool(static_cast<int32_t>(v));
    mirrored.element[v] = pool.element;
    mirrored.unit[v] = pr.st[v].unit();
    mirrored.start[v] = r.makespan - pr.st[v].start - pool.latency;
    mirrored.finish[v] = mirrored.start[v] + pool.latency;
  }
  vexa_test::CheckedFigures f;
  EXPECT_EQ(schedule_test::validate(g, element, nullptr, res, mirrored, &f), "");
  EXPECT_EQ(f.makespan, r.makespan);
}

}  // namespace
