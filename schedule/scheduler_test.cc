#include "schedule/scheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "components/device_kind.h"
#include "formulation/build_formulation.h"
#include "schedule/schedule_test_util.h"
#include "tests/schedule_optimum.h"

namespace {

using schedule_test::builder_graph;
using schedule_test::cleaned_graph;
using schedule_test::expect_valid;
using schedule_test::place;
using schedule_test::Placement;
using schedule_test::resources_from;

const char kOneEach[] =
    "DFT 2 1 2\nDFT 4 1 3\nT 1 3\nU 1 1\nUT 1 1\nINPUT 1 1\nOUTPUT 1 1\ntransfer 2\n";
const char kBlockingMixed[] =
    "# slow blocking arithmetic, several terminals\n"
    "DFT 2 2 5 blocking\nDFT 4 1 7 blocking\nT 1 4 blocking\nU 2 2\nUT 1 3 blocking\n"
    "INPUT 4 1\nOUTPUT 3 2\ntransfer 5\n";
const char kWideWithOverride[] =
    "DFT 2 8 2\nDFT 4 2 3\nT 4 3\nU 1 1\nUT 1 1\nINPUT 2 1\nOUTPUT 2 1\n"
    "DFT 2 1 6 blocking on 1-2\nT 1 9 blocking on 0\ntransfer 1\n";
// A single output unit behind fast arithmetic: the outputs are the bottleneck.
const char kOutputBottleneck[] = "DFT 2 4 2\nDFT 4 2 3\nT 2 3\nU 1 1\nUT 1 1\nINPUT 4 1\nOUTPUT 1 1\ntransfer 2\n";
// Inputs streaming in at two values every three cycles, and narrow channels.
const char kRateAndCapacity[] =
    "DFT 2 2 2\nDFT 4 1 3\nT 1 3\nU 1 1\nUT 1 1\nINPUT 2 1\nOUTPUT 2 1\ntransfer 3\n"
    "input rate 2/3\nchannel capacity 1\n";

struct Case {
  const char* name;
  std::string formula;
};

std::vector<Case> formulas() {
  return {
      {"single DFT", "DFT_{2}"},
      {"CT 8", build_formulation("CT", 8)},
      {"CT 64", build_formulation("CT", 64)},
      {"GS 32", build_formulation("GS", 32)},
      {"S 64", build_formulation("S", 64)},
      {"TS 32", build_formulation("TS", 32)},
      {"P 64", build_formulation("P", 64)},
      {"twiddle and DFT 4", "T_{4,2} \\times DFT_{4}"},
      {"fan-out and fan-in", "(UT_{2} \\osum UT_{2}) \\times (DFT_{2} \\otimes I_{2}) \\times (U_{2} \\osum U_{2})"},
      {"direct sum", "DFT_{2} \\osum DFT_{4}"},
  };
}

TEST(Scheduler, EveryScheduleOfTheTablePassesTheValidator) {
  const std::vector<std::vector<int>> distance = {{0, 1, 2, 3}, {1, 0, 1, 2}, {2, 1, 0, 1}, {3, 2, 1, 0}};
  for (const Case& c : formulas()) {
    PartitionGraph g = cleaned_graph(c.formula);
    for (const char* text : {kOneEach, kBlockingMixed, kWideWithOverride, kOutputBottleneck, kRateAndCapacity}) {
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
            ASSERT_TRUE(schedule_graph(g, element, with_distance ? &distance : nullptr, res, {pre, false}, &s, &error))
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
  EXPECT_EQ(s.start[0], 2);
  EXPECT_EQ(std::min(s.start[1], s.start[2]), 0);
  EXPECT_EQ(std::max(s.start[1], s.start[2]), 1);
  EXPECT_EQ(std::min(s.start[3], s.start[4]), 6);
  EXPECT_EQ(std::max(s.start[3], s.start[4]), 8);
  EXPECT_EQ(s.makespan, 10);
  EXPECT_EQ(s.critical_path_bound, 7);  // INPUT 1 + DFT 4 + OUTPUT 2
  // Pool bound of the outputs: the first can start at 2 + 4 = 6, and the two take 2 cycles each.
  EXPECT_EQ(s.pool_bound, 10);
  ASSERT_EQ(s.utilisation.size(), 1u);
  EXPECT_DOUBLE_EQ(s.utilisation[0], (2.0 + 1.0 + 4.0) / (3.0 * 10.0));
  // The first input's value waits a cycle for the second; the second output's operand waits two
  // cycles for the output unit: never two values at once.
  EXPECT_EQ(s.held, (std::vector<int64_t>{1}));
  EXPECT_EQ(s.in_flight.values, 0);
}

TEST(Scheduler, HugeUnitCountsAndLatenciesStayExact) {
  // A billion units are not made one by one, and cycle counts past 32 bits stay exact.
  PartitionGraph g = cleaned_graph("DFT_{2}");
  Resources res = resources_from(
      "DFT 2 1000000000 1000000000\nINPUT 1000000000 1000000000\nOUTPUT 1000000000 1000000000 blocking\n");
  Schedule s;
  ResourceError error;
  ASSERT_TRUE(schedule_graph(g, {}, nullptr, res, {true, false}, &s, &error));
  EXPECT_EQ(s.makespan, 3000000000LL);
  EXPECT_EQ(s.critical_path_bound, 3000000000LL);
  EXPECT_EQ(s.start, (std::vector<int64_t>{1000000000LL, 0, 0, 2000000000LL, 2000000000LL, -1}));
  expect_valid(g, {}, nullptr, res, s);
}

// Graphs of every stage on alternate elements far apart, so that every edge but the first and last
// crosses: figures near 2^63 are exact, and past it the schedule is refused.
TEST(Scheduler, CycleFiguresNearTheLimitAreExactAndPastItRefused) {
  PartitionGraph g = builder_graph("CT", 16);  // input, four stages, output: five edges per chain
  std::vector<int32_t> element(static_cast<size_t>(g.vertex_count), 0);
  for (size_t v = 0; v < element.size(); ++v) element[v] = g.stage[v] % 2;
  Resources res = resources_from("DFT 2 16 1000000000\nINPUT 16 1000000000\nOUTPUT 16 1000000000\n"
                                 "transfer 1000000000\n");
  // Stages 0..5 on elements 0,1,0,1,0,1: all five edges of a chain cross.
  for (int cost : {1000000000, 1844674406, 1844674407, 2147483647}) {
    SCOPED_TRACE(cost);
    std::vector<std::vector<int>> distance = {{0, cost}, {cost, 0}};
    __int128 exact = static_cast<__int128>(6) * 1000000000 + static_cast<__int128>(5) * cost * 1000000000;
    bool fits = exact < std::numeric_limits<int64_t>::max();
    long long chain_cycles = fits ? static_cast<long long>(exact) : -1;
    Schedule s;
    ResourceError error;
    bool ok = schedule_graph(g, element, &distance, res, {}, &s, &error);
    EXPECT_EQ(ok, fits) << error.message;
    if (ok) {
      EXPECT_EQ(s.critical_path_bound, chain_cycles);
      EXPECT_EQ(s.makespan, chain_cycles);
      expect_valid(g, element, &distance, res, s);
    } else {
      EXPECT_EQ(error.message,
                "ERROR: test.res: the schedule needs more than 9223372036854775806 cycles, more than a schedule file "
                "holds. Aborting.\n");
    }
  }
}

// A chain of 1024 elements, element i joined to i + 1 at cost 1,000,000, transfers of 10^9 cycles per
// unit of cost, and a 16384-point Cooley-Tukey graph dealt out at random: the figures pass 2^63.
TEST(Scheduler, AChipOfHugeDistancesIsRefusedNotWrapped) {
  PartitionGraph g = builder_graph("CT", 16384);
  std::vector<std::vector<int>> distance(1024, std::vector<int>(1024));
  for (int a = 0; a < 1024; ++a) {
    for (int b = 0; b < 1024; ++b) distance[static_cast<size_t>(a)][static_cast<size_t>(b)] = std::abs(a - b) * 1000000;
  }
  std::mt19937 random(7);
  std::vector<int32_t> element(static_cast<size_t>(g.vertex_count));
  for (int32_t& e : element) e = static_cast<int32_t>(random() % 1024);
  Resources res = resources_from("DFT 2 1 2\nINPUT 1 1\nOUTPUT 1 1\ntransfer 1000000000\n");
  Schedule s;
  ResourceError error;
  EXPECT_FALSE(schedule_graph(g, element, &distance, res, {}, &s, &error));
  EXPECT_EQ(error.message.rfind("ERROR: test.res: the schedule needs more than 9223372036854775806 cycles", 0), 0u)
      << error.message;
  ScheduleSummary summary;
  EXPECT_FALSE(summarize_schedule(g, element, &distance, res, &summary, &error));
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
  EXPECT_EQ(s.in_flight.values, 2);  // both inputs travel at once, then both results
  expect_valid(g, element, &distance, res, s);
}

TEST(Scheduler, ChannelCapacityLetsValuesCrossOneAfterAnother) {
  // Four inputs on element 0 feed two DFTs on element 1: one value per cycle may start across.
  PartitionGraph g = cleaned_graph("DFT_{2} \\osum DFT_{2}");
  std::vector<int32_t> element(static_cast<size_t>(g.vertex_count), 0);
  for (size_t v = 0; v < element.size(); ++v) element[v] = g.kind[v] == DEV_DFT ? 1 : 0;
  for (int capacity : {0, 1, 2}) {
    SCOPED_TRACE(capacity);
    std::string text = "DFT 2 2 1\nINPUT 4 1\nOUTPUT 4 1\ntransfer 5\n";
    if (capacity > 0) text += "channel capacity " + std::to_string(capacity) + "\n";
    Resources res = resources_from(text);
    Schedule s;
    ResourceError error;
    ASSERT_TRUE(schedule_graph(g, element, nullptr, res, {}, &s, &error));
    expect_valid(g, element, nullptr, res, s);
    // Four values are ready at cycle 1; they leave all at once, or one or two a cycle, so that the
    // second DFT waits for its operands.
    long long last_dft = 0;
    for (size_t v = 0; v < element.size(); ++v) {
      if (g.kind[v] == DEV_DFT) last_dft = std::max<long long>(last_dft, s.start[v]);
    }
    EXPECT_EQ(last_dft, capacity == 0 ? 6 : capacity == 1 ? 9 : 7);
  }
}

TEST(Scheduler, InputRateHoldsInputsBackAndCountsThoseWaiting) {
  PartitionGraph g = builder_graph("CT", 8);
  // Eight inputs, three per two cycles, one input unit taking one a cycle: the inputs arrive at
  // cycles 0, 0, 1, 2, 2, 3, 4, 4 and wait for the unit.
  Resources res = resources_from("DFT 2 4 1\nINPUT 1 1\nOUTPUT 8 1\ninput rate 3/2\n");
  Schedule s;
  ResourceError error;
  ASSERT_TRUE(schedule_graph(g, {}, nullptr, res, {}, &s, &error));
  expect_valid(g, {}, nullptr, res, s);
  long long last_input = 0;
  for (size_t v = 0; v < s.start.size(); ++v) {
    if (g.kind[v] == DEV_INPUT) last_input = std::max<long long>(last_input, s.start[v]);
  }
  EXPECT_EQ(last_input, 7);
}

TEST(Scheduler, PreSchedulingShortensThePeaseSchedule) {
  // The plain longest-path order of the extra passes is among what -pre tries; it must never win
  // against a longer kept schedule, and the kept one is never longer than without -pre.
  for (const char* type : {"CT", "S", "P"}) {
    PartitionGraph g = builder_graph(type, 256);
    Resources res = resources_from("DFT 2 1 2\nT 1 3\nINPUT 1 1\nOUTPUT 1 1\n");
    Schedule plain, pre;
    ResourceError error;
    ASSERT_TRUE(schedule_graph(g, {}, nullptr, res, {false, false}, &plain, &error));
    ASSERT_TRUE(schedule_graph(g, {}, nullptr, res, {true, false}, &pre, &error));
    EXPECT_LE(pre.makespan, plain.makespan) << type;
    EXPECT_EQ(pre.longest_path_makespan, plain.makespan) << type;
  }
}

// The same transform numbered three ways (Cooley-Tukey, Stockham and Pease graphs are isomorphic, kinds
// kept) gets schedules within 1 % of each other under the same units.
TEST(Scheduler, IsomorphicGraphsGetMakespansWithinOnePercent) {
  for (const char* text : {kOneEach, kOutputBottleneck, kBlockingMixed, "DFT 2 4 2\nINPUT 4 1\nOUTPUT 1 1\n"}) {
    for (bool pre : {false, true}) {
      int64_t shortest = -1, longest = -1;
      for (const char* type : {"CT", "S", "P", "GS", "TS"}) {
        PartitionGraph g = builder_graph(type, 256);
        Resources res = resources_from(text);
        Schedule s;
        ResourceError error;
        ASSERT_TRUE(schedule_graph(g, {}, nullptr, res, {pre, false}, &s, &error));
        shortest = shortest < 0 ? s.makespan : std::min(shortest, s.makespan);
        longest = std::max(longest, s.makespan);
      }
      EXPECT_LE(static_cast<double>(longest), 1.01 * static_cast<double>(shortest)) << text << (pre ? " -pre" : "");
    }
  }
}

// Small graphs (at most 40 operations) against the shortest schedule a search finds: with -pre the
// scheduler finds it in at least 98 % of the cases and is never more than 5 % above it; without, it
// finds it as often, and a list schedule that never leaves a unit idle while work waits can be one
// cycle in nine above it.
TEST(Scheduler, MatchesTheShortestScheduleOfSmallGraphs) {
  const std::vector<std::string> small = {
      "DFT_{2}", build_formulation("CT", 4), build_formulation("CT", 8), build_formulation("GS", 8),
      build_formulation("S", 8), build_formulation("TS", 8), build_formulation("P", 8), "T_{4,2} \\times DFT_{4}",
      "(UT_{2} \\osum UT_{2}) \\times (DFT_{2} \\otimes I_{2}) \\times (U_{2} \\osum U_{2})",
      "DFT_{2} \\osum DFT_{4}", "(DFT_{2} \\otimes I_{2}) \\times T_{4,2} \\times (I_{2} \\otimes DFT_{2})",
      "DFT_{4} \\times (DFT_{2} \\osum DFT_{2})"};
  const std::vector<std::string> units = {
      "DFT 2 1 2\nDFT 4 1 3\nT 1 3\nU 1 1\nUT 1 1\nINPUT 1 1\nOUTPUT 1 1\ntransfer 2\n",
      "DFT 2 2 3\nDFT 4 1 4\nT 1 4 blocking\nU 1 1\nUT 1 2\nINPUT 2 1\nOUTPUT 1 1\ntransfer 1\n",
      "DFT 2 1 3 blocking\nDFT 4 1 5 blocking\nT 2 2\nU 2 1\nUT 1 1\nINPUT 4 1\nOUTPUT 2 2 blocking\ntransfer 3\n",
      "DFT 2 4 2\nDFT 4 2 3\nT 2 3\nU 1 1\nUT 1 1\nINPUT 4 1\nOUTPUT 1 1\ntransfer 2\n",
      "DFT 2 1 1\nDFT 4 1 1\nT 1 1\nU 1 1\nUT 1 1\nINPUT 1 2\nOUTPUT 1 2\ntransfer 4\n",
  };
  int cases = 0, proven = 0, matched = 0, matched_pre = 0;
  double worst = 1.0, worst_pre = 1.0;
  for (const std::string& formula : small) {
    PartitionGraph g = cleaned_graph(formula);
    ASSERT_LE(g.vertex_count - 1, 40) << formula;
    for (const std::string& text : units) {
      Resources res = resources_from(text);
      for (Placement how : {Placement::kOneElement, Placement::kLevelBlocks4, Placement::kLevelCyclic3}) {
        std::vector<int32_t> element = place(g, how);
        Schedule plain, pre;
        ResourceError error;
        ASSERT_TRUE(schedule_graph(g, element, nullptr, res, {false, false}, &plain, &error)) << error.message;
        ASSERT_TRUE(schedule_graph(g, element, nullptr, res, {true, false}, &pre, &error)) << error.message;
        vexa_test::Optimum best = vexa_test::shortest_schedule(
            schedule_test::checked_graph(g), schedule_test::checked_machine(g, element, nullptr, res), pre.makespan,
            2000000);
        ++cases;
        if (!best.proven) continue;
        ++proven;
        matched += plain.makespan == best.makespan ? 1 : 0;
        matched_pre += pre.makespan == best.makespan ? 1 : 0;
        double over = static_cast<double>(plain.makespan) / static_cast<double>(best.makespan);
        double over_pre = static_cast<double>(pre.makespan) / static_cast<double>(best.makespan);
        worst = std::max(worst, over);
        worst_pre = std::max(worst_pre, over_pre);
        EXPECT_LE(over, 1.12) << formula << " / " << text << " / placement " << static_cast<int>(how);
        EXPECT_LE(over_pre, 1.05) << formula << " / " << text << " / placement " << static_cast<int>(how);
      }
    }
  }
  std::printf("shortest schedules: %d cases, %d proven; matched %d without -pre (worst %.3f), %d with (worst %.3f)\n",
              cases, proven, matched, worst, matched_pre, worst_pre);
  EXPECT_GE(proven, cases * 9 / 10);
  EXPECT_GE(matched, proven * 98 / 100);
  EXPECT_GE(matched_pre, proven * 98 / 100);
}

TEST(Scheduler, SummaryIsTheScheduleOnAnyThread) {
  PartitionGraph g = builder_graph("P", 64);
  Resources res = resources_from(kWideWithOverride);
  std::vector<int32_t> element = place(g, Placement::kLevelCyclic3);
  Schedule s;
  ResourceError error;
  ASSERT_TRUE(schedule_graph(g, element, nullptr, res, {}, &s, &error));
  // Several schedules at once on one graph and one resource list agree with the one made alone.
  std::vector<ScheduleSummary> summaries(4);
  std::vector<std::thread> threads;
  for (ScheduleSummary& summary : summaries) {
    threads.emplace_back([&] {
      ResourceError e;
      summarize_schedule(g, element, nullptr, res, &summary, &e);
    });
  }
  for (std::thread& t : threads) t.join();
  for (const ScheduleSummary& summary : summaries) {
    EXPECT_EQ(summary.makespan, s.makespan);
    EXPECT_EQ(summary.held, s.held);
  }
}

TEST(Scheduler, ValidatorCatchesBrokenSchedules) {
  // DFT_{2} with the DFT on element 1: vertex order DFT, INPUT, INPUT, OUTPUT, OUTPUT, root.
  PartitionGraph g = cleaned_graph("DFT_{2}");
  Resources res = resources_from("DFT 2 1 2\nINPUT 1 1\nOUTPUT 2 3 blocking\ntransfer 4\ninput rate 1/2\n");
  std::vector<int32_t> element = {1, 0, 0, 0, 0, 0};
  Schedule good;
  ResourceError error;
  ASSERT_TRUE(schedule_graph(g, element, nullptr, res, {}, &good, &error));
  expect_valid(g, element, nullptr, res, good);
  int first_input = good.start[1] < good.start[2] ? 1 : 2, second_input = 3 - first_input;
  struct Break {
    const char* what;
    std::function<void(Schedule&)> change;
  };
  const Break breaks[] = {
      {"operand not there yet", [](Schedule& s) { s.start[0] -= 1, s.finish[0] -= 1; }},
      {"transfer skipped", [&](Schedule& s) { s.start[3] = s.finish[0], s.finish[3] = s.start[3] + 3; }},
      {"input before it arrives", [&](Schedule& s) { s.start[second_input] = 1, s.finish[second_input] = 2; }},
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
    vexa_test::CheckedFigures f;
    EXPECT_NE(schedule_test::validate(g, element, nullptr, res, broken, &f), "");
  }
  // Two inputs on one pipelined unit in one cycle.
  Resources two = resources_from("DFT 2 1 2\nINPUT 1 1\nOUTPUT 2 3 blocking\ntransfer 4\n");
  Schedule together;
  ASSERT_TRUE(schedule_graph(g, element, nullptr, two, {}, &together, &error));
  together.start[2] = together.start[1], together.finish[2] = together.finish[1];
  vexa_test::CheckedFigures f;
  EXPECT_NE(schedule_test::validate(g, element, nullptr, two, together, &f), "");
}

}  // namespace
