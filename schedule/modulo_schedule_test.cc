/*
 * Runs schedule_graph with streaming switched on, over generated graphs and one built by hand, and
 * checks the modulo schedules that come back. Three of the tests go through one helper that
 * expects scheduling to succeed. They then give the result to expect_valid_stream or compare its
 * period with the bound reported beside it. The last test expects a refusal, then schedules the
 * same graph without streaming to show that the output order alone was the obstacle.
 */
#include "schedule/modulo_schedule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/device_kind.h"
#include "formulation/build_formulation.h"
#include "schedule/schedule_test_util.h"

namespace {

using schedule_test::builder_graph;
using schedule_test::cleaned_graph;
using schedule_test::expect_valid_stream;
using schedule_test::place;
using schedule_test::Placement;
using schedule_test::resources_from;

Schedule streamed(const PartitionGraph& g, const std::vector<int32_t>& element,
                  const std::vector<std::vector<int>>* distance, const Resources& res) {
  // A failed expectation does not stop the test, so after a refusal the caller goes on with
  // whatever schedule_graph left here.
  Schedule s;
  ResourceError error;
  EXPECT_TRUE(schedule_graph(g, element, distance, res, {false, true}, &s, &error)) << error.message;
  return s;
}

TEST(ModuloSchedule, EveryStreamOfTheTablePassesTheValidator) {
  // The tables vary what shapes a period: pipelined units, blocking units whose slots are several
  // cycles long, inputs arriving at a given rate, and a fractional rate together with channels
  // that take one value per cycle.
  const char* units[] = {
      "DFT 2 1 2\nDFT 4 1 3\nT 1 3\nU 1 1\nUT 1 1\nINPUT 1 1\nOUTPUT 1 1\ntransfer 2\n",
      "DFT 2 2 3 blocking\nDFT 4 1 5 blocking\nT 1 2 blocking\nU 2 1\nUT 1 2\nINPUT 2 1\nOUTPUT 2 2\ntransfer 3\n",
      "DFT 2 4 2\nDFT 4 2 3\nT 2 3\nU 1 1\nUT 1 1\nINPUT 4 1\nOUTPUT 1 1\ntransfer 1\ninput rate 1\n",
      "DFT 2 2 2\nDFT 4 1 3\nT 2 3\nU 1 1\nUT 1 1\nINPUT 2 1\nOUTPUT 2 1\ntransfer 2\n"
      "input rate 3/4\nchannel capacity 1\n",
  };
  // The distance between elements a and b is |a - b|. The matrix covers elements 0 to 3, and a
  // placement that used a higher number would be refused.
  const std::vector<std::vector<int>> distance = {{0, 1, 2, 3}, {1, 0, 1, 2}, {2, 1, 0, 1}, {3, 2, 1, 0}};
  for (const std::string& formula :
       std::vector<std::string>{"DFT_{2}", build_formulation("CT", 16), build_formulation("P", 16),
                                build_formulation("GS", 8), "T_{4,2} \\times DFT_{4}",
                                "(UT_{2} \\osum UT_{2}) \\times (DFT_{2} \\otimes I_{2}) \\times (U_{2} \\osum U_{2})"}) {
    PartitionGraph g = cleaned_graph(formula);
    for (const char* text : units) {
      Resources res = resources_from(text);
      for (Placement how : {Placement::kOneElement, Placement::kLevelBlocks4, Placement::kLevelCyclic3}) {
        for (bool with_distance : {false, true}) {
          SCOPED_TRACE(formula + " / " + text + " / placement " + std::to_string(static_cast<int>(how)) +
                       (with_distance ? " / distances" : ""));
          std::vector<int32_t> element = place(g, how);
          Schedule s = streamed(g, element, with_distance ? &distance : nullptr, res);
          expect_valid_stream(g, element, with_distance ? &distance : nullptr, res, s);
        }
      }
    }
  }
}

// Transforms follow each other as fast as the busiest pool allows, within 5 %.
TEST(ModuloSchedule, IntervalIsAtItsBound) {
  for (const char* text : {"DFT 2 1 2\nT 1 3\nINPUT 1 1\nOUTPUT 1 1\ntransfer 2\n",
                           "DFT 2 4 2\nT 2 3\nINPUT 4 1\nOUTPUT 1 1\ntransfer 2\n",
                           "DFT 2 2 3 blocking\nT 1 2\nINPUT 2 1\nOUTPUT 2 1\ntransfer 2\n"}) {
    for (const char* type : {"CT", "GS", "S", "TS", "P"}) {
      for (int size : {64, 1024}) {
        SCOPED_TRACE(std::string(type) + " " + std::to_string(size) + " / " + text);
        PartitionGraph g = builder_graph(type, size);
        Resources res = resources_from(text);
        Schedule s = streamed(g, {}, nullptr, res);
        // The search for a period starts at the bound, so the ratio cannot fall below 1. Under a
        // bound of 20 cycles the 5 % leaves no room for even one extra cycle, and the period has
        // to equal the bound.
        EXPECT_LE(static_cast<double>(s.streaming.period), 1.05 * static_cast<double>(s.streaming.period_bound));
        if (size == 64) expect_valid_stream(g, {}, nullptr, res, s);
      }
    }
  }
}

TEST(ModuloSchedule, TheInputStreamCanSetTheInterval) {
  // 64 inputs arriving one every two cycles: a transform every 128 cycles at least, though the
  // units would take one every 64.
  PartitionGraph g = builder_graph("CT", 64);
  // An empty element list puts every operation on element 0. No value crosses a channel, which is
  // why this table needs no transfer line.
  Resources res = resources_from("DFT 2 8 2\nINPUT 1 1\nOUTPUT 1 1\ninput rate 1/2\n");
  Schedule s = streamed(g, {}, nullptr, res);
  EXPECT_EQ(s.streaming.period_bound, 127);  // the last input arrives at cycle 126
  // Kind 0 is reported when the arrivals set the bound; a channel would report -1.
  EXPECT_EQ(s.streaming.bound_kind, 0);
  expect_valid_stream(g, {}, nullptr, res, s);
}

TEST(ModuloSchedule, RefusesOutputsThatCannotLeaveInOrder) {
  // An input feeds output 2, which feeds output 1: output 1 cannot leave first.
  PartitionGraph g;
  g.vertex_count = 4;
  g.root = 3;
  g.kind = {DEV_INPUT, DEV_OUTPUT, DEV_OUTPUT, DEV_ROOT};
  g.size = {0, 0, 0, 0};
  // Each edge between operations runs to a later stage, so the scheduling problem itself builds
  // and the refusal can come only from the streaming step.
  g.stage = {0, 2, 1, 0};
  g.level = {0, 0, 0, 0};
  g.weight = {1, 1, 1, 0};
  // Vertex 0 feeds 2, vertex 2 feeds 1, and the root feeds 0. Output 2 waits for output 1 by
  // vertex order while output 1 waits for its operand from 2, so only the input gets placed, one
  // operation of three.
  g.child_begin = {0, 1, 1, 2, 3};
  g.child = {2, 1, 0};
  Resources res = resources_from("INPUT 1 1\nOUTPUT 1 1\n");
  Schedule s;
  ResourceError error;
  EXPECT_FALSE(schedule_graph(g, {}, nullptr, res, {false, true}, &s, &error));
  EXPECT_EQ(error.message,
            "ERROR: The outputs cannot leave in vertex order: a later output feeds an earlier one. Aborting.\n");
  // Without streaming the outputs need no order.
  EXPECT_TRUE(schedule_graph(g, {}, nullptr, res, {}, &s, &error)) << error.message;
}

}  // namespace
