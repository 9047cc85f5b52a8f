// The scheduler, each measurement in a fresh process:
//  - Quality: makespan over the larger lower bound for the five builder types at 2^10 and 2^14
//    points, with one unit of each kind (examples/one_unit_each.res) and with a bottleneck (four DFT
//    and input units, one output unit), on one element and on four (levels in blocks), without and
//    with -pre. Target: within 1.10 of the bound where the bound is tight (see the README).
//  - Cost: the scheduling step's time and the bytes it allocates at its peak, per operation, for
//    Cooley-Tukey and Pease at 2^16, 2^18 and 2^20 points on one element with one unit each, beside
//    a whole -nofig run of the tool without -res; and the step with -pre. Targets: the step within
//    the rest of the run, at most 60 bytes per operation, -pre within twice the step.
//  - Streaming: the initiation interval over its bound for the five types at 2^10 and 2^14 points.
//    Target: at most 1.05.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>

#include "bench/bench_support.h"
#include "formulation/build_formulation.h"
#include "partition/graph_adapter.h"
#include "pipeline/run_pipeline.h"
#include "schedule/scheduler.h"

// Bytes allocated by this process now and at most since the last reset: the scheduling step's own
// memory is its peak less what it found allocated.
namespace {
std::atomic<long long> allocated{0};
std::atomic<long long> peak_allocated{0};
}  // namespace

void* operator new(size_t bytes) {
  void* p = std::malloc(bytes);
  if (p == nullptr) throw std::bad_alloc();
  long long now = allocated += static_cast<long long>(malloc_usable_size(p));
  long long peak = peak_allocated;
  while (now > peak && !peak_allocated.compare_exchange_weak(peak, now)) {
  }
  return p;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  allocated -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace {

const char kOneUnitEach[] = "DFT 2 1 2\nT 1 3\nU 1 1\nUT 1 1\nINPUT 1 1\nOUTPUT 1 1\ntransfer 2\n";
const char kBottleneck[] = "DFT 2 4 2\nT 2 3\nU 1 1\nUT 1 1\nINPUT 4 1\nOUTPUT 1 1\ntransfer 2\n";

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

Resources resources(const char* text) {
  Resources res;
  ResourceError error;
  if (!parse_resources(text, "bench.res", &res, &error)) std::_Exit(2);
  return res;
}

// Levels in `elements` contiguous blocks (all on element 0 for one).
std::vector<int32_t> blocks(const PartitionGraph& g, int elements) {
  if (elements == 1) return {};
  int32_t levels = 1;
  for (int32_t l : g.level) levels = std::max(levels, l + 1);
  std::vector<int32_t> element(static_cast<size_t>(g.vertex_count));
  for (size_t v = 0; v < element.size(); ++v) element[v] = static_cast<int32_t>(int64_t{g.level[v]} * elements / levels);
  return element;
}

void report(int fd, const std::string& text) {
  if (write(fd, text.data(), text.size()) < 0) std::_Exit(3);
}

// Makespan over the larger bound, without and with -pre.
void BM_Quality(benchmark::State& state, const char* type, const char* units) {
  const int size = static_cast<int>(state.range(0));
  const int elements = static_cast<int>(state.range(1));
  double plain = 0, pre = 0, bound = 0;
  for (auto _ : state) {
    vexa_bench::ChildRun run = vexa_bench::run_child([&](int fd) {
      PartitionGraph g = partition_graph_of(build_cleaned_graph(build_formulation(type, size)), {});
      std::vector<int32_t> element = blocks(g, elements);
      Resources res = resources(units);
      Schedule a, b;
      ResourceError error;
      if (!schedule_graph(g, element, nullptr, res, {false, false}, &a, &error)) std::_Exit(2);
      if (!schedule_graph(g, element, nullptr, res, {true, false}, &b, &error)) std::_Exit(2);
      report(fd, std::to_string(a.makespan) + " " + std::to_string(b.makespan) + " " +
                     std::to_string(std::max(a.pool_bound, a.critical_path_bound)) + "\n");
    });
    if (run.status != 0) state.SkipWithError("schedule failed");
    std::istringstream(run.report) >> plain >> pre >> bound;
    state.SetIterationTime(run.seconds);
  }
  state.counters["over_bound"] = plain / bound;
  state.counters["pre_over_bound"] = pre / bound;
  state.counters["bound"] = bound;
}

void quality_sizes(benchmark::internal::Benchmark* b) {
  for (int size : {1 << 10, 1 << 14}) {
    for (int elements : {1, 4}) b->Args({size, elements});
  }
  b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}

#define VEXA_QUALITY(type)                                                                                    \
  BENCHMARK_CAPTURE(BM_Quality, type##_one_unit_each, #type, kOneUnitEach)->Apply(quality_sizes);            \
  BENCHMARK_CAPTURE(BM_Quality, type##_bottleneck, #type, kBottleneck)->Apply(quality_sizes)
VEXA_QUALITY(CT);
VEXA_QUALITY(GS);
VEXA_QUALITY(S);
VEXA_QUALITY(TS);
VEXA_QUALITY(P);

// The step's time and peak bytes per operation, with and without -pre, beside a whole run without -res.
void BM_Cost(benchmark::State& state, const char* type) {
  const int size = static_cast<int>(state.range(0));
  char tmpl[] = "/tmp/vexa_bench_XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::ofstream(dir + "/weight.def") << "DFT 2 5\nT 3\nU 1\nUT 2\nINPUT 1\nOUTPUT 1\nROOT 0\n";
  std::string size_text = std::to_string(size);
  double ops = 0, step = 0, bytes = 0, pre_step = 0, pre_bytes = 0, run_seconds = 0;
  for (auto _ : state) {
    for (bool with_pre : {false, true}) {
      vexa_bench::ChildRun run = vexa_bench::run_child([&](int fd) {
        PartitionGraph g = partition_graph_of(build_cleaned_graph(build_formulation(type, size)), {});
        Resources res = resources(kOneUnitEach);
        long long before = allocated;
        peak_allocated = before;
        auto start = std::chrono::steady_clock::now();
        Schedule s;
        ResourceError error;
        if (!schedule_graph(g, {}, nullptr, res, {with_pre, false}, &s, &error)) std::_Exit(2);
        double seconds = since(start);
        report(fd, std::to_string(g.vertex_count - 1) + " " + std::to_string(seconds) + " " +
                       std::to_string(peak_allocated - before) + "\n");
      });
      if (run.status != 0) state.SkipWithError("schedule failed");
      double peak = 0;
      std::istringstream(run.report) >> ops >> (with_pre ? pre_step : step) >> peak;
      (with_pre ? pre_bytes : bytes) = peak / ops;
    }
    vexa_bench::ChildRun whole = vexa_bench::run_child([&](int) {
      if (chdir(dir.c_str()) != 0) std::_Exit(127);
      execl(VEXA_GL_BINARY, VEXA_GL_BINARY, "-type", type, "-size", size_text.c_str(), "-name", "b", "-nofig", "-q",
            static_cast<char*>(nullptr));
      std::_Exit(127);
    });
    run_seconds = whole.seconds;
    state.SetIterationTime(step);
  }
  std::filesystem::remove_all(dir);
  state.counters["operations"] = ops;
  state.counters["step_ms"] = step * 1e3;
  state.counters["run_ms"] = run_seconds * 1e3;
  state.counters["step_over_run"] = step / run_seconds;
  state.counters["bytes_per_op"] = bytes;
  state.counters["pre_ms"] = pre_step * 1e3;
  state.counters["pre_over_step"] = pre_step / step;
  state.counters["pre_bytes_per_op"] = pre_bytes;
}

void cost_sizes(benchmark::internal::Benchmark* b) {
  for (int k : {16, 18, 20}) b->Arg(1 << k);
  b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}

BENCHMARK_CAPTURE(BM_Cost, CT, "CT")->Apply(cost_sizes);
BENCHMARK_CAPTURE(BM_Cost, P, "P")->Apply(cost_sizes);

// The initiation interval of a streamed schedule over its bound, and the latency over the makespan of
// one transform alone.
void BM_Stream(benchmark::State& state, const char* type, const char* units) {
  const int size = static_cast<int>(state.range(0));
  double period = 0, bound = 0, latency = 0, makespan = 0;
  for (auto _ : state) {
    vexa_bench::ChildRun run = vexa_bench::run_child([&](int fd) {
      PartitionGraph g = partition_graph_of(build_cleaned_graph(build_formulation(type, size)), {});
      Resources res = resources(units);
      Schedule alone, streamed;
      ResourceError error;
      if (!schedule_graph(g, {}, nullptr, res, {false, false}, &alone, &error)) std::_Exit(2);
      if (!schedule_graph(g, {}, nullptr, res, {false, true}, &streamed, &error)) std::_Exit(2);
      report(fd, std::to_string(streamed.streaming.period) + " " + std::to_string(streamed.streaming.period_bound) +
                     " " + std::to_string(streamed.streaming.latency) + " " + std::to_string(alone.makespan) + "\n");
    });
    if (run.status != 0) state.SkipWithError("schedule failed");
    std::istringstream(run.report) >> period >> bound >> latency >> makespan;
    state.SetIterationTime(run.seconds);
  }
  state.counters["interval"] = period;
  state.counters["interval_over_bound"] = period / bound;
  state.counters["latency_over_makespan"] = latency / makespan;
}

void stream_sizes(benchmark::internal::Benchmark* b) {
  for (int size : {1 << 10, 1 << 14}) b->Arg(size);
  b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}

#define VEXA_STREAM(type)                                                                                   \
  BENCHMARK_CAPTURE(BM_Stream, type##_one_unit_each, #type, kOneUnitEach)->Apply(stream_sizes);            \
  BENCHMARK_CAPTURE(BM_Stream, type##_bottleneck, #type, kBottleneck)->Apply(stream_sizes)
VEXA_STREAM(CT);
VEXA_STREAM(GS);
VEXA_STREAM(S);
VEXA_STREAM(TS);
VEXA_STREAM(P);

}  // namespace

BENCHMARK_MAIN();
