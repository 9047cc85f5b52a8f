/*
 * Checks that annealing options are read strictly, that -parts must agree with the topology, and
 * that preparing a run forgets the one before. The first test compares returned values and
 * messages directly. prepare_topology_mapping ends the process on bad input, so the second test
 * calls it inside run_captured and judges exit status and output. The third calls it directly,
 * because it looks at the state that two calls in a row leave behind.
 */
#include "partition/topology_step.h"

#include <gtest/gtest.h>

#include <string>

#include "util/console.h"
#include "tests/test_support.h"

namespace {

TEST(TopologyStepTest, AnnealingOptionsAreReadStrictly) {
  AnnealingSettings s;
  std::string message, detail;
  ASSERT_TRUE(read_annealing_settings({}, &s, &message, &detail));
  EXPECT_EQ(s.start_temperature, 0);
  EXPECT_EQ(s.move_kind, MoveKind::kMoveToNeighbour);

  // The braces fill -tm, -cf, -tsteps, -stop and -pert in that order.
  ASSERT_TRUE(read_annealing_settings({"2.5", "0.9", "40", "5", "2"}, &s, &message, &detail)) << detail;
  EXPECT_EQ(s.start_temperature, 2.5);
  EXPECT_EQ(s.cooling_factor, 0.9);
  EXPECT_EQ(s.temperature_steps, 40);
  EXPECT_EQ(s.stop_steps, 5);
  EXPECT_EQ(s.move_kind, MoveKind::kMoveToNeighbour);
  ASSERT_TRUE(read_annealing_settings({"0", "0", "0", "0", "1"}, &s, &message, &detail)) << detail;
  EXPECT_EQ(s.move_kind, MoveKind::kSwapVertices);
  ASSERT_TRUE(read_annealing_settings({nullptr, nullptr, nullptr, nullptr, "0"}, &s, &message, &detail)) << detail;
  EXPECT_EQ(s.move_kind, MoveKind::kMoveVertex);

  // An empty expected `detail` means that its wording is not compared; the real one must still
  // hold some text. The bad texts cover trailing characters, infinity, an empty text, values just
  // outside a range and one too big for int32_t.
  const struct {
    AnnealingOptionTexts texts;
    std::string message;
    std::string detail;
  } cases[] = {
      {{"hot", nullptr, nullptr, nullptr, nullptr}, "ERROR: Bad value for -tm. Aborting.\n",
       "-tm \"hot\": the start temperature is a number of 0 or more (0 picks one from the start mapping)"},
      {{"-1", nullptr, nullptr, nullptr, nullptr}, "ERROR: Bad value for -tm. Aborting.\n", ""},
      {{"inf", nullptr, nullptr, nullptr, nullptr}, "ERROR: Bad value for -tm. Aborting.\n", ""},
      {{"", nullptr, nullptr, nullptr, nullptr}, "ERROR: Bad value for -tm. Aborting.\n", ""},
      {{nullptr, "0.75x", nullptr, nullptr, nullptr}, "ERROR: Bad value for -cf. Aborting.\n",
       "-cf \"0.75x\": the cooling factor is a number greater than 0 and less than 1 (0 picks 0.9)"},
      {{nullptr, "1", nullptr, nullptr, nullptr}, "ERROR: Bad value for -cf. Aborting.\n", ""},
      {{nullptr, nullptr, "1e3", nullptr, nullptr}, "ERROR: Bad value for -tsteps. Aborting.\n", ""},
      {{nullptr, nullptr, "99999999999", nullptr, nullptr}, "ERROR: Bad value for -tsteps. Aborting.\n", ""},
      {{nullptr, nullptr, nullptr, "-3", nullptr}, "ERROR: Bad value for -stop. Aborting.\n", ""},
      {{nullptr, nullptr, nullptr, nullptr, "3"}, "ERROR: Bad value for -pert. Aborting.\n",
       "-pert \"3\": unknown kind of move: 0 moves one vertex to another element, 1 swaps two vertices, "
       "2 moves a vertex to the element of a neighbour"},
      {{nullptr, nullptr, nullptr, nullptr, "x"}, "ERROR: Bad value for -pert. Aborting.\n", ""},
  };
  for (const auto& c : cases) {
    AnnealingSettings untouched;
    // The seed has no option, so 99 is a marker: it survives only if a refusal leaves the caller's
    // struct unwritten.
    untouched.seed = 99;
    EXPECT_FALSE(read_annealing_settings(c.texts, &untouched, &message, &detail)) << c.message;
    EXPECT_EQ(message, c.message);
    if (!c.detail.empty()) {
      EXPECT_EQ(detail, c.detail);
    }
    EXPECT_FALSE(detail.empty());
    EXPECT_EQ(untouched.seed, 99u);
  }
}

// With -parts K as well as -top, K must be the topology's element count.
TEST(TopologyStepTest, PartsMustMatchTheTopology) {
  vexa_test::TempDir dir;
  dir.write("net.top", "torus 2 4\n");
  std::string path = dir.file("net.top");
  vexa_test::Captured same = vexa_test::run_captured([&] {
    TopologyOptions options;
    options.topology_file = path.c_str();
    prepare_topology_mapping(options, 8);
    // Reached only if prepare_topology_mapping returns, so status 0 shows that 8 parts fit the 2 x
    // 4 = 8 elements.
    end_process(0);
  });
  EXPECT_EQ(same.status, 0);
  EXPECT_EQ(same.out, "");
  vexa_test::Captured other = vexa_test::run_captured([&] {
    TopologyOptions options;
    options.topology_file = path.c_str();
    prepare_topology_mapping(options, 4);
    // Not meant to be reached: the mismatch must end the run first, and status 1 below tells that
    // apart from this 0.
    end_process(0);
  });
  EXPECT_EQ(other.status, 1);
  EXPECT_EQ(other.out, "ERROR: -parts 4 does not match the topology of 8 processing elements. Aborting.\n");
  EXPECT_EQ(other.err, "vexa_gl: " + path + ": torus 2 4: give -parts 8 or leave -parts out\n");
}

// A process that makes several runs (the fuzz targets do) maps each onto its own topology only.
TEST(TopologyStepTest, EachRunStartsWithoutTheLastOnesTopology) {
  vexa_test::TempDir dir;
  dir.write("net.top", "torus 2 4\n");
  std::string path = dir.file("net.top");
  TopologyOptions with_topology;
  with_topology.topology_file = path.c_str();
  prepare_topology_mapping(with_topology, 0);
  EXPECT_TRUE(topology_mapping_requested());
  // With no options the call returns early, so the check below passes only if the old state is
  // dropped before that return.
  prepare_topology_mapping(TopologyOptions(), 0);
  EXPECT_FALSE(topology_mapping_requested());
}

}  // namespace
