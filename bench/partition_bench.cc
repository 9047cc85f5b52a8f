// Partitioned runs of the built tool: for the five builder types at 2^12 and 2^16 points into 4, 16 and
// 64 parts, the tool's edge cut and worst per-stage imbalance, beside gpmetis on the same -metis5 file and
// the hand mapping of the transpose algorithm (N (1 - 1/K) cut edges), measured in the same run. The
// partition step is timed inside one process (the engines' graph, the choice of partition, the nodes'
// parts) and set beside the processor time of the whole run without -parts.
// Target: cut at most 1.02 x the hand mapping with every stage within 5 %, and the partition step no
// slower than the rest of the run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "driver/vexa_gl.h"
#include "components/evaluate.h"
#include "pipeline/run_pipeline.h"
#include "formulation/build_formulation.h"
#include "output/weight_table.h"
#include "partition/graph_adapter.h"
#include "partition/partition_step.h"

namespace {

// The vertices of a -metis5 graph file with their stages from the stage file.
struct BenchGraph {
  std::vector<long long> weight;
  std::vector<int> stage;
  std::vector<std::vector<std::pair<int, long long>>> neighbours;
};

BenchGraph read_graph(const std::string& dir) {
  BenchGraph g;
  std::ifstream gph(dir + "/b.gph");
  std::string line;
  std::getline(gph, line);  // header
  while (std::getline(gph, line)) {
    std::istringstream in(line);
    long long w = 0;
    in >> w;
    g.weight.push_back(w);
    g.neighbours.emplace_back();
    int v = 0;
    long long ew = 0;
    while (in >> v >> ew) g.neighbours.back().push_back({v - 1, ew});
  }
  std::ifstream stg(dir + "/b.stg");
  int stage = 0, kind = 0, size = 0, part = 0;
  while (stg >> stage >> kind >> size >> part) g.stage.push_back(stage);
  return g;
}

std::vector<int> read_parts(const std::string& path) {
  std::vector<int> part;
  std::ifstream in(path);
  for (int p; in >> p;) part.push_back(p);
  return part;
}

// Edge cut and the worst stage's busiest part over its mean, minus 1 (the root, the last vertex, left out).
void measure(const BenchGraph& g, const std::vector<int>& part, int parts, double* cut, double* worst_stage) {
  long long twice = 0;
  std::map<int, std::vector<long long>> load;
  for (size_t u = 0; u < g.weight.size() && u < part.size(); ++u) {
    for (auto [v, w] : g.neighbours[u]) {
      if (part[u] != part[static_cast<size_t>(v)]) twice += w;
    }
    if (u + 1 == g.weight.size()) continue;
    auto& l = load[g.stage[u]];
    l.resize(static_cast<size_t>(parts), 0);
    l[static_cast<size_t>(part[u])] += g.weight[u];
  }
  *cut = static_cast<double>(twice / 2);
  *worst_stage = 0;
  for (auto& [s, l] : load) {
    long long total = 0;
    for (long long x : l) total += x;
    if (total == 0) continue;
    double ratio = static_cast<double>(*std::max_element(l.begin(), l.end())) * parts / static_cast<double>(total);
    *worst_stage = std::max(*worst_stage, ratio - 1);
  }
}

// Runs `argv` in `dir` with standard output to `out_file`; answers the wall time.
vexa_bench::ChildRun run_in(const std::string& dir, std::vector<std::string> argv, const std::string& out_file) {
  return vexa_bench::run_child([&](int) {
    if (chdir(dir.c_str()) != 0) std::_Exit(127);
    int fd = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    dup2(fd, 2);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    std::_Exit(127);
  });
}

// Processor time of the run without -parts, per type and size, measured once.
double plain_seconds(const std::string& dir, const std::string& type, const std::string& size) {
  static std::map<std::string, double> seconds;
  auto key = type + size;
  auto found = seconds.find(key);
  if (found != seconds.end()) return found->second;
  auto run = run_in(dir, {VEXA_GL_BINARY, "-type", type, "-size", size, "-name", "b", "-metis5"}, "plain.out");
  return seconds[key] = run.cpu_seconds;
}

// Seconds of the partition step for 4, 16 and 64 parts, per type and size: one child builds the cleaned
// graph as the pipeline does and times the step for each number of parts.
double step_seconds(const std::string& dir, const char* type, long long n, int parts) {
  static std::map<std::string, std::map<int, double>> seconds;
  std::string key = std::string(type) + std::to_string(n);
  auto found = seconds.find(key);
  if (found == seconds.end()) {
    vexa_bench::ChildRun run = vexa_bench::run_child([&](int report_fd) {
      if (chdir(dir.c_str()) != 0) std::_Exit(127);
      DataFlowGraph cleaned = build_cleaned_graph(build_formulation(type, static_cast<int>(n)));
      PartitionGraph graph = partition_graph_of(cleaned, vertex_weights(cleaned, read_weight_table("weight.def")));
      std::string report;
      for (int k : {4, 16, 64}) {
        PartitionOptions options;
        options.parts = k;
        auto start = std::chrono::steady_clock::now();
        PartitionOutcome outcome = partition_cleaned_graph(graph, options);
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        report += std::to_string(k) + " " + std::to_string(s) + "\n";
      }
      if (write(report_fd, report.data(), report.size()) < 0) std::_Exit(1);
    });
    std::istringstream in(run.report);
    int k = 0;
    double s = 0;
    while (in >> k >> s) seconds[key][k] = s;
    found = seconds.find(key);
  }
  return found->second.count(parts) != 0 ? found->second.at(parts) : -1;
}

void BM_Partition(benchmark::State& state, const char* type) {
  const long long n = state.range(0);
  const int parts = static_cast<int>(state.range(1));
  std::string size = std::to_string(n), k = std::to_string(parts);
  char tmpl[] = "/tmp/vexa_bench_XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::ofstream(dir + "/weight.def") << "DFT 2 5\nINPUT 1\nOUTPUT 1\nROOT 0\n";
  for (auto _ : state) {
    double plain = plain_seconds(dir, type, size);
    auto run = run_in(dir, {VEXA_GL_BINARY, "-type", type, "-size", size, "-name", "b", "-parts", k, "-metis5"},
                      "tool.out");
    if (run.status != 0 && run.status != 1) state.SkipWithError("tool run failed");
    state.SetIterationTime(run.seconds);
    BenchGraph g = read_graph(dir);
    double cut = 0, stage = 0;
    measure(g, read_parts(dir + "/b.gph.part." + k), parts, &cut, &stage);
    std::filesystem::rename(dir + "/b.gph.part." + k, dir + "/tool.part");

    auto gp = run_in(dir, {"gpmetis", "b.gph", k}, "gpmetis.out");
    double gp_cut = 0, gp_stage = 0;
    if (gp.status == 0) measure(g, read_parts(dir + "/b.gph.part." + k), parts, &gp_cut, &gp_stage);

    double hand = static_cast<double>(n) * (1.0 - 1.0 / parts);
    state.counters["cut"] = cut;
    state.counters["hand"] = hand;
    state.counters["cut_vs_hand"] = cut / hand;
    state.counters["stage_pct"] = 100 * stage;
    state.counters["gpmetis_cut"] = gp_cut;
    state.counters["gpmetis_vs_hand"] = gp_cut / hand;
    state.counters["gpmetis_stage_pct"] = 100 * gp_stage;
    state.counters["gpmetis_s"] = gp.cpu_seconds;
    state.counters["partition_s"] = step_seconds(dir, type, n, parts);
    state.counters["rest_s"] = plain;
  }
  std::filesystem::remove_all(dir);
}

void sizes_and_parts(benchmark::internal::Benchmark* b) {
  for (long long n : {1 << 12, 1 << 16}) {
    for (long long k : {4, 16, 64}) b->Args({n, k});
  }
  b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}

BENCHMARK_CAPTURE(BM_Partition, CT, "CT")->Apply(sizes_and_parts);
BENCHMARK_CAPTURE(BM_Partition, GS, "GS")->Apply(sizes_and_parts);
BENCHMARK_CAPTURE(BM_Partition, S, "S")->Apply(sizes_and_parts);
BENCHMARK_CAPTURE(BM_Partition, TS, "TS")->Apply(sizes_and_parts);
BENCHMARK_CAPTURE(BM_Partition, P, "P")->Apply(sizes_and_parts);

}  // namespace

BENCHMARK_MAIN();
