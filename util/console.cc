#include "util/console.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "util/progress.h"

namespace {

const char* current_phase = "starting";

// Memory held back for the last words of a run that ran out of memory.
void* memory_reserve = nullptr;
constexpr size_t kMemoryReserveBytes = 256 * 1024;

}  // namespace

void end_process(int status) {
  std::cout.flush();
  std::fflush(stdout);
#ifdef VEXA_FUZZ
  throw Run_End{status};
#else
  std::exit(status);
#endif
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

void fatal_failure(const Failure& failure) {
  if (failure.detail.empty()) fatal(failure.out, failure.status);
  std::fflush(stdout);
  report_detail(failure.detail);
  fatal(failure.out, failure.status);
}

void set_run_phase(const char* phase) { current_phase = phase; }

void start_memory_reserve() {
  if (memory_reserve == nullptr) memory_reserve = std::malloc(kMemoryReserveBytes);
}

void fatal_out_of_memory() {
  std::free(memory_reserve);
  memory_reserve = nullptr;
  // Pieces rather than one built string: building it could fail for want of memory.
  std::fputs("ERROR: Out of memory while ", stdout);
  std::fputs(current_phase, stdout);
  std::fputs(". Good bye.\n", stdout);
  end_process(1);
}

void pause_for_input() {
  std::fflush(stdout);
  int scratch = 0;
  if (std::scanf("%d", &scratch) != 1) {
    // End of input or a non-number: the pause is over at once.
  }
}
