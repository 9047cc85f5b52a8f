#include "util/progress.h"

#include <gtest/gtest.h>

#include "tests/test_support.h"

namespace {

TEST(ProgressTest, LineShowsStepsShareAndTime) {
  const struct {
    uint64_t done, total;
    double seconds;
    const char* line;
  } cases[] = {
      {0, 91, 0.0, "vexa_gl: evaluation 0/91 (0%) 0.0 s"},
      {45, 91, 1.26, "vexa_gl: evaluation 45/91 (49%) 1.3 s"},
      {91, 91, 12.0, "vexa_gl: evaluation 91/91 (100%) 12.0 s"},
      {95, 91, 1.0, "vexa_gl: evaluation 91/91 (100%) 1.0 s"},  // never beyond the total
      {0, 0, 0.04, "vexa_gl: evaluation 0.0 s"},                  // no total, nothing counted
      {1234567, 0, 2.0, "vexa_gl: evaluation 1234567 2.0 s"},      // no total, a count
      {5000000000ull, 10000000000ull, 3.0, "vexa_gl: evaluation 5000000000/10000000000 (50%) 3.0 s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(progress_line("evaluation", c.done, c.total, c.seconds), c.line) << c.done << "/" << c.total;
  }
}

// Standard error of the test child is a file: turning the lines on must not write anything.
TEST(ProgressTest, NothingReachesStandardErrorThatIsNoTerminal) {
  vexa_test::Captured c = vexa_test::run_captured([] {
    progress_enable(true);
    progress_begin("lowering", 10);
    progress_advance(5);
    progress_end();
    progress_end();  // a second end is harmless
  });
  EXPECT_EQ(c.status, 0);
  EXPECT_EQ(c.err, "");
  EXPECT_EQ(c.out, "");
}

}  // namespace
