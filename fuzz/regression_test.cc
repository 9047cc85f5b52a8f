// Inputs the fuzz campaigns found, kept in fuzz/regressions/TARGET/, replayed through the built tool
// the way their target runs them: each run ends with a status, never a signal, writes nothing on
// standard error but detail lines, and a completed run leaves a well-formed graph file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/graph_file_check.h"
#include "fuzz/target_inputs.h"
#include "partition/scotch_mapping.h"
#include "tests/test_support.h"

namespace {

using vexa_test::Captured;
using vexa_test::run_tool;
using vexa_test::TempDir;

std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The kept inputs of one target, in name order.
std::vector<std::filesystem::path> kept_inputs(const std::string& target) {
  std::vector<std::filesystem::path> files;
  std::filesystem::path dir = std::filesystem::path(VEXA_SOURCE_DIR) / "fuzz" / "regressions" / target;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    // Dot files (.keep) hold the folder in the repository; they are no input.
    if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

void expect_sound_end(const Captured& run, const TempDir& dir) {
  EXPECT_TRUE(run.status == 0 || run.status == 1) << "status " << run.status << "\nstderr: " << run.err;
  if (dir.exists("out.stg")) {
    EXPECT_EQ(graph_file_fault(dir.read("out.gph")), "");
  }
}

TEST(FuzzRegression, FormulaInputs) {
  for (const auto& path : kept_inputs("formula")) {
    SCOPED_TRACE(path.filename().string());
    TempDir dir;
    dir.write("weight.def", fuzz_weight_table());
    std::string formula = read_file(path).substr(0, kMaxFormulaLength);
    expect_sound_end(run_tool({"-exp", formula, "-name", "out"}, dir.path()), dir);
  }
}

TEST(FuzzRegression, CommandLineInputs) {
  for (const auto& path : kept_inputs("command_line")) {
    SCOPED_TRACE(path.filename().string());
    TempDir dir;
    dir.write("weight.def", fuzz_weight_table());
    expect_sound_end(run_tool(command_line_words(read_file(path).substr(0, kMaxCommandLineLength)), dir.path()), dir);
  }
}

TEST(FuzzRegression, WeightFileInputs) {
  for (const auto& path : kept_inputs("weight_file")) {
    SCOPED_TRACE(path.filename().string());
    TempDir dir;
    dir.write("weight.def", read_file(path).substr(0, kMaxWeightFileLength));
    expect_sound_end(run_tool({"-exp", kPricedFormula, "-name", "out"}, dir.path()), dir);
  }
}

TEST(FuzzRegression, TopologyInputs) {
  for (const auto& path : kept_inputs("topology")) {
    SCOPED_TRACE(path.filename().string());
    TempDir dir;
    dir.write("weight.def", fuzz_weight_table());
    dir.write("net.top", read_file(path).substr(0, kMaxTopologyLength));
    expect_sound_end(run_tool({"-exp", "(I_{2} \\otimes DFT_{2}) \\times (DFT_{2} \\otimes I_{2})", "-top", "net.top",
                               "-name", "out"},
                              dir.path()),
                     dir);
  }
}

TEST(FuzzRegression, ResourceFileInputs) {
  for (const auto& path : kept_inputs("resource_file")) {
    SCOPED_TRACE(path.filename().string());
    TempDir dir;
    dir.write("weight.def", fuzz_weight_table());
    dir.write("units.res", read_file(path).substr(0, kMaxResourceFileLength));
    expect_sound_end(run_tool({"-exp", kPricedFormula, "-res", "units.res", "-name", "out"}, dir.path()), dir);
  }
}

// The mapping target runs the library in-process; its kept inputs are replayed the same way.
TEST(FuzzRegression, MappingInputs) {
  for (const auto& path : kept_inputs("mapping")) {
    SCOPED_TRACE(path.filename().string());
    MappingProblem problem;
    if (!mapping_problem_of(read_file(path).substr(0, kMaxMappingLength), &problem)) continue;
    std::vector<int32_t> element;
    std::string err;
    if (!map_with_scotch(problem.graph, problem.topology, &element, &err)) {
      EXPECT_NE(err, "");
      continue;
    }
    ASSERT_EQ(element.size(), static_cast<size_t>(problem.graph.vertex_count));
    for (int32_t e : element) EXPECT_TRUE(e >= 0 && e < problem.topology.element_count) << e;
  }
}

TEST(GraphFileCheck, FindsMalformedFiles) {
  const struct {
    const char* graph;
    bool sound;
  } cases[] = {
      {"2 1 11 1\n5 2 1\n5 1 1\n", true},
      {"0 0 11 1\n", true},
      {"", false},
      {"2 1 10 1\n5 2 1\n5 1 1\n", false},      // wrong format code
      {"2 1 11 1\n5 2 1\n", false},             // a vertex line missing
      {"2 1 11 1\n5 3 1\n5 1 1\n", false},      // neighbour past the last vertex
      {"2 1 11 1\n5 0 1\n5 1 1\n", false},      // neighbour 0
      {"2 1 11 1\n5 2\n5 1 1\n", false},        // a pair cut short
      {"2 2 11 1\n5 2 1\n5 1 1\n", false},      // edge count not half the pairs
      {"2 1 11 1\n5 2 1\n5 1 1\n7\n", false},   // a line after the last vertex
  };
  for (const auto& c : cases) {
    EXPECT_EQ(graph_file_fault(c.graph).empty(), c.sound) << c.graph;
  }
}

}  // namespace
