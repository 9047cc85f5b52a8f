/*
 * Builds scheduling problems from small graphs and compares the result with figures taken from the
 * graph's own edge lists or worked out by hand. Each test turns a resource text into Resources,
 * calls build_scheduling_problem, then reads the pools, parents, order and arrival cycles it
 * filled in, or the error it gave. The accepted graphs are also checked for an order that suits
 * their edges. The refusal tests hold the exact message, so the wording and the order of the
 * checks are part of what is pinned.
 */
#include "schedule/operation_graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "components/device_kind.h"
#include "schedule/schedule_test_util.h"

namespace {

using schedule_test::cleaned_graph;
using schedule_test::resources_from;

// Every edge of the graph between operations runs forward in `order`, which holds each operation once.
void expect_forward_order(const PartitionGraph& g, const SchedulingProblem& p, const std::vector<int32_t>& order) {
  // -1 means not placed yet, which is how the loop below notices an operation listed twice.
  std::vector<int64_t> position(static_cast<size_t>(g.vertex_count), -1);
  for (size_t i = 0; i < order.size(); ++i) {
    ASSERT_EQ(position[static_cast<size_t>(order[i])], -1);
    position[static_cast<size_t>(order[i])] = static_cast<int64_t>(i);
  }
  EXPECT_EQ(static_cast<int64_t>(order.size()), p.operation_count);
  for (size_t u = 0; u < position.size(); ++u) {
    for (int64_t k = g.child_begin[u]; k < g.child_begin[u + 1]; ++k) {
      size_t c = static_cast<size_t>(g.child[static_cast<size_t>(k)]);
      // The root is in no pool and has no place in the order, so its position stays -1 and edges
      // at it are left out.
      if (p.is_operation(static_cast<int32_t>(u)) && p.is_operation(static_cast<int32_t>(c))) {
        EXPECT_LT(position[u], position[c]);
      }
    }
  }
}

TEST(OperationGraph, PoolsParentsAndOrder) {
  PartitionGraph g = cleaned_graph("T_{4,2} \\times DFT_{4}");
  // The twiddles on element 1, all else on element 0; element 1 has its own T units.
  std::vector<int32_t> element(static_cast<size_t>(g.vertex_count), 0);
  for (size_t v = 0; v < element.size(); ++v) element[v] = g.kind[v] == DEV_T ? 1 : 0;
  // T has a general line and one for element 1 alone. The twiddles sit on element 1, so they must
  // get the second: five units of latency 1, not two blocking ones of latency 4. The transfer line
  // is needed because values cross between the two elements.
  Resources res = resources_from("DFT 4 1 3\nT 2 4 blocking\nT 5 1 on 1\nINPUT 2 1\nOUTPUT 2 1\ntransfer 2\n");
  SchedulingProblem p;
  std::vector<int32_t> order;
  ResourceError error;
  ASSERT_TRUE(build_scheduling_problem(g, element, nullptr, res, &p, &order, &error)) << error.message;
  EXPECT_EQ(p.element_count, 2);
  EXPECT_EQ(p.operation_count, g.vertex_count - 1);
  EXPECT_EQ(p.pool_of[static_cast<size_t>(g.root)], -1);
  for (size_t v = 0; v < element.size(); ++v) {
    // The root's pool is -1, which p.pool() would use as an index.
    if (static_cast<int32_t>(v) == g.root) continue;
    const Pool& pool = p.pool(static_cast<int32_t>(v));
    EXPECT_EQ(pool.element, element[v]);
    EXPECT_EQ(pool.kind, g.kind[v]);
    if (g.kind[v] == DEV_T) {
      // Three twiddles (the first multiplier is trivial) share the five units of element 1: only
      // three are handed out.
      EXPECT_EQ(pool.unit_count, 5);
      EXPECT_EQ(pool.units, 3);
      EXPECT_EQ(pool.operations, 3);
      EXPECT_EQ(pool.latency, 1);
    }
    if (g.kind[v] == DEV_DFT) {
      EXPECT_EQ(pool.size, 4);
    }
  }
  // Parents are the graph's edges turned round, operations only.
  std::vector<std::vector<int32_t>> expected(static_cast<size_t>(g.vertex_count));
  // Walking u upwards lists each vertex's parents in ascending order, with a repeated edge giving
  // a repeated entry. The comparison below is exact, so the CSR lists must have the same order and
  // repeats.
  for (size_t u = 0; u < expected.size(); ++u) {
    if (static_cast<int32_t>(u) == g.root) continue;
    for (int64_t k = g.child_begin[u]; k < g.child_begin[u + 1]; ++k) expected[static_cast<size_t>(g.child[static_cast<size_t>(k)])].push_back(static_cast<int32_t>(u));
  }
  for (size_t v = 0; v < expected.size(); ++v) {
    std::vector<int32_t> got(p.parent.begin() + p.parent_begin[v], p.parent.begin() + p.parent_begin[v + 1]);
    EXPECT_EQ(got, expected[v]) << v;
  }
  expect_forward_order(g, p, order);
  // Transfer latency 2 and no distance matrix: 2 * 1 = 2 between elements, nothing within one.
  EXPECT_EQ(p.delay(0, 1), 2);
  EXPECT_EQ(p.delay(1, 1), 0);
}

TEST(OperationGraph, OrderWithoutStagesThatRunForward) {
  // Stages that do not grow along every edge: the order comes from the edges themselves.
  PartitionGraph g = cleaned_graph("DFT_{2} \\times DFT_{2}");
  // Only the stage numbers are turned round. The child lists stay as they were, so the check
  // against the edges still holds.
  std::reverse(g.stage.begin(), g.stage.end());
  Resources res = resources_from("DFT 2 1 1\nINPUT 1 1\nOUTPUT 1 1\n");
  SchedulingProblem p;
  std::vector<int32_t> order;
  ResourceError error;
  // An empty element list puts all operations on element 0, so no transfer line is needed.
  ASSERT_TRUE(build_scheduling_problem(g, {}, nullptr, res, &p, &order, &error));
  expect_forward_order(g, p, order);
}

TEST(OperationGraph, InputsArriveInVertexOrderAtTheRate) {
  PartitionGraph g = cleaned_graph("DFT_{2} \\osum DFT_{2} \\osum DFT_{2}");
  Resources res = resources_from("DFT 2 1 1\nINPUT 1 1\nOUTPUT 1 1\ninput rate 2/5\n");
  SchedulingProblem p;
  std::vector<int32_t> order;
  ResourceError error;
  ASSERT_TRUE(build_scheduling_problem(g, {}, nullptr, res, &p, &order, &error));
  std::vector<int64_t> arrivals;
  // Bounded by the size of release: were it left empty, arrivals would be empty too and the
  // comparison would fail without reading past the end.
  for (size_t v = 0; v < p.release.size(); ++v) {
    if (g.kind[v] == DEV_INPUT) arrivals.push_back(p.release[v]);
  }
  // Input i at floor(i * 5 / 2).
  EXPECT_EQ(arrivals, (std::vector<int64_t>{0, 2, 5, 7, 10, 12}));
  // The same p is filled again on purpose: arrival cycles of the earlier build must not survive a
  // resource text without an input rate.
  ASSERT_TRUE(build_scheduling_problem(g, {}, nullptr, resources_from("DFT 2 1 1\nINPUT 1 1\nOUTPUT 1 1\n"), &p,
                                       &order, &error));
  EXPECT_TRUE(p.release.empty());
}

TEST(OperationGraph, RefusesWhatItCannotSchedule) {
  PartitionGraph g = cleaned_graph("T_{4,2} \\times DFT_{4}");
  struct Refusal {
    const char* resources;
    std::vector<int32_t> element;
    const std::vector<std::vector<int>>* distance;
    const char* message;
  };
  // Covers element 0 only, while the split placement below uses elements 0 and 1.
  const std::vector<std::vector<int>> one_element = {{0}};
  const std::vector<std::vector<int>> negative_distance = {{0, -1}, {-1, 0}};
  // huge copies the list while it is still all zeros, so each list ends up with a single bad
  // entry. short_list has two entries, fewer than the graph has vertices.
  std::vector<int32_t> negative(static_cast<size_t>(g.vertex_count), 0), huge = negative, short_list(2, 0);
  negative[1] = -1;
  // One above the largest element accepted, 2^24 - 1. Messages count vertices from 1, so index 2
  // is reported as vertex 3.
  huge[2] = 1 << 24;
  std::vector<int32_t> split(static_cast<size_t>(g.vertex_count), 0);
  for (size_t v = 0; v < split.size(); ++v) {
    if (g.kind[v] == DEV_OUTPUT) split[v] = 1;  // the outputs on an element of their own
  }
  // A line with zero units is refused in the same words as a missing line. The row with OUTPUT on
  // element 0 also lacks a transfer line, yet expects the complaint about units: that check has to
  // come first.
  const Refusal refusals[] = {
      {"DFT 4 1 1\nINPUT 1 1\nOUTPUT 1 1\n", {}, nullptr,
       "ERROR: test.res: no T units on element 0, which the graph needs. Aborting.\n"},
      {"DFT 2 1 1\nT 1 1\nINPUT 1 1\nOUTPUT 1 1\n", {}, nullptr,
       "ERROR: test.res: no DFT 4 units on element 0, which the graph needs. Aborting.\n"},
      {"DFT 4 0 1\nT 1 1\nINPUT 1 1\nOUTPUT 1 1\n", {}, nullptr,
       "ERROR: test.res: no DFT 4 units on element 0, which the graph needs. Aborting.\n"},
      {"DFT 4 1 1\nT 1 1\nINPUT 1 1\nOUTPUT 1 1 on 0\n", split, nullptr,
       "ERROR: test.res: no OUTPUT units on element 1, which the graph needs. Aborting.\n"},
      {"DFT 4 1 1\nT 1 1\nINPUT 1 1\nOUTPUT 1 1\n", split, nullptr,
       "ERROR: test.res: no transfer latency, and values cross between elements. Aborting.\n"},
      {"DFT 4 1 1\nT 1 1\nINPUT 1 1\nOUTPUT 1 1\ntransfer 1\n", split, &one_element,
       "ERROR: The channel distances cover fewer elements than the partition uses. Aborting.\n"},
      {"DFT 4 1 1\nT 1 1\nINPUT 1 1\nOUTPUT 1 1\ntransfer 1\n", split, &negative_distance,
       "ERROR: The channel distance between elements 0 and 1 is negative. Aborting.\n"},
      {"DFT 4 1 1\nT 1 1\nINPUT 1 1\nOUTPUT 1 1\n", negative, nullptr,
       "ERROR: Vertex 2 has no valid processing element. Aborting.\n"},
      {"DFT 4 1 1\nT 1 1\nINPUT 1 1\nOUTPUT 1 1\n", huge, nullptr,
       "ERROR: Vertex 3 has no valid processing element. Aborting.\n"},
      {"DFT 4 1 1\nT 1 1\nINPUT 1 1\nOUTPUT 1 1\n", short_list, nullptr,
       "ERROR: The partition does not cover the graph. Aborting.\n"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.resources);
    Resources res = resources_from(r.resources);
    SchedulingProblem p;
    std::vector<int32_t> order;
    ResourceError error;
    EXPECT_FALSE(build_scheduling_problem(g, r.element, r.distance, res, &p, &order, &error));
    EXPECT_EQ(error.message, r.message);
    EXPECT_FALSE(error.detail.empty());
  }
}

TEST(OperationGraph, RefusesACycle) {
  // Two operations feeding each other, and a root.
  PartitionGraph g;
  g.vertex_count = 3;
  g.root = 2;
  g.kind = {DEV_T, DEV_T, DEV_ROOT};
  g.size = {0, 0, 0};
  g.stage = {1, 2, 0};
  g.level = {0, 0, 0};
  g.weight = {1, 1, 0};
  // One child each: 0 feeds 1, 1 feeds 0 and the root feeds 0. Both operations wait for another
  // operation, so none can come first in an order.
  g.child_begin = {0, 1, 2, 3};
  g.child = {1, 0, 0};
  // Units for both operations and a single element, so that the cycle is the only reason left to
  // refuse.
  Resources res = resources_from("T 1 1\n");
  SchedulingProblem p;
  std::vector<int32_t> order;
  ResourceError error;
  EXPECT_FALSE(build_scheduling_problem(g, {}, nullptr, res, &p, &order, &error));
  EXPECT_EQ(error.message, "ERROR: The graph has a cycle and cannot be scheduled. Aborting.\n");
}

}  // namespace
