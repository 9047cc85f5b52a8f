#include "util/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/test_support.h"

namespace {

// Standard output pointed at `path` (opened for writing), in the child of run_captured.
void point_standard_output_at(const char* path) {
  int fd = open(path, O_WRONLY);
  if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) std::_Exit(99);
  close(fd);
}

// A report that the standard output could not take is a failed run, whatever status it ended with.
TEST(EndProcess, LostReportEndsWithStatusOneAndSaysSo) {
  for (int status : {0, 1, 3}) {
    vexa_test::Captured c = vexa_test::run_captured([&] {
      point_standard_output_at("/dev/full");
      std::printf("Created file: out.fig\n");
      end_process(status);
    });
    EXPECT_EQ(c.status, 1) << status;
    EXPECT_EQ(c.err, "vexa_gl: the report on standard output was lost: No space left on device\n") << status;
  }
  // A report larger than the stream's buffer fails while it is written, before the end.
  vexa_test::Captured c = vexa_test::run_captured([] {
    point_standard_output_at("/dev/full");
    for (int i = 0; i < 100000; ++i) std::printf("line %d\n", i);
    end_process(0);
  });
  EXPECT_EQ(c.status, 1);
  EXPECT_EQ(c.err.rfind("vexa_gl: the report on standard output was lost: ", 0), 0u) << c.err;
}

TEST(EndProcess, ClosedPipeIsALostReport) {
  vexa_test::Captured c = vexa_test::run_captured([] {
    signal(SIGPIPE, SIG_IGN);  // the write then fails with EPIPE instead of ending the process
    int ends[2];
    if (pipe(ends) != 0 || dup2(ends[1], STDOUT_FILENO) < 0) std::_Exit(99);
    close(ends[0]);
    close(ends[1]);
    std::printf("Schedule makespan: 3 cycles\n");
    end_process(0);
  });
  EXPECT_EQ(c.status, 1);
  EXPECT_EQ(c.err, "vexa_gl: the report on standard output was lost: Broken pipe\n");
}

TEST(EndProcess, WrittenReportKeepsTheStatus) {
  for (int status : {0, 1}) {
    vexa_test::Captured c = vexa_test::run_captured([&] {
      std::printf("Created file: out.fig\n");
      end_process(status);
    });
    EXPECT_EQ(c.status, status);
    EXPECT_EQ(c.out, "Created file: out.fig\n");
    EXPECT_EQ(c.err, "");
  }
}

}  // namespace
