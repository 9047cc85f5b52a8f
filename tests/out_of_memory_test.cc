// Runs of the built tool under a memory limit: the run ends with one line naming the step that ran
// out, status 1, and leaves the output files of an earlier run as they were.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

using vexa_test::Captured;
using vexa_test::TempDir;

std::string repeated_product(const std::string& factor, int count) {
  std::string formula = factor;
  for (int i = 1; i < count; ++i) formula += " \\times " + factor;
  return formula;
}

// A drawing of an earlier run, standing for each of its three output files.
std::string earlier_output() {
  std::ifstream file(std::string(VEXA_SOURCE_DIR) + "/tests/golden/butterfly.fig", std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

struct Case {
  const char* what;
  std::string formula;
  rlim_t limit_bytes;
  // The line that ends the output.
  std::string last_line;
};

// The line of a run refused before its graph is built, for a graph of about `need` GiB and a limit of
// `limit` GiB as the estimate rounds them.
std::string refused(const char* need, const char* limit) {
  return std::string("ERROR: The data-flow graph of this formula needs about ") + need +
         " GiB of memory, more than the " + limit + " GiB available. Good bye.\n";
}

TEST(OutOfMemory, EndsWithOneLineNamingTheStep) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit allows";
#endif
  const std::string earlier = earlier_output();
  ASSERT_FALSE(earlier.empty());
  const rlim_t MiB = 1024 * 1024;
  const Case cases[] = {
      // Every factor is within the limits, their sum is not: refused from the estimate, before
      // anything large is allocated.
      {"seven large products", repeated_product("(DFT_{2} \\otimes I_{1048576})", 7), 512 * MiB,
       refused("0.8", "0.5")},
      {"graph of a large product", "(DFT_{2} \\otimes I_{1048576})", 200 * MiB, refused("0.4", "0.2")},
      // A permutation literal that the fuzz campaign found: within the size limit, beyond the memory
      // left to read it.
      {"permutation of 3416116 points", "[3416116]", 40 * MiB,
       "ERROR: Out of memory while evaluating the formula. Good bye.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("weight.def", "DFT 2 5\nINPUT 1\nOUTPUT 1\nROOT 0\n");
    for (const char* old : {"out.fig", "out.gph", "out.stg"}) dir.write(old, earlier);
    Captured run = vexa_test::run_captured([&] {
      struct rlimit limit = {c.limit_bytes, c.limit_bytes};
      if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(126);
      vexa_test::exec_tool({"-exp", c.formula, "-name", "out"}, dir.path());
    });
    EXPECT_EQ(run.status, 1);
    // The progress lines a term writes at every level may come first; the message ends the output.
    ASSERT_GE(run.out.size(), 2u);
    EXPECT_EQ(run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1), c.last_line);
    EXPECT_EQ(run.out.find("ERROR: "), run.out.rfind("ERROR: "));
    // Standard error says what happened too, in one line, for scripts that discard standard output.
    EXPECT_EQ(run.err.rfind("vexa_gl: ", 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) left.push_back(e.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"out.fig", "out.gph", "out.stg", "weight.def"}));
    for (const char* old : {"out.fig", "out.gph", "out.stg"}) EXPECT_TRUE(dir.read(old) == earlier) << old;
  }
}

}  // namespace
