// Partitioned and mapped runs of the built tool against the libraries run by hand on the same graph.
//
// Rows: the five builder types at 2^12 and 2^16 points into K = 3, 4, 6, 12, 16, 64 and 100 parts;
// formulas the builder does not write (radix 4, radix 8, mixed radix, radix 2 with explicit twiddle
// diagonals and split-radix shapes, 2^10 to 2^12 points, made here) into 3, 6, 12 and 16 parts; and
// mappings of some of those graphs onto the topologies of examples/, a hypercube, an 8 x 8 torus and a
// ring with uneven channel costs.
//
// Columns of a partition row: the tool's cut and whether every stage is within 5 % (or what whole
// vertices force), then the same for gpmetis k-way on the -metis5 file, gpmetis with one vertex weight
// per stage at -ufactor 20 and 50, and Scotch's gmap onto a complete graph; the reference N (1 - 1/K);
// the tool over the best passing library run (vs_lib); the partition step's time in one process
// (step_s) against the processor time of the multi-constraint gpmetis run at -ufactor 50 (mc_s). A
// mapping row gives the mapped costs of the tool's -top, of -parts K placed one-to-one on the elements
// and of gmap on the topology, the tool over each, and the mapping step's time against gmap's.
// Targets: every row passes where a library run passes, with a cut (mapped cost) at most the best
// passing library result (awkward K on builder types at most 1.05x, the formulas at most 1.0x); -top
// never above -parts K one-to-one and at most 0.95x gmap on the formulas; the step at 2^16 at most one
// multi-constraint gpmetis run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "formulation/build_formulation.h"
#include "output/weight_table.h"
#include "partition/graph_adapter.h"
#include "partition/partition_step.h"
#include "partition/topology.h"
#include "partition/topology_step.h"
#include "pipeline/run_pipeline.h"

namespace {

const char kWeights[] = "DFT 2 5\nDFT 4 20\nDFT 8 60\nT 3\nINPUT 1\nOUTPUT 1\nROOT 0\n";

// ---- The formulas the builder does not write.

std::string identity(long long n) { return "I_{" + std::to_string(n) + "}"; }

// Radix r_0 r_1 ... : a stage of DFT_r blocks per radix, a twiddle diagonal between stages.
std::string mixed_radix(const std::vector<int>& radices) {
  long long n = 1;
  for (int r : radices) n *= r;
  std::string text;
  long long left = 1;
  for (size_t i = 0; i < radices.size(); ++i) {
    long long right = n / (left * radices[i]);
    std::string t = "DFT_{" + std::to_string(radices[i]) + "}";
    if (left > 1) t = "(" + identity(left) + " \\otimes " + t + ")";
    if (right > 1) t = "(" + t + " \\otimes " + identity(right) + ")";
    if (i > 0) text += " \\times T_{" + std::to_string(n) + "," + std::to_string(radices[i]) + "} \\times ";
    text += t;
    left *= radices[i];
  }
  return text;
}

// The shape of a split-radix FFT: an L-shaped butterfly over a half and two quarters, recursively; the
// stages carry uneven work.
std::string split_radix(long long n) {
  if (n == 2) return "DFT_{2}";
  if (n == 4) return "((DFT_{2} \\otimes I_{2}) \\times T_{4,2} \\times (I_{2} \\otimes DFT_{2}))";
  long long half = n / 2, quarter = n / 4;
  std::string top = "((DFT_{2} \\otimes " + identity(half) + ") \\times (" + identity(half) + " \\osum ((DFT_{2} \\otimes " +
                    identity(quarter) + ") \\times T_{" + std::to_string(half) + ",2})))";
  std::string below = "(" + split_radix(half) + " \\osum (" + split_radix(quarter) + " \\osum " + split_radix(quarter) + "))";
  return "(" + top + " \\times " + below + ")";
}

// ---- The graph of a run, read back from its -metis5 file and stage file.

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

// gmap's mapping file: a count, then "vertex part" lines.
std::vector<int> read_scotch_mapping(const std::string& path, size_t vertices) {
  std::vector<int> part(vertices, 0);
  std::ifstream in(path);
  long long count = 0, v = 0, p = 0;
  in >> count;
  while (in >> v >> p) {
    if (v >= 0 && static_cast<size_t>(v) < vertices) part[static_cast<size_t>(v)] = static_cast<int>(p);
  }
  return part;
}

struct Measure {
  bool valid = false;
  double cut = 0;
  double mapped = 0;
  bool passes = false;
};

// Cut, mapped cost (with `distances`) and whether every stage is within 5 % of its mean or what whole
// vertices force (the heaviest vertex times ceil(vertices / K), at most the mean plus the heaviest).
Measure measure(const BenchGraph& g, const std::vector<int>& part, int parts, const ElementDistances* distances) {
  Measure m;
  if (part.size() != g.weight.size()) return m;
  m.valid = true;
  long long twice = 0, twice_mapped = 0;
  std::map<int, std::vector<long long>> load;
  std::map<int, long long> heaviest, count;
  for (size_t u = 0; u < g.weight.size(); ++u) {
    if (part[u] < 0 || part[u] >= parts) return Measure();
    for (auto [v, w] : g.neighbours[u]) {
      int a = part[u], b = part[static_cast<size_t>(v)];
      if (a != b) twice += w;
      if (distances != nullptr) twice_mapped += w * distances->at(a, b);
    }
    if (u + 1 == g.weight.size()) continue;  // the root
    auto& l = load[g.stage[u]];
    l.resize(static_cast<size_t>(parts), 0);
    l[static_cast<size_t>(part[u])] += g.weight[u];
    heaviest[g.stage[u]] = std::max(heaviest[g.stage[u]], g.weight[u]);
    if (g.weight[u] > 0) ++count[g.stage[u]];
  }
  m.cut = static_cast<double>(twice / 2);
  m.mapped = static_cast<double>(twice_mapped / 2);
  m.passes = true;
  for (auto& [s, l] : load) {
    long long total = 0;
    for (long long x : l) total += x;
    if (total == 0) continue;
    double mean = static_cast<double>(total) / parts, h = static_cast<double>(heaviest[s]);
    double forced = std::min(mean + h, h * std::ceil(static_cast<double>(count[s]) / parts));
    double allowed = std::max(mean * 1.05, forced);
    if (static_cast<double>(*std::max_element(l.begin(), l.end())) > allowed * (1 + 1e-9)) m.passes = false;
  }
  return m;
}

// ---- The library runs.

// Runs `argv` in `dir` with standard output and error to `out_file`.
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

// b.mc: the -metis5 graph with one vertex weight per stage that has work (gpmetis's multi-constraint
// form), and b.grf: the graph in Scotch's format.
void write_library_files(const std::string& dir, const BenchGraph& g) {
  std::map<int, long long> stage_work;
  for (size_t v = 0; v + 1 < g.weight.size(); ++v) stage_work[g.stage[v]] += g.weight[v];
  std::map<int, int> constraint;
  for (auto [s, w] : stage_work) {
    if (w > 0) constraint[s] = static_cast<int>(constraint.size());
  }
  long long arcs = 0;
  for (const auto& n : g.neighbours) arcs += static_cast<long long>(n.size());
  std::ofstream mc(dir + "/b.mc");
  mc << g.weight.size() << " " << arcs / 2 << " 011 " << constraint.size() << "\n";
  std::ofstream grf(dir + "/b.grf");
  grf << "0\n" << g.weight.size() << " " << arcs << "\n0 011\n";
  for (size_t v = 0; v < g.weight.size(); ++v) {
    std::vector<long long> w(constraint.size(), 0);
    bool root = v + 1 == g.weight.size();
    if (!root && constraint.count(g.stage[v]) != 0) w[static_cast<size_t>(constraint[g.stage[v]])] = g.weight[v];
    for (long long x : w) mc << x << " ";
    grf << std::max<long long>(root ? 1 : g.weight[v], 1) << " " << g.neighbours[v].size();
    for (auto [u, ew] : g.neighbours[v]) {
      mc << u + 1 << " " << ew << " ";
      grf << " " << ew << " " << u;
    }
    mc << "\n";
    grf << "\n";
  }
}

// The topology as a Scotch target (through amk_grf, which keeps uneven channel costs).
bool write_scotch_target(const std::string& dir, const Topology& t, const std::string& name) {
  std::vector<std::vector<std::pair<int, int>>> adjacent(static_cast<size_t>(t.element_count));
  for (const Channel& c : t.channels) {
    adjacent[static_cast<size_t>(c.a)].push_back({c.b, c.cost});
    adjacent[static_cast<size_t>(c.b)].push_back({c.a, c.cost});
  }
  {
    std::ofstream out(dir + "/" + name + ".grf");
    out << "0\n" << t.element_count << " " << 2 * t.channels.size() << "\n0 010\n";
    for (const auto& list : adjacent) {
      out << list.size();
      for (auto [e, cost] : list) out << " " << cost << " " << e;
      out << "\n";
    }
  }
  return run_in(dir, {"amk_grf", name + ".grf", name + ".tgt"}, "amk.out").status == 0;
}

// ---- The tool.

struct GraphCase {
  std::string key;
  std::vector<std::string> args;  // -type T -size N, or -exp FORMULA
  std::string formula;            // for the in-process step
  bool builder = false;
};

GraphCase builder_case(const char* type, long long n) {
  return {std::string(type) + "_" + std::to_string(n), {"-type", type, "-size", std::to_string(n)}, "", true};
}

GraphCase formula_case(const std::string& key, const std::string& formula) { return {key, {"-exp", formula}, formula, false}; }

// A run of the tool with `extra` options; answers its exit status.
int run_tool(const std::string& dir, const GraphCase& c, std::vector<std::string> extra) {
  std::vector<std::string> argv = {VEXA_GL_BINARY};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  argv.insert(argv.end(), {"-name", "b", "-nofig", "-metis5"});
  argv.insert(argv.end(), extra.begin(), extra.end());
  return run_in(dir, argv, "tool.out").status;
}

// Seconds of the partition step (with `parts`) or of the mapping step (onto `topology_file`) in one
// child that builds the cleaned graph as the pipeline does.
double step_seconds(const std::string& dir, const GraphCase& c, int parts, const std::string& topology_file) {
  vexa_bench::ChildRun run = vexa_bench::run_child([&](int report_fd) {
    if (chdir(dir.c_str()) != 0) std::_Exit(127);
    std::string formula = c.builder ? build_formulation(c.args[1], std::stoi(c.args[3])) : c.formula;
    DataFlowGraph cleaned = build_cleaned_graph(formula);
    PartitionGraph graph = partition_graph_of(cleaned, vertex_weights(cleaned, read_weight_table("weight.def")));
    PartitionOptions options;
    auto start = std::chrono::steady_clock::now();
    if (topology_file.empty()) {
      options.parts = parts;
      partition_cleaned_graph(graph, options);
    } else {
      TopologyOptions topology;
      topology.topology_file = topology_file.c_str();
      prepare_topology_mapping(topology, 0);
      map_onto_topology(graph, options, nullptr, nullptr);
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::string report = std::to_string(s);
    if (write(report_fd, report.data(), report.size()) < 0) std::_Exit(1);
  });
  return run.report.empty() ? -1 : std::stod(run.report);
}

// A fresh work directory with the weight table, removed at the end of the row.
struct WorkDir {
  std::string path;
  WorkDir() {
    char tmpl[] = "/tmp/vexa_partition_bench_XXXXXX";
    path = mkdtemp(tmpl);
    std::ofstream(path + "/weight.def") << kWeights;
  }
  ~WorkDir() { std::filesystem::remove_all(path); }
};

void set_pair(benchmark::State& state, const std::string& name, const Measure& m, bool mapped) {
  state.counters[name] = m.valid ? (mapped ? m.mapped : m.cut) : -1;
  state.counters[name + "_ok"] = m.valid && m.passes ? 1 : 0;
}

// ---- The rows.

void BM_Partition(benchmark::State& state, GraphCase c) {
  const int parts = static_cast<int>(state.range(0));
  const std::string k = std::to_string(parts);
  WorkDir dir;
  for (auto _ : state) {
    int status = run_tool(dir.path, c, {"-parts", k});
    if (status != 0) state.SkipWithError("tool run failed");
    BenchGraph g = read_graph(dir.path);
    Measure tool = measure(g, read_parts(dir.path + "/b.gph.part." + k), parts, nullptr);
    write_library_files(dir.path, g);

    run_in(dir.path, {"gpmetis", "b.gph", k}, "gpmetis.out");
    Measure kway = measure(g, read_parts(dir.path + "/b.gph.part." + k), parts, nullptr);
    run_in(dir.path, {"gpmetis", "-ufactor=20", "b.mc", k}, "gpmetis.out");
    Measure mc20 = measure(g, read_parts(dir.path + "/b.mc.part." + k), parts, nullptr);
    vexa_bench::ChildRun mc_run = run_in(dir.path, {"gpmetis", "-ufactor=50", "b.mc", k}, "gpmetis.out");
    Measure mc50 = measure(g, read_parts(dir.path + "/b.mc.part." + k), parts, nullptr);
    std::ofstream(dir.path + "/complete.tgt") << "cmplt " << parts << "\n";
    run_in(dir.path, {"scotch_gmap", "-Cd", "b.grf", "complete.tgt", "b.map"}, "gmap.out");
    Measure gmap = measure(g, read_scotch_mapping(dir.path + "/b.map", g.weight.size()), parts, nullptr);

    long long lines = 0;
    for (size_t v = 0; v + 1 < g.weight.size(); ++v) lines += g.stage[v] == 0 ? 1 : 0;
    double best = 0;
    for (const Measure* m : {&kway, &mc20, &mc50, &gmap}) {
      if (m->valid && m->passes && (best == 0 || m->cut < best)) best = m->cut;
    }
    set_pair(state, "tool", tool, false);
    set_pair(state, "kway", kway, false);
    set_pair(state, "mc20", mc20, false);
    set_pair(state, "mc50", mc50, false);
    set_pair(state, "gmap", gmap, false);
    state.counters["ref"] = static_cast<double>(lines) * (1.0 - 1.0 / parts);
    state.counters["vs_lib"] = best > 0 ? tool.cut / best : 0;
    state.counters["step_s"] = step_seconds(dir.path, c, parts, "");
    state.counters["mc_s"] = mc_run.cpu_seconds;
    state.SetIterationTime(std::max(1e-6, state.counters["step_s"].value));
  }
}

struct TopologyCase {
  std::string name;
  std::string text;
};

void BM_Mapping(benchmark::State& state, GraphCase c, TopologyCase t) {
  WorkDir dir;
  Topology topology;
  std::string err;
  if (!parse_topology(t.text, t.name, &topology, &err)) {
    state.SkipWithError(err.c_str());
    return;
  }
  ElementDistances distances = element_distances(topology);
  const int elements = topology.element_count;
  const std::string k = std::to_string(elements);
  std::ofstream(dir.path + "/net.top") << t.text;
  for (auto _ : state) {
    if (run_tool(dir.path, c, {"-top", "net.top"}) != 0) state.SkipWithError("tool run failed");
    BenchGraph g = read_graph(dir.path);
    Measure tool = measure(g, read_parts(dir.path + "/b.gph.part." + k), elements, &distances);
    if (run_tool(dir.path, c, {"-parts", k}) != 0) state.SkipWithError("tool run failed");
    Measure one_to_one = measure(g, read_parts(dir.path + "/b.gph.part." + k), elements, &distances);
    write_library_files(dir.path, g);
    Measure gmap;
    double gmap_seconds = -1;
    if (write_scotch_target(dir.path, topology, "net")) {
      vexa_bench::ChildRun run = run_in(dir.path, {"scotch_gmap", "-Cd", "b.grf", "net.tgt", "b.map"}, "gmap.out");
      gmap = measure(g, read_scotch_mapping(dir.path + "/b.map", g.weight.size()), elements, &distances);
      gmap_seconds = run.cpu_seconds;
    }
    set_pair(state, "tool", tool, true);
    set_pair(state, "parts", one_to_one, true);
    set_pair(state, "gmap", gmap, true);
    state.counters["vs_parts"] = one_to_one.valid && one_to_one.mapped > 0 ? tool.mapped / one_to_one.mapped : 0;
    state.counters["vs_gmap"] = gmap.valid && gmap.mapped > 0 ? tool.mapped / gmap.mapped : 0;
    state.counters["step_s"] = step_seconds(dir.path, c, 0, "net.top");
    state.counters["gmap_s"] = gmap_seconds;
    state.SetIterationTime(std::max(1e-6, state.counters["step_s"].value));
  }
}

std::string example_topology(const std::string& file) {
  std::ifstream in(std::string(VEXA_SOURCE_DIR) + "/examples/" + file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void builder_parts(benchmark::internal::Benchmark* b) {
  for (long long k : {3, 4, 6, 12, 16, 64, 100}) b->Arg(k);
  b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}

void formula_parts(benchmark::internal::Benchmark* b) {
  for (long long k : {3, 6, 12, 16}) b->Arg(k);
  b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}

void once(benchmark::internal::Benchmark* b) { b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1); }

// Every row, registered by name: builder types, formulas, then mappings.
int register_rows() {
  for (long long n : {1LL << 12, 1LL << 16}) {
    for (const char* type : {"CT", "GS", "S", "TS", "P"}) {
      GraphCase c = builder_case(type, n);
      benchmark::RegisterBenchmark(("Partition/" + c.key).c_str(), BM_Partition, c)->Apply(builder_parts);
    }
  }
  const std::vector<GraphCase> formulas = {
      formula_case("radix4_1024", mixed_radix({4, 4, 4, 4, 4})),
      formula_case("radix4_4096", mixed_radix({4, 4, 4, 4, 4, 4})),
      formula_case("radix8_4096", mixed_radix({8, 8, 8, 8})),
      formula_case("mixed_1024", mixed_radix({8, 4, 4, 2, 4})),
      formula_case("mixed_4096", mixed_radix({8, 8, 4, 4, 4})),
      formula_case("radix2_twiddles_4096", mixed_radix(std::vector<int>(12, 2))),
      formula_case("split_1024", split_radix(1024)),
      formula_case("split_2048", split_radix(2048)),
  };
  for (const GraphCase& c : formulas) {
    benchmark::RegisterBenchmark(("Partition/" + c.key).c_str(), BM_Partition, c)->Apply(formula_parts);
  }
  const std::vector<TopologyCase> topologies = {
      {"mesh_2x2", example_topology("mesh_2x2.top")},
      {"ring_8", example_topology("ring_8.top")},
      {"torus_4x4", example_topology("torus_4x4.top")},
      {"two_boards", example_topology("two_boards.top")},
      {"hypercube_4", "hypercube 4\n"},
      {"torus_8x8", "torus 8 8\n"},
      {"uneven_ring_8", "elements 8\nchannel 0 1 1\nchannel 1 2 4\nchannel 2 3 1\nchannel 3 4 9\n"
                        "channel 4 5 1\nchannel 5 6 4\nchannel 6 7 1\nchannel 7 0 9\n"},
  };
  const std::vector<GraphCase> mapped = {builder_case("CT", 1 << 12), builder_case("P", 1 << 12), formulas[1],
                                         formulas[4], formulas[6]};
  for (const GraphCase& c : mapped) {
    for (const TopologyCase& t : topologies) {
      benchmark::RegisterBenchmark(("Mapping/" + c.key + "/" + t.name).c_str(), BM_Mapping, c, t)->Apply(once);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  register_rows();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
