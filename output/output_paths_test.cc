/*
 * Runs check_output_paths against real files, directories and links in a temporary directory and
 * compares the resulting text. problem_of turns the result into one string, so a pass is "" and a
 * refusal is the whole detail line. The cases run from names that pass, through one refusal per
 * kind of trouble, to outputs that share a file with an input.
 */
#include "output/output_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

using vexa_test::TempDir;

// The detail of the first problem among `outputs`, or "" when they can all be written.
std::string problem_of(const std::vector<std::string>& outputs, const std::vector<RunInput>& inputs = {}) {
  OutputPathProblem problem;
  if (check_output_paths(outputs, inputs, &problem)) return "";
  // rfind with position 0 can match only at the start, so this checks the prefix of the message.
  // The detail goes back to the caller for an exact comparison.
  EXPECT_EQ(problem.message.rfind("Could not create file: ", 0), 0u) << problem.message;
  return problem.detail;
}

TEST(OutputPaths, WritableNamesPass) {
  TempDir dir;
  dir.write("out.gph", "old");  // an old output is replaced, not refused
  // The .sch name is 251 + 4 = 255 bytes, exactly the longest that passes, since only a base name
  // above the limit is refused.
  EXPECT_EQ(problem_of({dir.file("out.fig"), dir.file("out.gph"), dir.file(std::string(255 - 4, 'n') + ".sch")}), "");
  // The link's target does not exist. lstat looks at the link itself, finds no directory there,
  // and the path passes.
  std::filesystem::create_symlink(dir.file("elsewhere"), dir.file("link.gph"));
  EXPECT_EQ(problem_of({dir.file("link.gph")}), "");
}

TEST(OutputPaths, EachUnwritablePathIsNamedWithItsReason) {
  TempDir dir;
  dir.write("plain", "x");
  std::filesystem::create_directory(dir.file("out.html"));
  const std::string too_long = dir.file(std::string(252, 'n') + ".html");  // 257 bytes
  const struct {
    std::string path;
    std::string why;
  } cases[] = {
      {dir.file("missing/out.fig"), "No such file or directory; check that its folder exists and is writable"},
      {dir.file("plain/out.fig"), "Not a directory; check that its folder exists and is writable"},
      {dir.file("out.html"), "Is a directory; remove it or choose another -name"},
      {too_long, "its name has 257 bytes, more than the 255 the file system takes; choose a shorter -name"},
      {"/" + std::string(5000, 'p'), "the path has 5001 bytes, more than the system takes; choose a shorter -name"},
  };
  for (const auto& c : cases) {
    // The bad path sits between a good one and another bad one: the check must go past the first
    // and stop before the third, whose folder is missing too.
    EXPECT_EQ(problem_of({dir.file("fine.gph"), c.path, dir.file("missing/later")}),
              "vexa_gl: cannot write '" + c.path + "': " + c.why);
  }
  if (geteuid() != 0) {  // root may write anywhere
    std::filesystem::create_directory(dir.file("locked"));
    // Mode 0500 keeps read and search but drops write, so stat on the folder succeeds and access
    // is the call that fails.
    chmod(dir.file("locked").c_str(), 0500);
    EXPECT_EQ(problem_of({dir.file("locked/out.fig")}),
              "vexa_gl: cannot write '" + dir.file("locked/out.fig") + "': Permission denied; check that its folder "
              "exists and is writable");
  }
}

// An output that is one of the inputs (by its own name, a relative one, a hard link) is refused; one
// that only points at an input (a symbolic link) is replaced and the input is kept, so it passes.
TEST(OutputPaths, AnOutputThatIsAnInputIsRefused) {
  TempDir dir;
  dir.write("x.sch", "DFT 2 1 1\n");
  dir.write("weight.def", "INPUT 1\n");
  // A hard link gives x.gph the same device and inode as weight.def, which is what the check
  // compares.
  ASSERT_EQ(link(dir.file("weight.def").c_str(), dir.file("x.gph").c_str()), 0);
  std::filesystem::create_symlink(dir.file("x.sch"), dir.file("x.res"));
  std::filesystem::create_symlink(dir.file("weight.def"), dir.file("x.stg"));
  const std::vector<RunInput> inputs = {{dir.file("weight.def"), "-weights"}, {dir.file("x.res"), "-res"},
                                        {dir.file("absent.top"), "-top"}};
  // x.fig does not exist yet and passes. Inputs are looked up with stat, which follows x.res to
  // x.sch, so the inodes match; the message names the input as it was given, not the file behind
  // it.
  EXPECT_EQ(problem_of({dir.file("x.fig"), dir.file("x.sch")}, inputs),
            "vexa_gl: cannot write '" + dir.file("x.sch") + "': it is the input file " + dir.file("x.res") +
                " (-res), which the run would replace; choose another -name");
  EXPECT_EQ(problem_of({dir.file("x.gph")}, inputs),
            "vexa_gl: cannot write '" + dir.file("x.gph") + "': it is the input file " + dir.file("weight.def") +
                " (-weights), which the run would replace; choose another -name");
  // Outputs are looked up with lstat, so x.stg has the link's own inode and matches no input. The
  // loop then also reaches absent.top, whose failed stat is skipped.
  EXPECT_EQ(problem_of({dir.file("x.stg"), dir.file("x.fig")}, inputs), "");
  // The body changes the working directory and ends with _Exit, so it goes through run_captured
  // and the result comes back as a status: 1 for a refusal, 0 for a pass, 99 for a failed chdir.
  vexa_test::Captured c = vexa_test::run_captured([&] {
    if (chdir(dir.path().c_str()) != 0) std::_Exit(99);
    OutputPathProblem problem;
    std::_Exit(check_output_paths({"./x.sch"}, {{"x.res", "-res"}}, &problem) ? 0 : 1);
  });
  EXPECT_EQ(c.status, 1);
}

}  // namespace
