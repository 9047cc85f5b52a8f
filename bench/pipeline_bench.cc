// Whole runs of the built tool, each a fresh process, for the five builder types from 2^10 to 2^20
// points, with and without the drawing: wall time, peak resident memory, the vertices and edges of
// the written graph, and as the floor, the time to write the same bytes (the three files) through
// buffers of the same size into the same folder, also per vertex. Time per vertex is also given
// past the start-up (the time of the smallest run, which every run pays once, taken beside each
// row's runs), both as wall time and as the processor time of all the run's threads; the second
// leaves out the time a run waits for the disk, which sets the pace once the files outgrow what
// the kernel holds back in memory. Wall time past the start-up is also given per byte written.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace {

// Seconds to write `bytes` into a new file of `dir` in 1 MiB pieces, as the tool writes, and put it in place.
double write_floor(const std::string& dir, uintmax_t bytes) {
  std::vector<char> piece(1u << 20, 'x');
  auto start = std::chrono::steady_clock::now();
  std::string temp = dir + "/floor.tmp";
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  for (uintmax_t left = bytes; left > 0;) {
    size_t n = left < piece.size() ? static_cast<size_t>(left) : piece.size();
    if (write(fd, piece.data(), n) != static_cast<ssize_t>(n)) break;
    left -= n;
  }
  close(fd);
  std::rename(temp.c_str(), (dir + "/floor.bin").c_str());
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::filesystem::remove(dir + "/floor.bin");
  return s;
}

struct StartUp {
  double seconds = 1e9;      // wall time
  double cpu_seconds = 1e9;  // processor time
};

// The tool's smallest whole run (CT of 2 points, no drawing) in `dir`: process start, reading the
// weight table and creating the files, which every run pays once whatever its size.
vexa_bench::ChildRun smallest_run(const std::string& dir) {
  vexa_bench::ChildRun run = vexa_bench::run_child([&](int) {
    if (chdir(dir.c_str()) != 0) std::_Exit(127);
    const char* argv[] = {VEXA_GL_BINARY, "-type", "CT", "-size", "2", "-name", "s", "-nofig", nullptr};
    execv(VEXA_GL_BINARY, const_cast<char* const*>(argv));
    std::_Exit(127);
  });
  std::error_code ec;
  for (const char* ext : {".gph", ".stg"}) std::filesystem::remove(dir + "/s" + ext, ec);
  return run;
}

void BM_Pipeline(benchmark::State& state, const char* type, bool drawing) {
  std::string size = std::to_string(state.range(0));
  char tmpl[] = "/tmp/vexa_bench_XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::ofstream(dir + "/weight.def") << "DFT 2 5\nINPUT 1\nOUTPUT 1\nROOT 0\n";
  double vertices = 0, edges = 0, rss = 0, seconds = 0, cpu_seconds = 0, floor = 0, written = 0;
  // A small run lasts milliseconds, and one slow start on a shared machine moves its figure by
  // more than any change of the tool: each iteration takes the best of as many runs as make up
  // about a quarter of a million points, and at least one.
  const int runs = std::max(1, (1 << 18) / static_cast<int>(state.range(0)));
  // The start-up is taken beside the row's own runs, at least twenty times: on a shared machine it
  // differs by a third from one minute to the next, and it is most of a small run.
  StartUp start;
  for (auto _ : state) {
    seconds = 1e9;
    cpu_seconds = 1e9;
    floor = 1e9;
    for (int r = 0; r < std::max(runs, 20); ++r) {
      vexa_bench::ChildRun smallest = smallest_run(dir);
      start.seconds = std::min(start.seconds, smallest.seconds);
      start.cpu_seconds = std::min(start.cpu_seconds, smallest.cpu_seconds);
      if (r >= runs) continue;
      vexa_bench::ChildRun run = vexa_bench::run_child([&](int) {
        if (chdir(dir.c_str()) != 0) std::_Exit(127);
        std::vector<const char*> argv = {VEXA_GL_BINARY, "-type", type, "-size", size.c_str(), "-name", "b"};
        if (!drawing) argv.push_back("-nofig");
        argv.push_back(nullptr);
        execv(VEXA_GL_BINARY, const_cast<char* const*>(argv.data()));
        std::_Exit(127);
      });
      seconds = std::min(seconds, run.seconds);
      cpu_seconds = std::min(cpu_seconds, run.cpu_seconds);
      rss = std::max(rss, static_cast<double>(run.peak_rss_kib) * 1024.0);
      std::ifstream gph(dir + "/b.gph");
      if (!(gph >> vertices >> edges)) state.SkipWithError("run wrote no graph file");
      uintmax_t bytes = 0;
      for (const char* ext : {".fig", ".gph", ".stg"}) {
        std::error_code ec;
        uintmax_t n = std::filesystem::file_size(dir + "/b" + ext, ec);
        if (!ec) bytes += n;
        std::filesystem::remove(dir + "/b" + ext, ec);
      }
      written = static_cast<double>(bytes);
      floor = std::min(floor, write_floor(dir, bytes));
    }
    state.SetIterationTime(seconds);
  }
  std::filesystem::remove_all(dir);
  state.counters["vertices"] = vertices;
  state.counters["edges"] = edges;
  state.counters["peak_rss_MiB"] = rss / (1024.0 * 1024.0);
  state.counters["B_per_vertex"] = vertices > 0 ? rss / vertices : 0;
  state.counters["ns_per_vertex"] = vertices > 0 ? seconds * 1e9 / vertices : 0;
  // The same past the start-up that every run pays once, which dominates the smallest sizes.
  auto ns_past_start_per = [](double total, double start, double units) {
    return units > 0 && total > start ? (total - start) * 1e9 / units : 0;
  };
  state.counters["ns_per_vertex_past_start"] = ns_past_start_per(seconds, start.seconds, vertices);
  state.counters["cpu_ns_per_vertex_past_start"] = ns_past_start_per(cpu_seconds, start.cpu_seconds, vertices);
  // The files hold more bytes per vertex as the graph grows, since its vertex numbers get longer:
  // the time per byte written shows whether the run's pace holds at that.
  state.counters["bytes_per_vertex"] = vertices > 0 ? written / vertices : 0;
  state.counters["ns_per_byte_past_start"] = ns_past_start_per(seconds, start.seconds, written);
  state.counters["start_up_ms"] = start.seconds * 1e3;
  state.counters["floor_s"] = floor;
  // Where the floor's own time per vertex rises, the disk sets the pace of any run writing these bytes.
  state.counters["floor_ns_per_vertex"] = vertices > 0 ? floor * 1e9 / vertices : 0;
  state.counters["x_floor"] = floor > 0 ? seconds / floor : 0;
}

// Each size runs VEXA_BENCH_REPEATS times (3 unless set), each time a fresh process; besides the
// mean and median, the "min" rows give the best of each column, the figure least disturbed by other
// work on a shared machine.
void large_sizes(benchmark::internal::Benchmark* b) {
  for (int k = 10; k <= 20; k += 2) b->Arg(1 << k);
  const char* repeats = std::getenv("VEXA_BENCH_REPEATS");
  int n = repeats != nullptr ? std::atoi(repeats) : 3;
  b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(n > 0 ? n : 1);
  b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
  b->DisplayAggregatesOnly(true);
}

#define VEXA_PIPELINE(type)                                                                   \
  BENCHMARK_CAPTURE(BM_Pipeline, type##_drawing, #type, true)->Apply(large_sizes);            \
  BENCHMARK_CAPTURE(BM_Pipeline, type##_nofig, #type, false)->Apply(large_sizes)

VEXA_PIPELINE(CT);
VEXA_PIPELINE(GS);
VEXA_PIPELINE(S);
VEXA_PIPELINE(TS);
VEXA_PIPELINE(P);

}  // namespace

BENCHMARK_MAIN();
