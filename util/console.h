// Console interactions shared by every stage: the single way a run ends on a
// fatal condition, the detail line for the user on standard error, and the
// pauses that tracing makes for input.
#ifndef VEXA_UTIL_CONSOLE_H_
#define VEXA_UTIL_CONSOLE_H_

#include <string>

#include "util/failure.h"

/// What a fuzz build throws instead of ending the process, so that one process can run many inputs.
struct Run_End {
  int status;
};

/// Flushes standard output and ends the process with `status` (in fuzz builds: throws Run_End), after
/// removing the temporary files of writers still open. When standard output could not take all of
/// the run's report (a full disk, a closed pipe), it says so on standard error and ends with status 1.
[[noreturn]] void end_process(int status);

/// Writes `out_text` to standard output as it stands and ends the process with `status`; its first
/// line also goes to standard error, through report_detail.
[[noreturn]] void fatal(const std::string& out_text, int status = 1);

/// Like fatal with status 1, with `detail` (what went wrong and what to do) as the standard-error line.
[[noreturn]] void fatal_with_detail(const std::string& out_text, const std::string& detail);

/// Ends the run as `failure` says: its detail line on standard error (its standard-output line when it
/// has no detail), its line on standard output, its status.
[[noreturn]] void fatal_failure(const Failure& failure);

/// Writes `detail` and a line end to standard error, behind "vexa_gl: " unless it starts with it: the
/// one way every warning and every failure's explanation reaches the user. The line is shown as a
/// terminal line: control bytes escaped, cut to 200 characters (util/terminal_text.h).
void report_detail(const std::string& detail);

/// Names the step the run is in ("evaluating the formula"); an out-of-memory end reports it.
/// `phase` must outlive the run (a literal).
void set_run_phase(const char* phase);

/// Ends the run with the out-of-memory line for the current phase. It allocates nothing: it first
/// gives back the reserve that start_memory_reserve set aside, so that the message can be written.
[[noreturn]] void fatal_out_of_memory();
/// Sets aside a small block for fatal_out_of_memory to give back.
void start_memory_reserve();

/// Reads one integer from standard input and ignores it; fails at once at end of input. On a
/// terminal it first says on standard error what it waits for.
void pause_for_input();

#endif  // VEXA_UTIL_CONSOLE_H_
