#include "util/console.h"

#include <unistd.h>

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
    report_detail("the report on standard output was lost: " + reason);
    status = 1;
  }
#ifdef VEXA_FUZZ
  throw Run_End{status};
#else
  std::exit(status);
#endif
}

namespace {

// The standard-error line of a failure that brings none of its own: its standard-output line, so
// that a script that discards standard output still sees why the run failed.
std::string detail_of(const std::string& out_text) {
  size_t start = out_text.find_first_not_of('\n');
  if (start == std::string::npos) return "the run failed";
  size_t end = out_text.find('\n', start);
  return out_text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

[[noreturn]] void fail_with(const std::string& out_text, const std::string& detail, int status) {
  std::fflush(stdout);
  report_detail(detail);
  progress_end();  // the message must not land on a half-drawn progress line
  std::fwrite(out_text.data(), 1, out_text.size(), stdout);  // every byte, a NUL too
  end_process(status);
}

}  // namespace

void fatal(const std::string& out_text, int status) { fail_with(out_text, detail_of(out_text), status); }

void report_detail(const std::string& detail) {
  progress_end();
  // Every line starts with the tool's name, whoever wrote it, so that it stands out among the
  // lines of other programs.
  // It is shown as a terminal line: control bytes escaped, a long line cut in the middle.
  const char* prefix = detail.rfind("vexa_gl: ", 0) == 0 ? "" : "vexa_gl: ";
  std::string line = terminal_line(prefix + detail);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void fatal_with_detail(const std::string& out_text, const std::string& detail) { fail_with(out_text, detail, 1); }

void fatal_failure(const Failure& failure) {
  fail_with(failure.out, failure.detail.empty() ? detail_of(failure.out) : failure.detail, failure.status);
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
  std::fflush(stdout);
  std::fputs("vexa_gl: out of memory while ", stderr);
  std::fputs(current_phase, stderr);
  std::fputs("; free memory or raise the limit (ulimit -v), or make the run smaller (-nofig, a smaller -size)\n",
             stderr);
  end_process(1);
}

void pause_for_input() {
  std::fflush(stdout);
  // Someone at a terminal would otherwise see a run that hangs.
  if (isatty(STDIN_FILENO) == 1) {
    std::fputs("vexa_gl: paused by -d: type a number and Enter to go on (Ctrl-D: no more pauses)\n", stderr);
  }
  int scratch = 0;
  if (std::scanf("%d", &scratch) != 1) {
    // End of input or a non-number: the pause is over at once.
  }
}
