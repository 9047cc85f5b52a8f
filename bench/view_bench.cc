// The interactive view: what the page costs to write, to carry and to look at.
//
// - BM_WritePage: the page writer alone on layered graphs of 2^10 to 2^21 vertices (time and bytes
//   per vertex should stay flat: the writer is a few streamed passes).
// - BM_Run: whole runs of the Cooley-Tukey FFT with and without -glut, alone and with
//   -parts 64 -res, for the peak memory the page adds (the target: at most 10 %).
// - BM_Browser: the page of CT 2^10 to 2^20 with -parts 64 -res opened in headless chromium through
//   the DevTools protocol: page bytes per node, load to the first drawn frame, frame time at fit and
//   close up (the time the page spends drawing one frame after a key press), and the browser's
//   JavaScript heap per node after a garbage collection (targets: 2^20 loads in at most 5 s, frames
//   of at most 33 ms, at most 16 bytes per node).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "bench/bench_support.h"
#include "tests/devtools_browser.h"
#include "view/view_page.h"

namespace {

// A butterfly-shaped graph of about `vertices` nodes in 16 stages, each node feeding two of the next.
DataFlowGraph layered_graph(int32_t vertices) {
  DataFlowGraph g;
  const uint32_t per_stage = static_cast<uint32_t>(vertices / 16), n = per_stage * 16;
  std::vector<std::vector<uint32_t>> parents(n);
  for (uint32_t v = 0; v < n; ++v) {
    const uint32_t s = v / per_stage, l = v % per_stage;
    g.kind.push_back(DEV_DFT);
    g.size.push_back(2);
    g.twiddle_index.push_back(0);
    g.stage.push_back(static_cast<int32_t>(s));
    g.level.push_back(static_cast<int32_t>(l));
    if (s + 1 < 16) {
      for (uint32_t c : {(s + 1) * per_stage + l, (s + 1) * per_stage + (l ^ 1) % per_stage}) {
        g.child.push_back(c);
        parents[c].push_back(v);
      }
    }
    g.child_begin.push_back(static_cast<uint32_t>(g.child.size()));
  }
  for (const auto& list : parents) {
    for (uint32_t p : list) g.parent.push_back(p);
    g.parent_begin.push_back(static_cast<uint32_t>(g.parent.size()));
  }
  return g;
}

void BM_WritePage(benchmark::State& state) {
  const DataFlowGraph g = layered_graph(static_cast<int32_t>(state.range(0)));
  const WeightTable weights = weight_table_of({{DEV_DFT, 2, 5}});
  std::vector<int32_t> element(g.vertex_count());
  for (uint32_t v = 0; v < g.vertex_count(); ++v) element[v] = g.level[v] % 16;
  ViewInput input;
  input.graph = &g;
  input.weights = &weights;
  input.element = &element;
  input.element_count = 16;
  input.node_limit = g.vertex_count();  // every node, however many
  long bytes = 0;
  for (auto _ : state) {
    std::FILE* out = std::tmpfile();
    if (!write_view_page(out, input)) state.SkipWithError("write failed");
    bytes = std::ftell(out);
    std::fclose(out);
  }
  state.SetComplexityN(g.vertex_count());
  state.counters["vertices"] = g.vertex_count();
  state.counters["bytes_per_vertex"] = static_cast<double>(bytes) / g.vertex_count();
  state.counters["time_per_vertex"] = benchmark::Counter(static_cast<double>(g.vertex_count()),
                                                         benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
}
BENCHMARK(BM_WritePage)->RangeMultiplier(8)->Range(1 << 10, 1 << 21)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// A folder of its own for the runs, with the weight table and the resource file.
struct RunFolder {
  std::string dir;
  RunFolder() {
    char tmpl[] = "/tmp/vexa_view_bench_XXXXXX";
    dir = mkdtemp(tmpl);
    std::filesystem::copy_file(std::string(VEXA_SOURCE_DIR) + "/weight.def", dir + "/weight.def");
  }
  ~RunFolder() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// Runs the tool on CT of `points` points, with -parts 64 -res when `engines`, with -glut when
// `glut`, writing b.html but no drawing.
vexa_bench::ChildRun run_tool(const RunFolder& folder, int64_t points, bool engines, bool glut) {
  const std::string size = std::to_string(points), res = std::string(VEXA_SOURCE_DIR) + "/examples/one_unit_each.res";
  return vexa_bench::run_child([&](int) {
    if (chdir(folder.dir.c_str()) != 0) std::_Exit(127);
    std::vector<std::string> args = {VEXA_GL_BINARY, "-type", "CT", "-size", size, "-name", "b", "-nofig", "-q"};
    if (engines) args.insert(args.end(), {"-parts", "64", "-res", res});
    if (glut) args.push_back("-glut");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    std::_Exit(127);
  });
}

void BM_Run(benchmark::State& state, bool engines) {
  RunFolder folder;
  double plain_rss = 0, glut_rss = 0, plain_s = 0, glut_s = 0, page = 0;
  for (auto _ : state) {
    vexa_bench::ChildRun plain = run_tool(folder, state.range(0), engines, false);
    vexa_bench::ChildRun glut = run_tool(folder, state.range(0), engines, true);
    if (plain.status != 0 || glut.status != 0) state.SkipWithError("run failed");
    state.SetIterationTime(glut.seconds);
    plain_rss = static_cast<double>(plain.peak_rss_kib) / 1024;
    glut_rss = static_cast<double>(glut.peak_rss_kib) / 1024;
    plain_s = plain.seconds;
    glut_s = glut.seconds;
    std::error_code ec;
    page = static_cast<double>(std::filesystem::file_size(folder.dir + "/b.html", ec));
  }
  state.counters["plain_MiB"] = plain_rss;
  state.counters["glut_MiB"] = glut_rss;
  state.counters["glut_adds_pct"] = 100 * (glut_rss / plain_rss - 1);
  state.counters["plain_s"] = plain_s;
  state.counters["glut_s"] = glut_s;
  state.counters["page_MiB"] = page / (1024 * 1024);
}

void run_sizes(benchmark::internal::Benchmark* b) {
  for (int k : {16, 18, 20}) b->Arg(int64_t{1} << k);
  b->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
}
BENCHMARK_CAPTURE(BM_Run, CT_glut_alone, false)->Apply(run_sizes);
BENCHMARK_CAPTURE(BM_Run, CT_parts64_res, true)->Apply(run_sizes);

void BM_Browser(benchmark::State& state) {
  const std::string binary = vexa_test::Browser::find_binary();
  if (binary.empty()) {
    state.SkipWithError("chromium is not installed");
    return;
  }
  RunFolder folder;
  if (run_tool(folder, state.range(0), true, true).status != 0) {
    state.SkipWithError("run failed");
    return;
  }
  const std::string page = folder.dir + "/b.html";
  double load_ms = 0, wall_ms = 0, fit_ms = 0, fit_worst = 0, close_ms = 0, close_worst = 0, heap = 0, rss = 0, nodes = 0;
  for (auto _ : state) {
    vexa_test::Browser b(binary, 1400, 900);
    if (!b.failure().empty()) {
      state.SkipWithError(b.failure().c_str());
      return;
    }
    const auto t0 = std::chrono::steady_clock::now();
    b.open("file://" + page);
    b.wait_for("window.vexaView && vexaView.ready", 300);
    wall_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(wall_ms / 1000);
    load_ms = b.eval("vexaView.loadMs").number();
    nodes = static_cast<double>(b.eval("vexaView.nodes").integer());
    // Let the page finish what it does after the first frame (the far edges), then measure frames:
    // each key press pans, and the page draws it in the next frame.
    b.eval("new Promise((r) => setTimeout(r, 1500))");
    b.settle();
    auto frames = [&](double* mean, double* worst) {
      double sum = 0;
      *worst = 0;
      for (int i = 0; i < 12; ++i) {
        b.key(i % 2 == 0 ? "ArrowDown" : "ArrowUp");
        b.settle();
        const double ms = b.eval("vexaView.drawMs").number();
        sum += ms;
        *worst = std::max(*worst, ms);
      }
      *mean = sum / 12;
    };
    b.click({700, 400});
    frames(&fit_ms, &fit_worst);
    heap = b.heap_bytes();
    rss = static_cast<double>(b.renderer_rss_kib()) / 1024;
    // Close up: a node in the middle, pinned by the search box, where the names can be read.
    b.eval("document.getElementById('search').focus()");
    b.type(std::to_string(static_cast<int64_t>(nodes) / 2));
    b.key("Enter");
    b.settle();
    b.click({5, 500});
    frames(&close_ms, &close_worst);
    if (!b.script_errors().empty()) state.SkipWithError(b.script_errors()[0].c_str());
  }
  std::error_code ec;
  const double bytes = static_cast<double>(std::filesystem::file_size(page, ec));
  // The data: from the figures to the last stream, without the page's fixed style and script.
  std::ifstream in(page, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t first = text.find("<script type=\"application/json\""), last = text.rfind("<script>");
  state.counters["nodes"] = nodes;
  state.counters["page_B_per_node"] = bytes / nodes;
  state.counters["data_B_per_node"] = first != std::string::npos && last > first ? static_cast<double>(last - first) / nodes : 0;
  state.counters["load_ms"] = load_ms;
  state.counters["ready_wall_ms"] = wall_ms;
  state.counters["fit_frame_ms"] = fit_ms;
  state.counters["fit_worst_ms"] = fit_worst;
  state.counters["close_frame_ms"] = close_ms;
  state.counters["close_worst_ms"] = close_worst;
  state.counters["heap_B_per_node"] = heap / nodes;
  state.counters["renderer_MiB"] = rss;
}
BENCHMARK(BM_Browser)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 18)->Arg(1 << 20)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
