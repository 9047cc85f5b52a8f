/*
 * Runs the whole command-line tool in a child process and compares its exit status and output with
 * exact expected text. The helper turns a list of words into an argument vector, enters a fresh
 * directory and calls either the tool's main body or just the option reader. Tables of words and
 * outputs then cover refused command lines, the timed size series, runs that go on into the
 * pipeline, traces and stored options. Since a refused command line ends its process, nothing
 * under test is called in the test process itself.
 */
#include "driver/vexa_gl.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "util/console.h"
#include "tests/test_support.h"
#include "util/trace.h"

namespace {

// Runs the tool's main body on `words` in a child working in a fresh directory.
vexa_test::Captured run(const std::vector<std::string>& words, void (*after)(const RunConfig&) = nullptr) {
  // Declared outside the lambda, so the directory object belongs to the test process and outlives
  // the call that runs the child.
  vexa_test::TempDir dir;
  return vexa_test::run_captured([&] {
    // 127 differs from the statuses 0 and 1 that the tests expect, so a failed change of directory
    // cannot pass for a result of the tool.
    if (chdir(dir.path().c_str()) != 0) std::_Exit(127);
    std::vector<std::string> texts{"vexa_gl"};
    texts.insert(texts.end(), words.begin(), words.end());
    std::vector<char*> argv;
    // The pointers are taken once `texts` is complete; adding a word after this could move the
    // strings and leave `argv` dangling.
    for (auto& t : texts) argv.push_back(t.data());
    // The argument vector ends in a null pointer, as it does for a real main, while the count
    // passed on is `texts.size()` and leaves it out.
    argv.push_back(nullptr);
    // With a callback, only option reading is exercised: the process ends with status 0 before the
    // main body could judge the configuration.
    if (after != nullptr) {
      after(read_command_line(static_cast<int>(texts.size()), argv.data()));
      end_process(0);
    }
    end_process(run_main(static_cast<int>(texts.size()), argv.data()));
  });
}

// Quotes every word so that an empty one stays visible in a failure message: `-type` followed by
// an empty word gives " '-type' ''".
std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const auto& w : words) text += " '" + w + "'";
  return text;
}

const char kUsage[] = "Usage: ./vexa_gl -exp expression -name name\n";
const char kNoName[] = "Must specify a name for the output files. Run again with -name option. Aborting\n";
const char kNotPositive[] = "Only positive values accepted. Exiting.\n";
const char kNeither[] = "Neither an expression nor a formulation type were correctly specified. Aborting.\n";
const char kSeriesNeedsType[] =
    "The size series needs a formulation type: known types are CT, GS, S, TS, P. Aborting.\n";

std::string unknown_type(const std::string& type) {
  return "Unknown formulation type \"" + type + "\": known types are CT, GS, S, TS, P. Aborting.\n";
}

// Expected formulas are compared character by character, so the trailing blank and the double
// blank before the second \times of `kCt8` matter. Each factor of `kCt8` spans 8 points: 2*4,
// 2*(2*2) and 4*2.
const char kCt4[] = "(DFT_{2}\\otimes I_{2}) \\times ( I_{2} \\otimes DFT_{2} ) ";
const char kCt8[] =
    "(DFT_{2}\\otimes I_{4}) \\times ( I_{2} \\otimes (DFT_{2}\\otimes I_{2}) )  \\times ( I_{4} \\otimes DFT_{2} ) ";

// The table also fixes the order of the checks. A missing name is reported before type and size
// are judged, so `-type CT -size 8` alone yields the name message. A size of 0, a negative one or
// a word such as "abc" counts as not positive, whereas size 1 passes that check and fails as
// neither expression nor formulation.
TEST(DriverTest, RejectedCommandLines) {
  const struct {
    std::vector<std::string> words;
    std::string out;
  } cases[] = {
      {{}, kUsage},
      {{"-name", "out"}, kUsage},
      {{"-d", "1"}, std::string("PROC_COMMAND_LINE: g_expression = NULL. Will build formulation\n"
                                "PROC_COMMAND_LINE: g_name not specified.\n"
                                "PROC_COMMAND_LINE: g_top = NULL. Will not partition.\nhere\n") +
                        kUsage},
      {{"stray"}, std::string("\n\n") + kUsage},
      {{"-exp", "X"}, kNoName},
      {{"-type", "CT", "-size", "8"}, kNoName},
      {{"-type", "CT", "-size", "0", "-name", "out"}, kNotPositive},
      {{"-type", "CT", "-size", "-4", "-name", "out"}, kNotPositive},
      {{"-type", "CT", "-size", "abc", "-name", "out"}, kNotPositive},
      {{"-type", "CT", "-name", "out"}, kNeither},
      {{"-type", "CT", "-size", "1", "-name", "out"}, kNeither},
      {{"-size", "8", "-name", "out"}, kNeither},
      {{"-type", "ct", "-size", "8", "-name", "out"}, unknown_type("ct")},
      {{"-type", "", "-size", "8", "-name", "out"}, unknown_type("")},
      {{"-sr", "-size", "20", "-name", "out"}, kSeriesNeedsType},
      {{"-sr", "-type", "XX", "-size", "16", "-name", "out"}, unknown_type("XX")},
      {{"-type", "P", "-size", "8388608", "-name", "out"},
       "ERROR: Transform size 8388608 is too large for the builder: at most 4194304 points. Aborting.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("words:" + joined(c.words));
    vexa_test::Captured result = run(c.words);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, c.out);
  }
}

// A series whose bound lies below 16 builds nothing, so the time report is the entire output and
// the status is 0. The type is not looked at either: "nothing" passes here, while an unknown type
// with bound 16 is refused in the test above.
TEST(DriverTest, SizeSeriesBelowSixteenReportsTheTime) {
  const std::regex report("Total time:          \t\t [ 0-9]{2}[0-9]\\.[0-9]{3}\n");
  const std::vector<std::string> cases[] = {
      {"-sr", "-type", "CT", "-size", "8", "-name", "out"},
      {"-sr", "-exp", "X", "-name", "out"},
      {"-sr", "-name", "out", "-type", "nothing"},
      // The bound is a 16-bit number: 65536 reads as 0.
      {"-sr", "-type", "CT", "-size", "65536", "-name", "out"},
  };
  for (const auto& words : cases) {
    SCOPED_TRACE("words:" + joined(words));
    vexa_test::Captured result = run(words);
    EXPECT_EQ(result.status, 0);
    // `regex_match` must cover the whole output, so one extra builder line would fail the case.
    EXPECT_TRUE(std::regex_match(result.out, report)) << result.out;
  }
}

// Runs that reach the pipeline: only the driver's and the builder's lines at
// the start of the output are its own.
TEST(DriverTest, RunsThatReachThePipeline) {
  // `rfind(text, 0)` can match at index 0 alone, which makes it a starts-with test; whatever the
  // pipeline prints afterwards is left open.
  vexa_test::Captured built = run({"-type", "CT", "-size", "8", "-name", "out"});
  EXPECT_EQ(built.status, 1);
  EXPECT_EQ(built.out.rfind(std::string("Cooley Tukey st:") + kCt8 + "\nHERE g_expression_st:" + kCt8 + "\n", 0), 0u)
      << built.out;

  // With bound 20 the series starts at size 16. The run ends with status 1 before the closing time
  // report, hence the search for "Total time" that must find nothing.
  vexa_test::Captured series = run({"-sr", "-type", "CT", "-size", "20", "-name", "out"});
  EXPECT_EQ(series.status, 1);
  EXPECT_EQ(series.out.rfind("===> Building formulation for size 16\nCooley Tukey st:(DFT_{2}\\otimes I_{8}) ", 0), 0u)
      << series.out;
  EXPECT_EQ(series.out.find("Total time"), std::string::npos);

  // 70000 keeps 4464 in 16 bits, which is above the bound of 16.
  vexa_test::Captured wrapped = run({"-sr", "-type", "GS", "-size", "70000", "-name", "out"});
  EXPECT_EQ(wrapped.out.rfind("===> Building formulation for size 16\nGS st:( I_{8} \\otimes DFT_{2} ) ", 0), 0u)
      << wrapped.out;

  // A given expression takes precedence over type and size: size 0 would be refused in a
  // formulation run, yet here it is ignored, and the missing "st:" shows that no formula was
  // built.
  vexa_test::Captured given =
      run({"-exp", "I_{2} \\otimes DFT_{2}", "-type", "CT", "-size", "0", "-name", "out"});
  EXPECT_EQ(given.status, 1);
  EXPECT_EQ(given.out.find("st:"), std::string::npos) << given.out;
  EXPECT_EQ(given.out.find("HERE g_expression_st:"), std::string::npos) << given.out;
}

// Both runs are compared from the first byte, so the order of the trace lines is fixed too. Type
// and size lines appear in the run that passes those options and are absent from the other. The
// reported length 7 is the character count of "DFT_{2}".
TEST(DriverTest, TracesOfTheConfiguration) {
  vexa_test::Captured built = run({"-d", "3", "-type", "CT", "-size", "4", "-name", "out"});
  EXPECT_EQ(built.status, 1);
  std::string expected = std::string(
                             "PROC_COMMAND_LINE: g_expression = NULL. Will build formulation\n"
                             "PROC_COMMAND_LINE: g_name = out\n"
                             "PROC_COMMAND_LINE: g_top = NULL. Will not partition.\n"
                             "here\n"
                             "PROC_COMMAND_LINE: g_type = CT\n"
                             "PROC_COMMAND_LINE: g_size = 4\n"
                             "Finished parsing command line parameters\n"
                             "NO EXPRESSION PROVIDED\n"
                             "Cooley Tukey st:") +
                         kCt4 + "\nHERE g_expression_st:" + kCt4 + "\ncalling expression_to_component..\n";
  EXPECT_EQ(built.out.rfind(expected, 0), 0u) << built.out;

  // Any level but 0 traces, negative ones too.
  vexa_test::Captured given = run({"-d", "-1", "-exp", "DFT_{2}", "-top", "t", "-name", "out"});
  EXPECT_EQ(given.status, 1);
  expected =
      "PROC_COMMAND_LINE1: g_expression = DFT_{2}\n"
      "PROC_COMMAND_LINE: g_name = out\n"
      "PROC_COMMAND_LINE: g_top = t\n"
      "here\n"
      "Finished parsing command line parameters\n"
      "AN EXPRESSION PROVIDED\n"
      "THE LENGTH OF THIS EXPRESSION IS: 7\n"
      "calling expression_to_component..\n";
  EXPECT_EQ(given.out.rfind(expected, 0), 0u) << given.out;
}

// Runs in the child as the callback of `run` and writes to standard error, which keeps standard
// output free for checking that the reader itself printed nothing. `debug` is the global trace
// level, not a field of the configuration. The five flag digits follow the argument order: glut,
// anneal, size series, random start, pre-schedule.
void print_configuration(const RunConfig& c) {
  std::fprintf(stderr, "debug=%d size=%d tm=%g cf=%g tsteps=%d stop=%d pert=%d gadelta=%g gaavg=%d res=%s flags=%d%d%d%d%d",
               debug, c.size, c.start_temperature, c.cooling_factor, c.temperature_steps, c.stop_steps, c.move_kind,
               c.ga_delta, c.ga_avg_length, c.resource_file.c_str(), c.glut, c.topology.anneal, c.size_series,
               c.topology.random_start, c.pre_schedule);
}

// Two defaults are not zero: gadelta is 1 and gaavg is 100. Numbers are read from their leading
// part, so "0.75x" gives 0.75 and "x" gives 0. The reader stores size -3 as it stands, since the
// range check comes later in the main body, and gaavg keeps 16 bits: 70000 - 65536 = 4464.
TEST(DriverTest, StoresEveryOption) {
  vexa_test::Captured defaults = run({"-exp", "X", "-name", "out"}, print_configuration);
  EXPECT_EQ(defaults.status, 0);
  EXPECT_EQ(defaults.err,
            "debug=0 size=0 tm=0 cf=0 tsteps=0 stop=0 pert=0 gadelta=1 gaavg=100 res= flags=00000");

  vexa_test::Captured given = run({"-exp", "X", "-name", "out", "-size", "-3", "-d", "0", "-tm", "2.5", "-cf",
                                   "0.75x", "-tsteps", "7", "-stop", "9", "-pert", "x", "-gadelta", "0.5",
                                   "-gaavg", "70000", "-res", "r.res", "-glut", "-sa", "-sr", "-rnd", "-pre"},
                                  print_configuration);
  EXPECT_EQ(given.status, 0);
  EXPECT_EQ(given.out, "");
  EXPECT_EQ(given.err,
            "debug=0 size=-3 tm=2.5 cf=0.75 tsteps=7 stop=9 pert=0 gadelta=0.5 gaavg=4464 res=r.res flags=11111");
}

}  // namespace
