#include "driver/console.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "driver/progress.h"

void end_process(int status) {
  std::cout.flush();
  std::fflush(stdout);
  std::exit(status);
}

void fatal(const std::string& out_text, int status) {
  progress_end();  // the message must not land on a half-drawn progress line
  std::fputs(out_text.c_str(), stdout);
  end_process(status);
}

void report_detail(const std::string& detail) {
  progress_end();
  std::fprintf(stderr, "%s\n", detail.c_str());
  std::fflush(stderr);
}

void fatal_with_detail(const std::string& out_text, const std::string& detail) {
  std::fflush(stdout);
  report_detail(detail);
  fatal(out_text, 1);
}

void pause_for_input() {
  std::fflush(stdout);
  int scratch = 0;
  if (std::scanf("%d", &scratch) != 1) {
    // End of input or a non-number: the pause is over at once.
  }
}
