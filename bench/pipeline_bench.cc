// Whole runs of the built tool for the five builder types from 2^4 to 2^16 points: wall time,
// peak resident memory, and the vertices and edges of the written graph.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_support.h"

namespace {

void BM_Pipeline(benchmark::State& state, const char* type) {
  std::string size = std::to_string(state.range(0));
  char tmpl[] = "/tmp/vexa_bench_XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::ofstream(dir + "/weight.def") << "DFT 2 5\nINPUT 1\nOUTPUT 1\nROOT 0\n";
  double vertices = 0, edges = 0, rss = 0;
  for (auto _ : state) {
    vexa_bench::ChildRun run = vexa_bench::run_child([&](int) {
      if (chdir(dir.c_str()) != 0) std::_Exit(127);
      execl(VEXA_GL_BINARY, VEXA_GL_BINARY, "-type", type, "-size", size.c_str(), "-name", "b",
            static_cast<char*>(nullptr));
      std::_Exit(127);
    });
    if (run.status != 1) state.SkipWithError("run failed");
    state.SetIterationTime(run.seconds);
    rss = static_cast<double>(run.peak_rss_kib) * 1024.0;
    std::ifstream gph(dir + "/b.gph");
    gph >> vertices >> edges;
  }
  std::filesystem::remove_all(dir);
  state.counters["vertices"] = vertices;
  state.counters["edges"] = edges;
  state.counters["peak_rss_MiB"] = rss / (1024.0 * 1024.0);
}

VEXA_BENCH_ALL_TYPES(BM_Pipeline);

}  // namespace

BENCHMARK_MAIN();
