// Evaluation cost of the five builder formulas from 2^4 to 2^16 points: wall time, peak resident
// memory, parts made and leaf devices of the evaluated tree. Each run is a fresh child process.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench/bench_support.h"
#include "components/evaluate.h"
#include "components/part_arena.h"
#include "formulation/build_formulation.h"

namespace {

void BM_Evaluate(benchmark::State& state, const char* type) {
  int size = static_cast<int>(state.range(0));
  double components = 0, devices = 0, rss = 0, seconds = 0;
  for (auto _ : state) {
    vexa_bench::ChildRun run = vexa_bench::run_child([&](int report) {
      PartArena parts;
      int32_t top = *evaluate_formula(parts, build_formulation(type, size));
      std::string line = std::to_string(parts.part_count()) + " " + std::to_string(parts.part(top).leaf_devices);
      if (write(report, line.data(), line.size()) < 0) std::_Exit(2);
    });
    if (run.status != 0) state.SkipWithError("evaluation failed");
    state.SetIterationTime(run.seconds);
    seconds = run.seconds;
    std::sscanf(run.report.c_str(), "%lf %lf", &components, &devices);
    rss = static_cast<double>(run.peak_rss_kib) * 1024.0;
  }
  state.counters["parts"] = components;
  state.counters["devices"] = devices;
  state.counters["peak_rss_MiB"] = rss / (1024.0 * 1024.0);
  state.counters["ns_per_device"] = devices > 0 ? seconds * 1e9 / devices : 0;
}

VEXA_BENCH_ALL_TYPES(BM_Evaluate);

}  // namespace

BENCHMARK_MAIN();
