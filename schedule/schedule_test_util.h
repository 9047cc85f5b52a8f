// Helpers of the scheduler's tests: graphs as the pipeline makes them, placements, resource texts, and
// the independent validator's view of a schedule.
#ifndef VEXA_SCHEDULE_SCHEDULE_TEST_UTIL_H_
#define VEXA_SCHEDULE_SCHEDULE_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "formulation/build_formulation.h"
#include "partition/graph_adapter.h"
#include "pipeline/run_pipeline.h"
#include "schedule/resources.h"
#include "schedule/scheduler.h"
#include "tests/schedule_validator.h"

namespace schedule_test {

/// The cleaned graph of `formula`, as the pipeline makes it, in the vertex order of NAME.gph.
inline PartitionGraph cleaned_graph(const std::string& formula) {
  return partition_graph_of(build_cleaned_graph(formula), {});
}

inline PartitionGraph builder_graph(const char* type, int size) { return cleaned_graph(build_formulation(type, size)); }

inline Resources resources_from(const std::string& text) {
  Resources r;
  ResourceError error;
  EXPECT_TRUE(parse_resources(text, "test.res", &r, &error)) << error.message;
  return r;
}

/// Element assignments of a graph for the test tables.
enum class Placement { kOneElement, kLevelBlocks4, kLevelCyclic3 };

inline std::vector<int32_t> place(const PartitionGraph& g, Placement how) {
  std::vector<int32_t> element(static_cast<size_t>(g.vertex_count), 0);
  if (how == Placement::kOneElement) return element;
  int32_t levels = 1;
  for (int32_t l : g.level) levels = std::max(levels, l + 1);
  for (size_t v = 0; v < element.size(); ++v) {
    element[v] = how == Placement::kLevelBlocks4 ? static_cast<int32_t>(int64_t{g.level[v]} * 4 / levels)
                                                 : g.level[v] % 3;
  }
  return element;
}

inline vexa_test::CheckedGraph checked_graph(const PartitionGraph& g) {
  vexa_test::CheckedGraph cg;
  cg.root = g.root;
  cg.kind.assign(g.kind.begin(), g.kind.end());
  cg.size.assign(g.size.begin(), g.size.end());
  cg.children.resize(static_cast<size_t>(g.vertex_count));
  for (size_t v = 0; v < cg.children.size(); ++v) {
    for (int64_t k = g.child_begin[v]; k < g.child_begin[v + 1]; ++k) cg.children[v].push_back(g.child[static_cast<size_t>(k)]);
  }
  return cg;
}

/// The machine of a placement and a resource file; `res` must outlive it.
inline vexa_test::CheckedMachine checked_machine(const PartitionGraph& g, const std::vector<int32_t>& element,
                                                 const std::vector<std::vector<int>>* distance, const Resources& res) {
  vexa_test::CheckedMachine m;
  m.element.assign(element.begin(), element.end());
  if (m.element.empty()) m.element.assign(static_cast<size_t>(g.vertex_count), 0);
  m.units = [&res](int e, int kind, int size) {
    const UnitSpec* u = find_units(res, e, kind, size);
    return u == nullptr ? vexa_test::CheckedUnits{} : vexa_test::CheckedUnits{u->count, u->latency, u->pipelined};
  };
  m.transfer = [&res, distance](int a, int b) {
    return static_cast<long long>(res.transfer_latency) * (distance == nullptr ? 1 : (*distance)[a][b]);
  };
  m.input_values = res.input_values;
  m.input_cycles = res.input_cycles;
  m.channel_capacity = res.channel_capacity;
  return m;
}

inline std::vector<vexa_test::CheckedSlot> slots_of(const Schedule& s) {
  std::vector<vexa_test::CheckedSlot> slots;
  for (size_t v = 0; v < s.start.size(); ++v) slots.push_back({s.element[v], s.unit[v], s.start[v], s.finish[v]});
  return slots;
}

/// The validator's verdict on `s` as a plain schedule, with the figures it recomputes.
inline std::string validate(const PartitionGraph& g, const std::vector<int32_t>& element,
                            const std::vector<std::vector<int>>* distance, const Resources& res, const Schedule& s,
                            vexa_test::CheckedFigures* figures) {
  return vexa_test::check_schedule(checked_graph(g), checked_machine(g, element, distance, res), slots_of(s), figures);
}

/// The schedule passes the validator, and every figure it reports is the one recomputed there.
inline void expect_valid(const PartitionGraph& g, const std::vector<int32_t>& element,
                         const std::vector<std::vector<int>>* distance, const Resources& res, const Schedule& s) {
  vexa_test::CheckedFigures f;
  ASSERT_EQ(validate(g, element, distance, res, s, &f), "");
  EXPECT_EQ(s.makespan, f.makespan);
  EXPECT_EQ(s.critical_path_bound, f.critical_path);
  EXPECT_EQ(s.pool_bound, f.pool_bound);
  EXPECT_EQ(std::vector<long long>(s.held.begin(), s.held.end()), f.held);
  EXPECT_EQ(s.in_flight.values, f.in_flight);
  EXPECT_GE(s.makespan, s.pool_bound);
  EXPECT_GE(s.pool_bound, s.critical_path_bound);
}

/// The streamed schedule passes the validator, and its figures are the ones recomputed there (the
/// pressure only without a channel capacity, where the validator knows when values cross).
inline void expect_valid_stream(const PartitionGraph& g, const std::vector<int32_t>& element,
                                const std::vector<std::vector<int>>* distance, const Resources& res,
                                const Schedule& s) {
  ASSERT_TRUE(s.streamed);
  vexa_test::CheckedFigures f;
  ASSERT_EQ(vexa_test::check_stream(checked_graph(g), checked_machine(g, element, distance, res), slots_of(s),
                                    s.streaming.period, &f),
            "");
  EXPECT_EQ(s.streaming.period_bound, f.period_bound);
  EXPECT_EQ(s.streaming.latency, f.latency);
  EXPECT_EQ(s.makespan, f.latency);  // the cycles are transform 0's in the stream
  EXPECT_GE(s.streaming.period, s.streaming.period_bound);
  if (res.channel_capacity == 0) {
    EXPECT_EQ(std::vector<long long>(s.streaming.held.begin(), s.streaming.held.end()), f.held);
    EXPECT_EQ(s.streaming.in_flight.values, f.in_flight);
  }
}

}  // namespace schedule_test

#endif  // VEXA_SCHEDULE_SCHEDULE_TEST_UTIL_H_
