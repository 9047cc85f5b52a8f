#include "schedule/scheduler.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "components/device_kind.h"
#include "driver/vexa_gl.h"
#include "components/evaluate.h"
#include "formulation/build_formulation.h"
#include "pipeline/run_pipeline.h"
#include "partition/graph_adapter.h"
#include "tests/schedule_validator.h"

namespace {

// The cleaned graph of `formula`, as the pipeline makes it, in the vertex order of NAME.gph.
PartitionGraph cleaned_graph(const std::string& formula) {
  return partition_graph_of(build_cleaned_graph(formula), {});
}

std::string builder_formula(const char* type, int size) {
  return build_formulation(type, size);
}

Resources resources_from(const std::string& text) {
  Resources r;
  ResourceError error;
  EXPECT_TRUE(parse_resources(text, "test.res", &r, &error)) << error.message;
  return r;
}

// Element assignments of a graph for the test table.
enum class Placement { kOneElement, kLevelBlocks4, kLevelCyclic3 };

std::vector<int32_t> place(const PartitionGraph& g, Placement how) {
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

// What the independent validator says of `s`, with the bounds it recomputes.
std::string validate(const PartitionGraph& g, const std::vector<int32_t>& element,
                     const std::vector<std::vector<int>>* distance, const Resources& res, const Schedule& s,
                     vexa_test::CheckedBounds* bounds) {
  vexa_test::CheckedGraph cg;
  cg.root = g.root;
  cg.kind.assign(g.kind.begin(), g.kind.end());
  cg.size.assign(g.size.begin(), g.size.end());
  cg.children.resize(static_cast<size_t>(g.vertex_count));
  for (size_t v = 0; v < cg.children.size(); ++v) {
    for (int64_t k = g.child_begin[v]; k < g.child_begin[v + 1]; ++k) cg.children[v].push_back(g.child[static_cast<size_t>(k)]);
  }
  vexa_test::CheckedMachine m;
  m.element.assign(element.begin(), element.end());
  if (m.element.empty()) m.element.assign(cg.kind.size(), 0);
  m.units = [&](int e, int kind, int size) {
    const UnitSpec* u = find_units(res, e, kind, size);
    return u == nullptr ? vexa_test::CheckedUnits{} : vexa_test::CheckedUnits{u->count, u->latency, u->pipelined};
  };
  m.transfer = [&](int a, int b) {
    return static_cast<long long>(res.transfer_latency) * (distance == nullptr ? 1 : (*distance)[a][b]);
  };
  std::vector<vexa_test::CheckedSlot> slots;
  for (size_t v = 0; v < s.start.size(); ++v) slots.push_back({s.element[v], s.unit[v], s.start[v], s.finish[v]});
  return vexa_test::check_schedule(cg, m, slots, bounds);
}

// The schedule passes the validator, and its makespan and bounds are the ones recomputed there.
void expect_valid(const PartitionGraph& g, const std::vector<int32_t>& element,
                  const std::vector<std::vector<int>>* distance, const Resources& res, const Schedule& s) {
  vexa_test::CheckedBounds bounds;
  ASSERT_EQ(validate(g, element, distance, res, s, &bounds), "");
  EXPECT_EQ(s.makespan, bounds.makespan);
  EXPECT_EQ(s.critical_path_bound, bounds.critical_path);
  EXPECT_EQ(s.work_bound, bounds.work);
  EXPECT_GE(s.makespan, s.critical_path_bound);
  EXPECT_GE(s.makespan, s.work_bound);
}

const char kOneEach[] =
    "DFT 2 1 2\nDFT 4 1 3\nT 1 3\nU 1 1\nUT 1 1\nINPUT 1 1\nOUTPUT 1 1\ntransfer 2\n";
const char kBlockingMixed[] =
    "# slow blocking arithmetic, several terminals\n"
    "DFT 2 2 5 blocking\nDFT 4 1 7 blocking\nT 1 4 blocking\nU 2 2\nUT 1 3 blocking\n"
    "INPUT 4 1\nOUTPUT 3 2\ntransfer 5\n";
const char kWideWithOverride[] =
    "DFT 2 8 2\nDFT 4 2 3\nT 4 3\nU 1 1\nUT 1 1\nINPUT 2 1\nOUTPUT 2 1\n"
    "DFT 2 1 6 blocking on 1-2\nT 1 9 blocking on 0\ntransfer 1\n";

struct Case {
  const char* name;
  std::string formula;
};

std::vector<Case> formulas() {
  return {
      {"single DFT", "DFT_{2}"},
      {"CT 8", builder_formula("CT", 8)},
      {"CT 64", builder_formula("CT", 64)},
      {"GS 32", builder_formula("GS", 32)},
      {"S 64", builder_formula("S", 64)},
      {"TS 32", builder_formula("TS", 32)},
      {"P 64", builder_formula("P", 64)},
      {"twiddle and DFT 4", "T_{4,2} \\times DFT_{4}"},
      {"fan-out and fan-in", "(UT_{2} \\osum UT_{2}) \\times (DFT_{2} \\otimes I_{2}) \\times (U_{2} \\osum U_{2})"},
      {"direct sum", "DFT_{2} \\osum DFT_{4}"},
  };
}

TEST(Scheduler, EveryScheduleOfTheTablePassesTheValidator) {
  const std::vector<std::vector<int>> distance = {{0, 1, 2, 3}, {1, 0, 1, 2}, {2, 1, 0, 1}, {3, 2, 1, 0}};
  for (const Case& c : formulas()) {
    PartitionGraph g = cleaned_graph(c.formula);
    for (const char* text : {kOneEach, kBlockingMixed, kWideWithOverride}) {
      Resources res = resources_from(text);
      for (Placement how : {Placement::kOneElement, Placement::kLevelBlocks4, Placement::kLevelCyclic3}) {
        std::vector<int32_t> element = place(g, how);
        for (bool with_distance : {false, true}) {
          for (bool pre : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + " / " + text + " / placement " +
                         std::to_string(static_cast<int>(how)) + (with_distance ? " / distances" : "") +
                         (pre ? " / pre" : ""));
            Schedule s;
            ResourceError error;
            ASSERT_TRUE(schedule_graph(g, element, with_distance ? &distance : nullptr, res, {pre}, &s, &error))
                << error.message;
            expect_valid(g, element, with_distance ? &distance : nullptr, res, s);
            if (pre) {
              EXPECT_LE(s.makespan, s.longest_path_makespan);
              EXPECT_EQ(s.makespan, std::min(s.longest_path_makespan, s.pre_scheduled_makespan));
            } else {
              EXPECT_EQ(s.pre_scheduled_makespan, -1);
            }
          }
        }
      }
    }
  }
}

TEST(Scheduler, HandWorkedChainAndUnitContention) {
  // DFT_{2}: two inputs feed one DFT that feeds two outputs. One input unit serialises the inputs.
  PartitionGraph g = cleaned_graph("DFT_{2}");
  Resources res = resources_from("DFT 2 1 4\nINPUT 1 1\nOUTPUT 1 2 blocking\n");
  Schedule s;
  ResourceError error;
  ASSERT_TRUE(schedule_graph(g, {}, nullptr, res, {}, &s, &error));
  // Vertex order: DFT, INPUT, INPUT, OUTPUT, OUTPUT, root.
  EXPECT_EQ(s.start, (std::vector<int64_t>{2, 0, 1, 6, 8, -1}));
  EXPECT_EQ(s.finish, (std::vector<int64_t>{6, 1, 2, 8, 10, -1}));
  EXPECT_EQ(s.makespan, 10);
  EXPECT_EQ(s.critical_path_bound, 7);  // INPUT 1 + DFT 4 + OUTPUT 2
  EXPECT_EQ(s.work_bound, 4);           // two blocking outputs of 2 cycles on one unit
  ASSERT_EQ(s.utilisation.size(), 1u);
  EXPECT_DOUBLE_EQ(s.utilisation[0], (2.0 + 1.0 + 4.0) / (3.0 * 10.0));
}

TEST(Scheduler, HugeUnitCountsAndLatenciesStayExact) {
  // A billion units are not made one by one, and cycle counts past 32 bits stay exact.
  PartitionGraph g = cleaned_graph("DFT_{2}");
  Resources res = resources_from(
      "DFT 2 1000000000 1000000000\nINPUT 1000000000 1000000000\nOUTPUT 1000000000 1000000000 blocking\n");
  Schedule s;
  ResourceError error;
  ASSERT_TRUE(schedule_graph(g, {}, nullptr, res, {true}, &s, &error));
  EXPECT_EQ(s.makespan, 3000000000LL);
  EXPECT_EQ(s.critical_path_bound, 3000000000LL);
  EXPECT_EQ(s.start, (std::vector<int64_t>{1000000000LL, 0, 0, 2000000000LL, 2000000000LL, -1}));
  EXPECT_EQ(s.unit, (std::vector<int32_t>{0, 0, 1, 0, 1, -1}));
  expect_valid(g, {}, nullptr, res, s);
}

TEST(Scheduler, TransferAcrossElementsDelaysTheConsumer) {
  PartitionGraph g = cleaned_graph("DFT_{2}");
  Resources res = resources_from("DFT 2 1 1\nINPUT 2 1\nOUTPUT 2 1\ntransfer 3\n");
  // The DFT on element 1, terminals on element 0; distances double the cost.
  std::vector<int32_t> element = {1, 0, 0, 0, 0, 0};
  std::vector<std::vector<int>> distance = {{0, 2}, {2, 0}};
  Schedule s;
  ResourceError error;
  ASSERT_TRUE(schedule_graph(g, element, &distance, res, {}, &s, &error));
  EXPECT_EQ(s.start[0], 1 + 6);
  EXPECT_EQ(s.start[3], 8 + 6);
  EXPECT_EQ(s.makespan, 15);
  EXPECT_EQ(s.critical_path_bound, 15);
  EXPECT_EQ(s.element_count, 2);
}

TEST(Scheduler, PreSchedulingShortensThePeaseSchedule) {
  // On one element with one unit of each kind, the longest-path priorities leave the DFT unit idle
  // while twiddles queue; the reversed pre-schedule orders the work so that it keeps busy.
  PartitionGraph g = cleaned_graph(builder_formula("P", 256));
  Resources res = resources_from("DFT 2 1 2\nT 1 3\nINPUT 1 1\nOUTPUT 1 1\n");
  Schedule plain, pre;
  ResourceError error;
  ASSERT_TRUE(schedule_graph(g, {}, nullptr, res, {false}, &plain, &error));
  ASSERT_TRUE(schedule_graph(g, {}, nullptr, res, {true}, &pre, &error));
  EXPECT_LT(pre.makespan, plain.makespan);
}

TEST(Scheduler, RefusesWhatItCannotSchedule) {
  PartitionGraph g = cleaned_graph("T_{4,2} \\times DFT_{4}");
  struct Refusal {
    const char* resources;
    std::vector<int32_t> element;
    const std::vector<std::vector<int>>* distance;
    const char* message;
  };
  const std::vector<std::vector<int>> one_element = {{0}};
  const std::vector<std::vector<int>> negative_distance = {{0, -1}, {-1, 0}};
  std::vector<int32_t> negative(static_cast<size_t>(g.vertex_count), 0), huge = negative, short_list(2, 0);
  negative[1] = -1;
  huge[2] = 1 << 24;
  std::vector<int32_t> split(static_cast<size_t>(g.vertex_count), 0);
  for (size_t v = 0; v < split.size(); ++v) {
    if (g.kind[v] == DEV_OUTPUT) split[v] = 1;  // the outputs on an element of their own
  }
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
    Schedule s;
    ResourceError error;
    EXPECT_FALSE(schedule_graph(g, r.element, r.distance, res, {}, &s, &error));
    EXPECT_EQ(error.message, r.message);
    EXPECT_FALSE(error.detail.empty());
  }
}

TEST(Scheduler, ValidatorCatchesBrokenSchedules) {
  // DFT_{2} with the DFT on element 1: vertex order DFT, INPUT, INPUT, OUTPUT, OUTPUT, root.
  PartitionGraph g = cleaned_graph("DFT_{2}");
  Resources res = resources_from("DFT 2 1 2\nINPUT 1 1\nOUTPUT 2 3 blocking\ntransfer 4\n");
  std::vector<int32_t> element = {1, 0, 0, 0, 0, 0};
  Schedule good;
  ResourceError error;
  ASSERT_TRUE(schedule_graph(g, element, nullptr, res, {}, &good, &error));
  expect_valid(g, element, nullptr, res, good);
  struct Break {
    const char* what;
    std::function<void(Schedule&)> change;
  };
  const Break breaks[] = {
      {"operand not there yet", [](Schedule& s) { s.start[0] -= 1, s.finish[0] -= 1; }},
      {"transfer skipped", [&](Schedule& s) { s.start[3] = s.finish[0], s.finish[3] = s.start[3] + 3; }},
      {"two inputs on one pipelined unit in one cycle", [](Schedule& s) { s.start[2] = s.start[1], s.finish[2] = s.finish[1]; }},
      {"blocking unit reused while busy", [](Schedule& s) { s.unit[4] = s.unit[3], s.start[4] = s.start[3] + 1, s.finish[4] = s.start[4] + 3; }},
      {"unit that does not exist", [](Schedule& s) { s.unit[1] = 1; }},
      {"finish not start plus latency", [](Schedule& s) { s.finish[0] += 1; }},
      {"wrong element", [](Schedule& s) { s.element[0] = 0; }},
      {"root scheduled", [](Schedule& s) { s.start[5] = 0; }},
  };
  for (const Break& b : breaks) {
    SCOPED_TRACE(b.what);
    Schedule broken = good;
    b.change(broken);
    vexa_test::CheckedBounds bounds;
    EXPECT_NE(validate(g, element, nullptr, res, broken, &bounds), "");
  }
}

TEST(Scheduler, RefusesACycle) {
  // Two operations feeding each other, and a root.
  PartitionGraph g;
  g.vertex_count = 3;
  g.root = 2;
  g.kind = {DEV_T, DEV_T, DEV_ROOT};
  g.size = {0, 0, 0};
  g.stage = {1, 2, 0};
  g.level = {0, 0, 0};
  g.weight = {1, 1, 0};
  g.child_begin = {0, 1, 2, 3};
  g.child = {1, 0, 0};
  Resources res = resources_from("T 1 1\n");
  Schedule s;
  ResourceError error;
  EXPECT_FALSE(schedule_graph(g, {}, nullptr, res, {}, &s, &error));
  EXPECT_EQ(error.message, "ERROR: The graph has a cycle and cannot be scheduled. Aborting.\n");
}

}  // namespace
