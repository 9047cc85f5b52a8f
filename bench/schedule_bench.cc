// The scheduler on CT, S and P at 2^10 and 2^14 points over 4 and 16 elements with one unit of each
// kind per element: makespan over the critical-path bound and over the larger bound, with and without
// pre-scheduling, and the scheduler's time against a whole run of the tool without it.
// Elements are contiguous blocks of levels (level * elements / levels), or levels dealt out
// cyclically (level mod elements).
// Target: makespan within 1.10 of the larger bound; scheduler time below the rest of the run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/bench_support.h"
#include "driver/vexa_gl.h"
#include "components/evaluate.h"
#include "formulation/build_formulation.h"
#include "pipeline/run_pipeline.h"
#include "partition/graph_adapter.h"
#include "schedule/scheduler.h"

namespace {

// One unit of each kind on every element; also shipped as examples/one_unit_each.res.
const char kOneUnitEach[] =
    "DFT 2 1 2\nT 1 3\nU 1 1\nUT 1 1\nINPUT 1 1\nOUTPUT 1 1\ntransfer 2\n";

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// In a child: builds the cleaned graph, places it and schedules it with and without -pre; writes
// "makespan_plain makespan_pre critical_path work seconds_plain seconds_pre" to `fd`.
void schedule_in_child(int fd, const char* type, int size, int elements, bool cyclic) {
  DataFlowGraph cleaned = build_cleaned_graph(build_formulation(type, size));

  auto start = std::chrono::steady_clock::now();
  PartitionGraph g = partition_graph_of(cleaned, {});
  int32_t levels = 1;
  for (int32_t l : g.level) levels = std::max(levels, l + 1);
  std::vector<int32_t> element(static_cast<size_t>(g.vertex_count));
  for (size_t v = 0; v < element.size(); ++v) {
    element[v] = cyclic ? g.level[v] % elements : static_cast<int32_t>(int64_t{g.level[v]} * elements / levels);
  }
  Resources res;
  ResourceError error;
  parse_resources(kOneUnitEach, "one_unit_each.res", &res, &error);
  Schedule plain;
  if (!schedule_graph(g, element, nullptr, res, {false}, &plain, &error)) std::_Exit(2);
  double plain_seconds = since(start);
  start = std::chrono::steady_clock::now();
  Schedule pre;
  if (!schedule_graph(g, element, nullptr, res, {true}, &pre, &error)) std::_Exit(2);
  double pre_seconds = since(start);
  std::string report = std::to_string(plain.makespan) + " " + std::to_string(pre.makespan) + " " +
                       std::to_string(plain.critical_path_bound) + " " + std::to_string(plain.work_bound) + " " +
                       std::to_string(plain_seconds) + " " + std::to_string(pre_seconds) + "\n";
  if (write(fd, report.data(), report.size()) < 0) std::_Exit(3);
}

void BM_Schedule(benchmark::State& state, const char* type, bool cyclic) {
  int size = static_cast<int>(state.range(0));
  int elements = static_cast<int>(state.range(1));
  char tmpl[] = "/tmp/vexa_bench_XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::ofstream(dir + "/weight.def") << "DFT 2 5\nT 3\nU 1\nUT 2\nINPUT 1\nOUTPUT 1\nROOT 0\n";
  std::string size_text = std::to_string(size);
  long long plain = 0, pre = 0, critical = 0, work = 0;
  double plain_seconds = 0, pre_seconds = 0, run_seconds = 0;
  for (auto _ : state) {
    vexa_bench::ChildRun run = vexa_bench::run_child([&](int fd) { schedule_in_child(fd, type, size, elements, cyclic); });
    if (run.status != 0) state.SkipWithError("schedule failed");
    std::istringstream(run.report) >> plain >> pre >> critical >> work >> plain_seconds >> pre_seconds;
    vexa_bench::ChildRun whole = vexa_bench::run_child([&](int) {
      if (chdir(dir.c_str()) != 0) std::_Exit(127);
      execl(VEXA_GL_BINARY, VEXA_GL_BINARY, "-type", type, "-size", size_text.c_str(), "-name", "b",
            static_cast<char*>(nullptr));
      std::_Exit(127);
    });
    run_seconds = whole.seconds;
    state.SetIterationTime(plain_seconds);
  }
  std::filesystem::remove_all(dir);
  double larger = static_cast<double>(std::max(critical, work));
  state.counters["makespan"] = static_cast<double>(plain);
  state.counters["over_cp"] = static_cast<double>(plain) / static_cast<double>(critical);
  state.counters["over_bound"] = static_cast<double>(plain) / larger;
  state.counters["pre_over_bound"] = static_cast<double>(pre) / larger;
  state.counters["sched_ms"] = plain_seconds * 1e3;
  state.counters["pre_ms"] = pre_seconds * 1e3;
  state.counters["run_ms"] = run_seconds * 1e3;
}

void sizes_and_elements(benchmark::internal::Benchmark* b) {
  for (int size : {1 << 10, 1 << 14}) {
    for (int elements : {4, 16}) b->Args({size, elements});
  }
  b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}

BENCHMARK_CAPTURE(BM_Schedule, CT_blocks, "CT", false)->Apply(sizes_and_elements);
BENCHMARK_CAPTURE(BM_Schedule, S_blocks, "S", false)->Apply(sizes_and_elements);
BENCHMARK_CAPTURE(BM_Schedule, P_blocks, "P", false)->Apply(sizes_and_elements);
BENCHMARK_CAPTURE(BM_Schedule, CT_cyclic, "CT", true)->Apply(sizes_and_elements);
BENCHMARK_CAPTURE(BM_Schedule, S_cyclic, "S", true)->Apply(sizes_and_elements);
BENCHMARK_CAPTURE(BM_Schedule, P_cyclic, "P", true)->Apply(sizes_and_elements);

}  // namespace

BENCHMARK_MAIN();
