#include "partition/topology_step.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TopologyStepTest, AnnealingOptionsAreReadStrictly) {
  AnnealingSettings s;
  std::string message, detail;
  ASSERT_TRUE(read_annealing_settings({}, &s, &message, &detail));
  EXPECT_EQ(s.start_temperature, 0);
  EXPECT_EQ(s.move_kind, MoveKind::kMoveVertex);

  ASSERT_TRUE(read_annealing_settings({"2.5", "0.9", "40", "5", "2"}, &s, &message, &detail)) << detail;
  EXPECT_EQ(s.start_temperature, 2.5);
  EXPECT_EQ(s.cooling_factor, 0.9);
  EXPECT_EQ(s.temperature_steps, 40);
  EXPECT_EQ(s.stop_steps, 5);
  EXPECT_EQ(s.move_kind, MoveKind::kMoveToNeighbour);
  ASSERT_TRUE(read_annealing_settings({"0", "0", "0", "0", "1"}, &s, &message, &detail)) << detail;
  EXPECT_EQ(s.move_kind, MoveKind::kSwapVertices);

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
       "-cf \"0.75x\": the cooling factor is a number greater than 0 and less than 1 (0 picks 0.95)"},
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

}  // namespace
