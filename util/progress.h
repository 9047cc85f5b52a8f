// One progress line per phase of a long run, on standard error, redrawn in place about ten times
// a second with the steps done and the elapsed time, and cleared when the phase ends. It appears
// only when turned on and standard error is a terminal, so files, pipes and standard output never
// see it; a terminal whose TERM is dumb or unset gets no escape sequences, only carriage returns.
#ifndef VEXA_UTIL_PROGRESS_H_
#define VEXA_UTIL_PROGRESS_H_

#include <cstdint>
#include <string>

/// Turns the lines on when `wanted` and standard error is a terminal; off otherwise.
void progress_enable(bool wanted);

/// Starts the phase `name` of `total` steps (0: the total is unknown) and shows its line.
void progress_begin(const std::string& name, uint64_t total = 0);

/// Records that `done` steps of the current phase are done; cheap enough for inner loops.
void progress_advance(uint64_t done);

/// Ends the current phase and clears its line; harmless when no phase is running.
void progress_end();

/// The text of a line: "vexa_gl: NAME DONE/TOTAL (P%) S.s s", or "... DONE S.s s" without a total.
std::string progress_line(const std::string& name, uint64_t done, uint64_t total, double seconds);

#endif  // VEXA_UTIL_PROGRESS_H_
