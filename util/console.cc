#include "util/console.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "util/pending_files.h"
#include "util/progress.h"
#include "util/terminal_text.h"

namespace {

const char* current_phase = "starting";

// Memory held back for the last words of a run that ran out of memory.
void* memory_reserve = nullptr;
constexpr size_t kMemoryReserveBytes = 256 * 1024;

// Flushes standard output; false, with the reason, when something written to it was lost.
bool standard_output_written(std::string* reason) {
  // stdout first: std::cout, which shares its buffer, would flush it and lose the reason of a failure.
  errno = 0;
  bool flushed = std::fflush(stdout) == 0;
  int flush_error = errno;
  std::cout.flush();
  if (flushed && !std::ferror(stdout) && !std::cout.fail()) return true;
  // An earlier write that failed leaves no reason behind; the flush's own is the one known.
  *reason = !flushed && flush_error != 0 ? std::strerror(flush_error) : "a write failed";
  return false;
}

}  // namespace

void end_process(int status) {
  // Files of writers that the end cut short (another writer's failure): none outlives the run.
  remove_pending_files();
  std::string reason;
  if (!standard_output_written(&reason)) {
    // The report is the product: a run whose report is lost has failed, whatever it wrote.
    report_detail("vexa_gl: the report on standard output was lost: " + reason);
    status = 1;
  }
#ifdef VEXA_FUZZ
  throw Run_End{status};
#else
  std::exit(status);
#endif
}

void fatal(const std::string& out_text, int status) {
  progress_end();  // the message must not land on a half-drawn progress line
  std::fwrite(out_text.data(), 1, out_text.size(), stdout);  // every byte, a NUL too
  end_process(status);
}

void report_detail(const std::string& detail) {
  progress_end();
  std::string line = terminal_line(detail);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void fatal_with_detail(const std::string& out_text, const std::string& detail) {
  std::fflush(stdout);
  report_detail(detail);
  fatal(out_text, 1);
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
