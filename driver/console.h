// Console interactions shared by every stage: the single way a run ends on a
// fatal condition, the detail line for the user on standard error, and the
// pauses that tracing makes for input.
#ifndef VEXA_DRIVER_CONSOLE_H_
#define VEXA_DRIVER_CONSOLE_H_

#include <string>

/// Flushes standard output and ends the process with `status`.
[[noreturn]] void end_process(int status);

/// Writes `out_text` to standard output as it stands and ends the process with `status`.
[[noreturn]] void fatal(const std::string& out_text, int status = 1);

/// Like fatal with status 1, and first writes `detail` and a line end to standard error.
[[noreturn]] void fatal_with_detail(const std::string& out_text, const std::string& detail);

/// Writes `detail` and a line end to standard error (the line that helps a user find a mistake).
void report_detail(const std::string& detail);

/// Reads one integer from standard input and ignores it; fails at once at end of input.
void pause_for_input();

#endif  // VEXA_DRIVER_CONSOLE_H_
