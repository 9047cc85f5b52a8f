// Evaluation and lowering of the five builder formulas from 2^10 to 2^20 points into the cleaned
// graph, each size in a fresh child process: the lowering's wall time and time per vertex, the peak
// resident memory after evaluation and after lowering (VmHWM), the peak per vertex, and the memory
// estimate that decides whether a run may start.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <string>

#include "bench/bench_support.h"
#include "components/part_arena.h"
#include "components/evaluate.h"
#include "formulation/build_formulation.h"
#include "graph/forward_lowering.h"

namespace {

// The process's peak resident memory so far, in KiB.
long peak_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Lowering(benchmark::State& state, const char* type) {
  int size = static_cast<int>(state.range(0));
  double evaluate_s = 0, lower_s = 0, vertices = 0, edges = 0, evaluated_kib = 0, peak = 0,
         estimate = 0, lower_cpu_s = 0;
  for (auto _ : state) {
    vexa_bench::ChildRun run = vexa_bench::run_child([&](int report) {
      std::string formula = build_formulation(type, size);
      auto start = std::chrono::steady_clock::now();
      PartArena parts;
      int32_t top = *evaluate_formula(parts, formula);
      double evaluated = seconds_since(start);
      long evaluated_peak = peak_kib();
      double estimate = static_cast<double>(estimate_lowering(parts, top).bytes);
      start = std::chrono::steady_clock::now();
      std::clock_t cpu_start = std::clock();
      DataFlowGraph graph = std::move(*lower_to_graph(parts, top));
      double lowered = seconds_since(start);
      double lowered_cpu = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
      char line[256];
      int n = std::snprintf(line, sizeof line, "%f %f %u %llu %ld %ld %f %f", evaluated, lowered,
                            graph.vertex_count(), static_cast<unsigned long long>(graph.edge_count()),
                            evaluated_peak, peak_kib(), estimate, lowered_cpu);
      if (write(report, line, static_cast<size_t>(n)) < 0) std::_Exit(2);
    });
    if (run.status != 0) state.SkipWithError("lowering failed");
    std::sscanf(run.report.c_str(), "%lf %lf %lf %lf %lf %lf %lf %lf", &evaluate_s, &lower_s, &vertices, &edges,
                &evaluated_kib, &peak, &estimate, &lower_cpu_s);
    state.SetIterationTime(lower_s);
  }
  state.counters["vertices"] = vertices;
  state.counters["edges"] = edges;
  state.counters["evaluate_s"] = evaluate_s;
  state.counters["ns_per_vertex"] = vertices > 0 ? lower_s * 1e9 / vertices : 0;
  // Processor time is steadier than wall time on a shared machine.
  state.counters["cpu_ns_per_vertex"] = vertices > 0 ? lower_cpu_s * 1e9 / vertices : 0;
  state.counters["evaluated_MiB"] = evaluated_kib / 1024.0;
  state.counters["peak_MiB"] = peak / 1024.0;
  state.counters["B_per_vertex"] = vertices > 0 ? peak * 1024.0 / vertices : 0;
  state.counters["estimate_MiB"] = estimate / (1024.0 * 1024.0);
}

void large_sizes(benchmark::internal::Benchmark* b) {
  for (int k = 10; k <= 20; k += 2) b->Arg(1 << k);
  b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}

BENCHMARK_CAPTURE(BM_Lowering, CT, "CT")->Apply(large_sizes);
BENCHMARK_CAPTURE(BM_Lowering, GS, "GS")->Apply(large_sizes);
BENCHMARK_CAPTURE(BM_Lowering, S, "S")->Apply(large_sizes);
BENCHMARK_CAPTURE(BM_Lowering, TS, "TS")->Apply(large_sizes);
BENCHMARK_CAPTURE(BM_Lowering, P, "P")->Apply(large_sizes);

}  // namespace

BENCHMARK_MAIN();
