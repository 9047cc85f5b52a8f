// Running the tool many times in one process, as the fuzz targets do: the reset of everything a
// run leaves behind, and a guard that turns the run's end into a return. This unit is the one place
// that knows the tool's global state; a new target only calls the three functions below.
#ifndef VEXA_FUZZ_RUN_STATE_H_
#define VEXA_FUZZ_RUN_STATE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

/// Makes a fresh scratch directory, holding a weight.def that prices every kind, for the runs to
/// work in, and points standard input and output at /dev/null. Called once per process; later
/// calls do nothing.
void prepare_fuzz_process();

/// Puts every global of a run back to its start value and frees what the last run allocated.
void reset_run_state();

/// Resets the state, runs `steps` as one run of the tool in the scratch directory, calls `inspect` (when given) to look at
/// what the run left, and resets the state again. Returns the status the run ended with, or -1
/// when `steps` returned without ending the run.
int run_once(const std::function<void()>& steps, const std::function<void()>& inspect = {});

/// The input as a text, cut at `max_length` bytes so that every execution stays fast.
std::string input_text(const uint8_t* data, size_t size, size_t max_length);

#endif  // VEXA_FUZZ_RUN_STATE_H_
