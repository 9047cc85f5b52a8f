// End-to-end runs of the built tool in a fresh temporary directory.
#include <gtest/gtest.h>

#include <string>

#include "tests/test_support.h"

namespace {

using vexa_test::Captured;
using vexa_test::run_tool;
using vexa_test::TempDir;

const char kFigHeader[] = "#FIG 3.2\nLandscape\nCenter\nInches\nLetter\n100.00\nSingle\n-2\n1200 2\n";

std::string box(int x, int y, const std::string& text, int font) {
  return "2 2 0 1 0 7 50 -1 -1 0.000 0 0 -1 0 0 5\n" +
         vexa_test::vexa_test_format(" %d %d %d %d %d %d %d %d %d %d\n", x, y, x + 700, y, x + 700, y + 300, x,
                          y + 300, x, y) +
         vexa_test::vexa_test_format(" 4 0 0 50 -1 0 %d 0.0000 4 75 345 %d %d %s\\001\n", font, x + 150, y + 225,
                          text.c_str());
}

std::string arrow(int colour, int x1, int y1, int x2, int y2) {
  return vexa_test::vexa_test_format("2 1 0 1 %d 7 50 -1 -1 0.000 0 0 -1 1 0 2\n1 1 1.00 60.00 120.00\n%d %d %d %d\n",
                          colour, x1, y1, x2, y2);
}

const char kFourLineWeights[] = "DFT 2 5\nINPUT 1\nOUTPUT 1\nROOT 0\n";

TEST(EndToEnd, SingleDftWorkedExample) {
  TempDir dir;
  dir.write("weight.def", kFourLineWeights);
  Captured c = run_tool({"-exp", "DFT_{2}", "-name", "out"}, dir.path());
  EXPECT_EQ(c.status, 1);
  EXPECT_EQ(c.out, "Created file: out.fig\nCreated file: out.gph\n");
  EXPECT_EQ(c.err, "");
  EXPECT_EQ(dir.read("out.gph"),
            "6 6 11 1\n5 4 1 5 1 2 1 3 1\n1 1 1 6 0\n1 1 1 6 0\n1 1 1\n1 1 1\n0 2 0 3 0\n");
  EXPECT_EQ(dir.read("out.stg"), "1 2 2 0\n0 7 0 0\n0 7 0 0\n2 8 0 0\n2 8 0 0\n0 6 0 0\n");
  // The never-seeded generator gives the first five numbers 1804289383, 846930886,
  // 1681692777, 1714636915, 1957747793: colours 3, 6 and 17 for the nodes that have arrows.
  std::string fig = std::string(kFigHeader) + box(0, -1000, "DFT_{2}", 14) +
                    box(1050, 600, "DFT_1_2_1", 8) + box(0, 0, "INPUT_0", 8) +
                    box(0, 600, "INPUT_1", 8) + box(2100, 0, "OUTPUT_0", 8) +
                    box(2100, 600, "OUTPUT_1", 8) + arrow(3, 1750, 750, 2100, 150) +
                    arrow(3, 1750, 750, 2100, 750) + arrow(6, 700, 150, 1050, 750) +
                    arrow(17, 700, 750, 1050, 750);
  EXPECT_EQ(dir.read("out.fig"), fig);
}

TEST(EndToEnd, TracingWithClosedInputCompletes) {
  TempDir dir;
  dir.write("weight.def", kFourLineWeights);
  Captured c = run_tool({"-d", "1", "-exp", "DFT_{2}", "-name", "out"}, dir.path(), "");
  EXPECT_EQ(c.status, 1);
  EXPECT_NE(c.out.find("Created file: out.gph\n"), std::string::npos);
  EXPECT_EQ(dir.read("out.gph").substr(0, 9), "6 6 11 1\n");
}

TEST(EndToEnd, TitleShowsBackslashesAsDollars) {
  TempDir dir;
  dir.write("weight.def", kFourLineWeights);
  Captured c = run_tool({"-exp", "I_{2} \\otimes DFT_{2}", "-name", "t"}, dir.path());
  EXPECT_EQ(c.status, 1);
  EXPECT_NE(dir.read("t.fig").find(" I_{2} $otimes DFT_{2}\\001\n"), std::string::npos);
}

struct WeightFailure {
  const char* name;
  const char* weights;  // nullptr: no weight.def at all
  const char* formula;
  const char* message;
};

class WeightFailures : public ::testing::TestWithParam<WeightFailure> {};

TEST_P(WeightFailures, EndRunBeforeMetisFilesExist) {
  const WeightFailure& w = GetParam();
  TempDir dir;
  if (w.weights != nullptr) dir.write("weight.def", w.weights);
  Captured c = run_tool({"-exp", w.formula, "-name", "out"}, dir.path());
  EXPECT_EQ(c.status, 1);
  EXPECT_EQ(c.out, std::string("Created file: out.fig\n") + w.message);
  EXPECT_TRUE(dir.exists("out.fig"));
  EXPECT_FALSE(dir.exists("out.gph"));
  EXPECT_FALSE(dir.exists("out.stg"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, WeightFailures,
    ::testing::Values(
        WeightFailure{"NoFile", nullptr, "DFT_{2}",
                      "Could not open file: weight.def . exiting program.\n"},
        WeightFailure{"MissingDftSize", "DFT 2 5\nINPUT 1\nOUTPUT 1\nROOT 0\n", "DFT_{16}",
                      "Node weight for type: DFT size: 16 not found, please specify in weight "
                      "definition file\n"},
        WeightFailure{"DhtHasNoEntryForm", "DFT 2 5\nDHT 2 5\nINPUT 1\nOUTPUT 1\nROOT 0\n", "DHT_{2}",
                      "Node weight for type: DHT not found, please specify in weight definition file\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EndToEnd, MissingEntryLeavesEarlierFilesUntouched) {
  TempDir dir;
  dir.write("weight.def", "INPUT 1\nOUTPUT 1\nROOT 0\n");
  dir.write("out.gph", "old graph\n");
  Captured c = run_tool({"-exp", "DFT_{2}", "-name", "out"}, dir.path());
  EXPECT_EQ(c.status, 1);
  EXPECT_EQ(dir.read("out.gph"), "old graph\n");
}

TEST(EndToEnd, UnwritableOutputIsReported) {
  TempDir dir;
  dir.write("weight.def", kFourLineWeights);
  Captured c = run_tool({"-exp", "DFT_{2}", "-name", "missing/out"}, dir.path());
  EXPECT_EQ(c.status, 1);
  EXPECT_EQ(c.out, "Could not create file: missing/out.fig . exiting program.\n");
}

TEST(EndToEnd, LongBaseNamesWork) {
  TempDir dir;
  dir.write("weight.def", kFourLineWeights);
  std::string name(120, 'n');
  Captured c = run_tool({"-exp", "DFT_{2}", "-name", name}, dir.path());
  EXPECT_EQ(c.status, 1);
  EXPECT_EQ(c.out, "Created file: " + name + ".fig\nCreated file: " + name + ".gph\n");
  EXPECT_TRUE(dir.exists(name + ".stg"));
}

}  // namespace
