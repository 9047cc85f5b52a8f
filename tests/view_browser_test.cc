// The interactive view in a real browser: headless chromium opens NAME.html from disk, the page's
// self-test (#selftest) drives it with mouse and form events and writes what it saw into the DOM,
// and the test reads that back from the dumped DOM. Skipped when chromium is not installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "components/device_kind.h"
#include "partition/graph_adapter.h"
#include "tests/test_support.h"
#include "view/view_page.h"

namespace {

using vexa_test::Captured;
using vexa_test::run_captured;
using vexa_test::run_tool;
using vexa_test::TempDir;

// The browser to use: $VEXA_CHROMIUM, else `chromium` on the PATH; "" when there is none.
std::string find_chromium() {
  if (const char* given = std::getenv("VEXA_CHROMIUM"); given != nullptr && *given != '\0') return given;
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::string candidate = (dir.empty() ? "." : dir) + "/chromium";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

bool browser_required() {
  const char* required = std::getenv("VEXA_REQUIRE_BROWSER");
  return required != nullptr && std::string(required) == "1";
}

// Skips the test without chromium, unless VEXA_REQUIRE_BROWSER=1 (as in CI) makes that a failure.
#define REQUIRE_CHROMIUM(browser)                                                                   \
  const std::string browser = find_chromium();                                                      \
  if (browser.empty()) {                                                                            \
    if (browser_required()) FAIL() << "chromium is not installed, and VEXA_REQUIRE_BROWSER=1";     \
    GTEST_SKIP() << "chromium is not installed: the view's browser test is skipped "                \
                    "(install Debian's chromium package, or set VEXA_CHROMIUM)";                    \
  }

// Runs headless chromium on `url` with `extra` arguments in a fresh profile; its standard output.
Captured run_chromium(const std::string& browser, const std::vector<std::string>& extra, const std::string& url) {
  TempDir profile;
  std::vector<std::string> args = {"timeout", "120", browser, "--headless", "--disable-gpu", "--no-first-run",
                                   "--disable-background-networking", "--disable-component-update",
                                   "--disable-sync", "--user-data-dir=" + profile.path(),
                                   "--window-size=1200,800", "--virtual-time-budget=10000"};
  // The sandbox cannot start as root (CI runs as root); it stays on for everybody else.
  if (geteuid() == 0) args.push_back("--no-sandbox");
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(url);
  return run_captured([&] {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    std::_Exit(127);
  });
}

// The key=value lines that the page's self-test wrote into #selftest-result.
std::map<std::string, std::string> self_test(const std::string& browser, const std::string& page,
                                             const std::string& fragment,
                                             std::vector<std::string> extra = {}) {
  extra.push_back("--dump-dom");
  Captured c = run_chromium(browser, extra, "file://" + page + "#selftest" + fragment);
  std::map<std::string, std::string> result;
  const std::string open = "<pre id=\"selftest-result\">";
  size_t begin = c.out.find(open);
  size_t end = c.out.find("</pre>", begin);
  if (begin == std::string::npos || end == std::string::npos) {
    ADD_FAILURE() << "no self-test result in the page; chromium said: " << c.err.substr(0, 2000);
    return result;
  }
  std::stringstream lines(c.out.substr(begin + open.size(), end - begin - open.size()));
  std::string line;
  while (std::getline(lines, line)) {
    size_t eq = line.find('=');
    if (eq != std::string::npos) result[line.substr(0, eq)] = line.substr(eq + 1);
  }
  EXPECT_EQ(result["done"], "1") << "the self-test did not finish";
  EXPECT_EQ(result.count("error"), 0u) << result["error"];
  return result;
}

// A 5-stage, 6-level butterfly network: inputs at stage 0, DFT blocks at stages 1 to 3, outputs at
// stage 4, each node feeding the nodes of its own level and of its partner level (level ^ 1) in the
// next stage; the root (vertex 30) above the inputs. Vertex s * 6 + l sits at stage s, level l.
struct Fixture {
  PartitionGraph graph;
  std::vector<int32_t> element;
  ViewSchedule schedule;
};

Fixture butterfly_fixture() {
  Fixture f;
  PartitionGraph& g = f.graph;
  const int stages = 5, levels = 6;
  g.vertex_count = stages * levels + 1;
  g.root = g.vertex_count - 1;
  g.child_begin.push_back(0);
  for (int s = 0; s < stages; ++s) {
    for (int l = 0; l < levels; ++l) {
      g.kind.push_back(s == 0 ? DEV_INPUT : s == stages - 1 ? DEV_OUTPUT : DEV_DFT);
      g.size.push_back(s == 0 || s == stages - 1 ? 0 : 2);
      g.stage.push_back(s);
      g.level.push_back(l);
      g.weight.push_back(s == 0 || s == stages - 1 ? 1 : 5);
      if (s + 1 < stages) {
        g.child.push_back((s + 1) * levels + l);
        g.child.push_back((s + 1) * levels + (l ^ 1));
      }
      g.child_begin.push_back(static_cast<int64_t>(g.child.size()));
      f.element.push_back(l / 2);
      int32_t start = 3 * s + l % 2;
      f.schedule.start.push_back(start);
      f.schedule.finish.push_back(start + (s == 0 ? 1 : 2));
    }
  }
  g.kind.push_back(DEV_ROOT);
  g.size.push_back(0);
  g.stage.push_back(0);
  g.level.push_back(0);
  g.weight.push_back(0);
  for (int l = 0; l < levels; ++l) g.child.push_back(l);
  g.child_begin.push_back(static_cast<int64_t>(g.child.size()));
  f.element.push_back(0);
  f.schedule.start.push_back(0);
  f.schedule.finish.push_back(0);
  build_undirected_adjacency(g);
  return f;
}

std::string write_fixture_page(const TempDir& dir, const Fixture& f, bool with_extras, int32_t limit) {
  ViewInput input;
  input.graph = &f.graph;
  input.title = "butterfly network";
  if (with_extras) {
    input.element = &f.element;
    input.schedule = &f.schedule;
  }
  input.node_limit = limit;
  std::string path = dir.file("fixture.html");
  EXPECT_EQ(write_view_file(path, input), "");
  return path;
}

TEST(ViewInBrowser, HoverFilterSliderPanAndZoom) {
  REQUIRE_CHROMIUM(browser);
  TempDir dir;
  Fixture f = butterfly_fixture();
  std::string page = write_fixture_page(dir, f, true, kViewNodeLimit);
  const int vertex = 14, element = 1, cycle = 7;
  auto r = self_test(browser, page, "&vertex=14&element=1&cycle=7");

  // What the page must have seen, counted here from the fixture.
  int in_element = 0, running = 0, last_cycle = 0;
  for (int v = 0; v < f.graph.vertex_count; ++v) {
    if (v != f.graph.root) last_cycle = std::max(last_cycle, f.schedule.finish[v]);
    if (v == f.graph.root || f.element[v] != element) continue;
    ++in_element;
    int32_t start = f.schedule.start[v], finish = f.schedule.finish[v];
    if (start == cycle || (start <= cycle && cycle < finish)) ++running;
  }
  EXPECT_EQ(r["nodes"], "30");
  EXPECT_EQ(r["node_count_text"], "30 nodes");
  EXPECT_EQ(r["elements"], "0,1,2");
  EXPECT_EQ(r["tooltip_shown"], "true");
  EXPECT_EQ(r["tooltip"], "DFT, vertex 15|size 2|stage 2, level 2|element 1|start cycle 6, finish 8|weight 5")
      << "vertex " << vertex;
  EXPECT_EQ(r["tooltip_after_gap"], "false");
  EXPECT_EQ(r["filter"], "1");
  EXPECT_EQ(r["shown"], std::to_string(in_element));
  EXPECT_EQ(r["status"], "element 1: " + std::to_string(in_element) + " of 30 nodes");
  EXPECT_EQ(r["cycle"], "7");
  EXPECT_EQ(r["running"], std::to_string(running));
  EXPECT_EQ(r["cycle_label"], "7 of " + std::to_string(last_cycle) + ": " + std::to_string(running) + " running");
  EXPECT_EQ(r["pan"], "60,30");
  EXPECT_GT(std::stod(r["zoom"]), 1.0) << "a wheel turn away from the user zooms in";
  EXPECT_EQ(r["shift_zoom"], "1.000,1.492") << "with shift the wheel zooms the levels alone";
}

TEST(ViewInBrowser, PageOfAToolRun) {
  REQUIRE_CHROMIUM(browser);
  TempDir dir;
  std::filesystem::copy_file(std::string(VEXA_SOURCE_DIR) + "/weight.def", dir.file("weight.def"));
  Captured c = run_tool({"-type", "CT", "-size", "16", "-name", "ct16", "-glut"}, dir.path());
  ASSERT_TRUE(dir.exists("ct16.html")) << c.out;

  // Drawn nodes: every vertex of the stage file but the root; vertex 1 from the stage and graph files.
  std::stringstream stages(dir.read("ct16.stg"));
  std::string line, first;
  int vertices = 0;
  while (std::getline(stages, line)) {
    if (vertices++ == 0) first = line;
  }
  int stage = 0, kind = 0, size = 0, weight = 0;
  std::stringstream(first) >> stage >> kind >> size;
  std::stringstream graph(dir.read("ct16.gph"));
  std::getline(graph, line);
  graph >> weight;

  auto r = self_test(browser, dir.file("ct16.html"), "");
  EXPECT_EQ(r["nodes"], std::to_string(vertices - 1));
  std::string prefix = kind_label(kind) + ", vertex 1|size " + std::to_string(size) +
                       "|stage " + std::to_string(stage) + ", level ";
  std::string suffix = "|element 0|start cycle: not scheduled|weight " + std::to_string(weight);
  const std::string& tooltip = r["tooltip"];
  EXPECT_EQ(tooltip.substr(0, prefix.size()), prefix) << tooltip;
  ASSERT_GE(tooltip.size(), suffix.size());
  EXPECT_EQ(tooltip.substr(tooltip.size() - suffix.size()), suffix) << tooltip;
  // One element and no schedule: nothing to filter by, no slider.
  EXPECT_EQ(r["elements"], "0");
  EXPECT_EQ(r.count("cycle"), 0u);
}

TEST(ViewInBrowser, SharpOnHighDensityScreens) {
  REQUIRE_CHROMIUM(browser);
  TempDir dir;
  Fixture f = butterfly_fixture();
  std::string page = write_fixture_page(dir, f, true, kViewNodeLimit);
  auto r = self_test(browser, page, "&vertex=14", {"--force-device-scale-factor=2"});
  // Twice the pixels in the canvas, and the pointer still finds the node under it.
  int canvas_w = 0, canvas_h = 0, css_w = 0, css_h = 0;
  ASSERT_EQ(std::sscanf(r["canvas"].c_str(), "%dx%d for %dx%d", &canvas_w, &canvas_h, &css_w, &css_h), 4) << r["canvas"];
  EXPECT_EQ(canvas_w, 2 * css_w);
  EXPECT_EQ(canvas_h, 2 * css_h);
  EXPECT_EQ(r["tooltip"], "DFT, vertex 15|size 2|stage 2, level 2|element 1|start cycle 6, finish 8|weight 5");
}

TEST(ViewInBrowser, LargeGraphShownPerStage) {
  REQUIRE_CHROMIUM(browser);
  TempDir dir;
  Fixture f = butterfly_fixture();
  std::string page = write_fixture_page(dir, f, true, 29);
  auto r = self_test(browser, page, "");
  EXPECT_EQ(r["nodes"], "30");
  EXPECT_EQ(r["aggregated"], "true");
  EXPECT_EQ(r["stages"], "5");
}

// The PNG's width and height from its header chunk.
std::pair<uint32_t, uint32_t> png_size(const std::string& png) {
  auto be32 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(png[at])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(png[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(png[at + 2])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(png[at + 3]));
  };
  if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || png.compare(12, 4, "IHDR") != 0) {
    return {0, 0};
  }
  return {be32(16), be32(20)};
}

TEST(ViewInBrowser, Screenshot) {
  REQUIRE_CHROMIUM(browser);
  TempDir dir;
  Fixture f = butterfly_fixture();
  std::string page = write_fixture_page(dir, f, true, kViewNodeLimit);
  std::string shot = dir.file("view.png");
  run_chromium(browser, {"--screenshot=" + shot, "--hide-scrollbars"}, "file://" + page + "#selftest&vertex=14&cycle=7");
  std::string png = dir.read("view.png");
  EXPECT_EQ(png_size(png), std::make_pair(1200u, 800u));
  // A blank window compresses to a few kilobytes; the drawn graph, bar and tooltip need more.
  EXPECT_GT(png.size(), 20000u);
  // VEXA_VIEW_SCREENSHOT=path keeps a copy (docs/view.png is made this way).
  if (const char* keep = std::getenv("VEXA_VIEW_SCREENSHOT"); keep != nullptr && *keep != '\0') {
    std::filesystem::copy_file(shot, keep, std::filesystem::copy_options::overwrite_existing);
  }
}

}  // namespace
