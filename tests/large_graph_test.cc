// Runs whose graphs are large: the drawing can be left out, a graph that cannot fit in memory is
// refused before anything is built, and no run leaves a temporary file behind.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

using vexa_test::Captured;
using vexa_test::TempDir;

const char kWeights[] = "DFT 2 5\nINPUT 1\nOUTPUT 1\nROOT 0\n";

std::vector<std::string> entries_of(const TempDir& dir) { return vexa_test::entries_of(dir.path()); }

TEST(LargeGraphs, NoDrawingWritesTheSameMetisFilesAndNoFig) {
  TempDir with, without;
  with.write("weight.def", kWeights);
  without.write("weight.def", kWeights);
  Captured a = vexa_test::run_tool({"-type", "CT", "-size", "16", "-name", "g"}, with.path());
  Captured b = vexa_test::run_tool({"-type", "CT", "-size", "16", "-name", "g", "-nofig"}, without.path());
  EXPECT_EQ(a.status, b.status);
  std::string expected_out = a.out;
  expected_out.erase(expected_out.find("Created file: g.fig\n"), std::string("Created file: g.fig\n").size());
  EXPECT_EQ(b.out, expected_out);
  EXPECT_EQ(entries_of(without), (std::vector<std::string>{"g.gph", "g.stg", "weight.def"}));
  EXPECT_EQ(without.read("g.gph"), with.read("g.gph"));
  EXPECT_EQ(without.read("g.stg"), with.read("g.stg"));
}

TEST(LargeGraphs, FilesFormattedOnWorkerThreadsMatchThoseOfARunOnOneCore) {
  // Large enough for the drawing and the graph file to be formatted on worker threads; a run held to
  // one core formats everything on its own thread.
  TempDir many, one;
  many.write("weight.def", kWeights);
  one.write("weight.def", kWeights);
  const std::vector<std::string> args = {"-type", "CT", "-size", "16384", "-name", "g"};
  Captured a = vexa_test::run_tool(args, many.path());
  Captured b = vexa_test::run_captured([&] {
    cpu_set_t first_core;
    CPU_ZERO(&first_core);
    CPU_SET(0, &first_core);
    if (sched_setaffinity(0, sizeof first_core, &first_core) != 0) std::_Exit(99);
    vexa_test::exec_tool(args, one.path());
  });
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(b.status, 0);
  EXPECT_EQ(a.out, b.out);
  for (const char* file : {"g.fig", "g.gph", "g.stg"}) {
    SCOPED_TRACE(file);
    EXPECT_FALSE(one.read(file).empty());
    EXPECT_TRUE(many.read(file) == one.read(file));
  }
  // The small drawings of the other tests are rendered to check them; these two are only compared.
  std::filesystem::remove(many.file("g.fig"));
  std::filesystem::remove(one.file("g.fig"));
}

TEST(LargeGraphs, GraphTooLargeForMemoryIsRefusedBeforeAnyFile) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#endif
  TempDir dir;
  dir.write("weight.def", kWeights);
  dir.write("big.gph", "old\n");
  // About four million inputs and outputs and two million blocks need about 0.8 GiB.
  Captured c = vexa_test::run_captured([&] {
    struct rlimit limit = {1ull << 29, 1ull << 29};
    setrlimit(RLIMIT_AS, &limit);
    vexa_test::exec_tool({"-exp", "DFT_{2} \\otimes I_{2097152}", "-name", "big"}, dir.path());
  });
  EXPECT_EQ(c.status, 1);
  EXPECT_NE(c.out.find("ERROR: The data-flow graph of this formula needs about "), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("GiB available. Good bye.\n"), std::string::npos) << c.out;
  EXPECT_NE(c.err.find("vertices and"), std::string::npos) << c.err;
  EXPECT_EQ(entries_of(dir), (std::vector<std::string>{"big.gph", "weight.def"}));
  EXPECT_EQ(dir.read("big.gph"), "old\n");
}

TEST(LargeGraphs, MissingWeightLeavesNoTemporaryFile) {
  TempDir dir;
  dir.write("weight.def", "INPUT 1\nOUTPUT 1\nROOT 0\n");
  Captured c = vexa_test::run_tool({"-type", "CT", "-size", "8", "-name", "g"}, dir.path());
  EXPECT_EQ(c.status, 1);
  EXPECT_EQ(entries_of(dir), (std::vector<std::string>{"g.fig", "weight.def"}));
}

}  // namespace
