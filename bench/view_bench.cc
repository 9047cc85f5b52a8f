// The interactive view: writing the page for layered graphs from 2^10 to 2^21 vertices (time per
// vertex and bytes per vertex should stay flat: the writer is one streamed pass), and whole runs
// with and without -glut for CT, S and P at 2^10, 2^14 and 2^16 points (what the page adds).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_support.h"
#include "partition/partition_graph.h"
#include "view/view_page.h"

namespace {

// A butterfly-shaped graph of `vertices` nodes in 16 stages: each node feeds two of the next stage.
PartitionGraph layered_graph(int32_t vertices) {
  PartitionGraph g;
  const int32_t per_stage = vertices / 16;
  g.vertex_count = per_stage * 16;
  g.kind.assign(g.vertex_count, 2);
  g.size.assign(g.vertex_count, 2);
  g.weight.assign(g.vertex_count, 5);
  g.stage.resize(g.vertex_count);
  g.level.resize(g.vertex_count);
  g.child_begin.assign(1, 0);
  for (int32_t v = 0; v < g.vertex_count; ++v) {
    int32_t s = v / per_stage, l = v % per_stage;
    g.stage[v] = s;
    g.level[v] = l;
    if (s + 1 < 16) {
      g.child.push_back((s + 1) * per_stage + l);
      g.child.push_back((s + 1) * per_stage + (l ^ 1) % per_stage);
    }
    g.child_begin.push_back(static_cast<int64_t>(g.child.size()));
  }
  return g;
}

void BM_WritePage(benchmark::State& state) {
  PartitionGraph g = layered_graph(static_cast<int32_t>(state.range(0)));
  std::vector<int32_t> element(g.vertex_count);
  ViewSchedule schedule;
  for (int32_t v = 0; v < g.vertex_count; ++v) {
    element[v] = g.level[v] % 16;
    schedule.start.push_back(g.stage[v] * 3);
    schedule.finish.push_back(g.stage[v] * 3 + 2);
  }
  ViewInput input;
  input.graph = &g;
  input.element = &element;
  input.schedule = &schedule;
  input.node_limit = g.vertex_count;  // draw every node, however many
  long bytes = 0;
  for (auto _ : state) {
    std::FILE* out = std::tmpfile();
    if (!write_view_page(out, input)) state.SkipWithError("write failed");
    bytes = std::ftell(out);
    std::fclose(out);
  }
  state.SetComplexityN(g.vertex_count);
  state.counters["vertices"] = g.vertex_count;
  state.counters["bytes_per_vertex"] = static_cast<double>(bytes) / g.vertex_count;
  state.counters["time_per_vertex"] = benchmark::Counter(static_cast<double>(g.vertex_count),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}
BENCHMARK(BM_WritePage)->RangeMultiplier(8)->Range(1 << 10, 1 << 21)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_Run(benchmark::State& state, const char* type, bool glut) {
  std::string size = std::to_string(state.range(0));
  char tmpl[] = "/tmp/vexa_bench_XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::ofstream(dir + "/weight.def") << "DFT 2 5\nT 3\nINPUT 1\nOUTPUT 1\nROOT 0\n";
  double rss = 0, page_bytes = 0;
  for (auto _ : state) {
    vexa_bench::ChildRun run = vexa_bench::run_child([&](int) {
      if (chdir(dir.c_str()) != 0) std::_Exit(127);
      execl(VEXA_GL_BINARY, VEXA_GL_BINARY, "-type", type, "-size", size.c_str(), "-name", "b",
            glut ? "-glut" : static_cast<char*>(nullptr), static_cast<char*>(nullptr));
      std::_Exit(127);
    });
    if (run.status > 1) state.SkipWithError("run failed");
    state.SetIterationTime(run.seconds);
    rss = static_cast<double>(run.peak_rss_kib) * 1024.0;
    std::error_code ec;
    page_bytes = glut ? static_cast<double>(std::filesystem::file_size(dir + "/b.html", ec)) : 0;
  }
  std::filesystem::remove_all(dir);
  state.counters["peak_rss_MiB"] = rss / (1024.0 * 1024.0);
  if (glut) state.counters["page_MiB"] = page_bytes / (1024.0 * 1024.0);
}

void run_sizes(benchmark::internal::Benchmark* b) {
  for (int k : {10, 14, 16}) b->Arg(1 << k);
  b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
}

BENCHMARK_CAPTURE(BM_Run, CT_plain, "CT", false)->Apply(run_sizes);
BENCHMARK_CAPTURE(BM_Run, CT_glut, "CT", true)->Apply(run_sizes);
BENCHMARK_CAPTURE(BM_Run, S_plain, "S", false)->Apply(run_sizes);
BENCHMARK_CAPTURE(BM_Run, S_glut, "S", true)->Apply(run_sizes);
BENCHMARK_CAPTURE(BM_Run, P_plain, "P", false)->Apply(run_sizes);
BENCHMARK_CAPTURE(BM_Run, P_glut, "P", true)->Apply(run_sizes);

}  // namespace

BENCHMARK_MAIN();
