// Cost of the progress hooks in the pipeline's inner loops: one step recorded per node, with the
// lines off (standard error not a terminal) and with a phase running.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "util/progress.h"

namespace {

void BM_ProgressAdvance(benchmark::State& state) {
  progress_enable(true);  // stays off unless standard error is a terminal
  progress_begin("benchmark", 1u << 20);
  uint64_t step = 0;
  for (auto _ : state) {
    progress_advance(++step);
    benchmark::ClobberMemory();
  }
  progress_end();
}
BENCHMARK(BM_ProgressAdvance);

// The per-phase cost: beginning and ending a phase (a redraw and a clear when on).
void BM_ProgressPhase(benchmark::State& state) {
  progress_enable(true);
  for (auto _ : state) {
    progress_begin("benchmark", 100);
    progress_end();
  }
}
BENCHMARK(BM_ProgressPhase);

}  // namespace

BENCHMARK_MAIN();
