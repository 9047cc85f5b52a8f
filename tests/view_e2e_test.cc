// End-to-end runs with -glut: the page joins the other output files and changes nothing else.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

using vexa_test::Captured;
using vexa_test::run_tool;
using vexa_test::TempDir;

const char kWeights[] = "DFT 2 5\nT 3\nU 1\nUT 2\nINPUT 1\nOUTPUT 1\nROOT 0\n";

// Traces name objects by their addresses, which differ from run to run.
std::string without_addresses(const std::string& text) {
  static const std::regex address("\\[[0-9a-f]+\\]");
  return std::regex_replace(text, address, "[#]");
}

std::vector<std::string> with(std::vector<std::string> args, const std::string& extra) {
  args.push_back(extra);
  return args;
}

TEST(ViewRun, GlutAddsThePageAndOneLine) {
  const std::vector<std::vector<std::string>> runs = {
      {"-exp", "DFT_{2}", "-name", "out"},
      {"-type", "CT", "-size", "8", "-name", "out"},
      {"-exp", "T_{4,2} \\times (DFT_{2} \\osum DFT_{2})", "-name", "out"},
      {"-d", "1", "-exp", "DFT_{2}", "-name", "out"},
  };
  for (const auto& args : runs) {
    TempDir plain_dir, view_dir;
    plain_dir.write("weight.def", kWeights);
    view_dir.write("weight.def", kWeights);
    Captured plain = run_tool(args, plain_dir.path());
    Captured view = run_tool(with(args, "-glut"), view_dir.path());
    SCOPED_TRACE(args[args.size() - 3]);
    EXPECT_EQ(view.status, plain.status);
    EXPECT_EQ(without_addresses(view.out), without_addresses(plain.out) + "Created file: out.html\n");
    EXPECT_EQ(view.err, plain.err);
    for (const char* file : {"out.fig", "out.gph", "out.stg"}) {
      EXPECT_EQ(view_dir.read(file), plain_dir.read(file)) << file;
    }
    EXPECT_FALSE(plain_dir.exists("out.html"));
    std::string page = view_dir.read("out.html");
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_EQ(page.rfind("</html>\n"), page.size() - 8);
  }
}

TEST(ViewRun, PageHoldsTheCleanedGraph) {
  TempDir dir;
  dir.write("weight.def", kWeights);
  run_tool({"-exp", "DFT_{2}", "-name", "out", "-glut"}, dir.path());
  // The graph of the worked example: the DFT block, two inputs, two outputs and the root.
  std::string page = dir.read("out.html");
  for (const char* data : {"vertices:6,\nroot:5,", "kind:[2,7,7,8,8,6],", "stage:[1,0,0,2,2,0],",
                           "weight:[5,1,1,1,1,0],", "childCount:[2,1,1,0,0,2],", "child:[3,4,0,0,1,2],"}) {
    EXPECT_NE(page.find(data), std::string::npos) << data;
  }
  EXPECT_NE(page.find("<h1 id=\"title\">DFT_{2}</h1>"), std::string::npos);
}

TEST(ViewRun, PageThatCannotBeMadeEndsTheRunCleanly) {
  TempDir dir;
  dir.write("weight.def", kWeights);
  std::filesystem::create_directory(dir.file("out.html"));
  Captured c = run_tool({"-exp", "DFT_{2}", "-name", "out", "-glut"}, dir.path());
  EXPECT_EQ(c.status, 1);
  // Found before the first file: the drawing and the graph files are not written either.
  EXPECT_EQ(c.out, "Could not create file: out.html . exiting program.\n");
  EXPECT_EQ(c.err, "vexa_gl: cannot write 'out.html': Is a directory; remove it or choose another -name\n");
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("out.html")));
  EXPECT_FALSE(dir.exists("out.fig"));
  EXPECT_FALSE(dir.exists("out.gph"));
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(e.path().filename().string().rfind(".vexa", 0), std::string::npos) << "left behind: " << e.path();
  }
}

TEST(ViewRun, MissingWeightStopsBeforeThePage) {
  TempDir dir;
  dir.write("weight.def", "INPUT 1\nOUTPUT 1\nROOT 0\n");
  Captured c = run_tool({"-exp", "DFT_{2}", "-name", "out", "-glut"}, dir.path());
  EXPECT_EQ(c.status, 1);
  EXPECT_FALSE(dir.exists("out.html"));
  EXPECT_EQ(c.out.find("out.html"), std::string::npos);
}

}  // namespace

namespace {

// A partitioned and scheduled run's page colours every node by the element it was placed on and
// carries the schedule's cycles.
TEST(ViewRun, PageShowsThePlacementAndTheSchedule) {
  TempDir dir;
  dir.write("weight.def", "DFT 2 5\nINPUT 1\nOUTPUT 1\nROOT 0\n");
  std::string resources = std::string(VEXA_SOURCE_DIR) + "/examples/one_unit_each.res";
  vexa_test::Captured c =
      run_tool({"-type", "CT", "-size", "16", "-parts", "4", "-res", resources, "-name", "out", "-glut"}, dir.path());
  ASSERT_EQ(c.status, 0) << c.out << c.err;
  std::string page = dir.read("out.html");
  std::string parts = dir.read("out.gph.part.4");
  std::string expected = "element:[";
  for (size_t at = 0; at < parts.size();) {
    size_t end = parts.find('\n', at);
    expected += (at == 0 ? "" : ",") + parts.substr(at, end - at);
    at = end + 1;
  }
  expected += "],";
  EXPECT_NE(page.find(expected), std::string::npos) << expected;
  EXPECT_NE(page.find("start:["), std::string::npos);
  EXPECT_NE(page.find("finish:["), std::string::npos);
}

}  // namespace
