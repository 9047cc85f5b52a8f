// The interactive view in a real browser: headless chromium opens NAME.html from disk and is driven
// through the DevTools protocol with the browser's own mouse, wheel and key events, as a user would;
// the tests read back what the page shows (its text, its state and screenshots) and fail on any
// script error. Skipped when chromium is not installed, unless VEXA_REQUIRE_BROWSER=1.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/devtools_browser.h"
#include "tests/test_support.h"
#include "view/view_page.h"
#include "view/view_test_util.h"

namespace {

using vexa_test::Browser;
using vexa_test::Captured;
using vexa_test::Json;
using vexa_test::Point;
using vexa_test::run_tool;
using vexa_test::TempDir;

constexpr int kWidth = 1200, kHeight = 800;

bool browser_required() {
  const char* required = std::getenv("VEXA_REQUIRE_BROWSER");
  return required != nullptr && std::string(required) == "1";
}

// Keeps a screenshot when VEXA_VIEW_SCREENSHOTS names a folder (docs/*.png are made this way).
void keep_screenshot(const std::string& png, const std::string& name) {
  const char* folder = std::getenv("VEXA_VIEW_SCREENSHOTS");
  if (folder == nullptr || *folder == '\0') return;
  std::ofstream(std::string(folder) + "/" + name, std::ios::binary) << png;
}

// One browser and the pages of the suite: the butterfly fixture (three elements, a schedule, a
// 3 x 1 mesh), a run of the tool on the 4096-point Cooley-Tukey FFT in four parts, scheduled, and
// one of the 1024-point FFT mapped onto a 4 x 4 torus, scheduled.
class ViewInBrowser : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string binary = Browser::find_binary();
    if (binary.empty()) return;
    dir_ = new TempDir;
    fixture_ = new ViewFixture(view_fixture());
    ViewInput input = fixture_->input(true, true, true);
    input.report = "Partition: 3 parts (by hand)\n";
    EXPECT_EQ(write_view_file(dir_->file("fixture.html"), input), "");
    std::filesystem::copy_file(std::string(VEXA_SOURCE_DIR) + "/weight.def", dir_->file("weight.def"));
    Captured c = run_tool({"-type", "CT", "-size", "4096", "-name", "ct", "-parts", "4", "-res",
                           std::string(VEXA_SOURCE_DIR) + "/examples/one_unit_each.res", "-glut", "-q"},
                          dir_->path());
    EXPECT_EQ(c.status, 0) << c.out << c.err;
    c = run_tool({"-type", "CT", "-size", "1024", "-name", "torus", "-top", std::string(VEXA_SOURCE_DIR) + "/examples/torus_4x4.top",
                  "-res", std::string(VEXA_SOURCE_DIR) + "/examples/one_unit_each.res", "-glut", "-q"},
                 dir_->path());
    EXPECT_EQ(c.status, 0) << c.out << c.err;
    browser_ = new Browser(binary, kWidth, kHeight);
  }
  static void TearDownTestSuite() {
    delete browser_;
    delete fixture_;
    delete dir_;
    browser_ = nullptr;
    fixture_ = nullptr;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (browser_ == nullptr) {
      if (browser_required()) FAIL() << "chromium is not installed, and VEXA_REQUIRE_BROWSER=1";
      GTEST_SKIP() << "chromium is not installed: the view's browser tests are skipped "
                      "(install Debian's chromium package, or set VEXA_CHROMIUM)";
    }
    ASSERT_EQ(browser_->failure(), "");
  }
  void TearDown() override {
    if (browser_ == nullptr) return;
    std::vector<std::string> errors = browser_->script_errors();
    EXPECT_TRUE(errors.empty()) << "script errors: " << (errors.empty() ? "" : errors[0]);
  }

  Browser& b() { return *browser_; }
  // Opens a page of the suite's folder with `fragment` and waits until it has drawn.
  void open(const std::string& page, const std::string& fragment = "") {
    ASSERT_TRUE(b().open("file://" + dir_->file(page) + fragment)) << b().last_error();
    ASSERT_TRUE(b().wait_for("window.vexaView && vexaView.ready")) << "the page did not draw";
    b().settle();
  }
  Json probe(const std::string& what) { return b().eval("vexaView." + what); }
  std::string text(const std::string& id) { return b().eval("document.getElementById('" + id + "').textContent").string(); }
  // The middle of element `id`.
  Point middle(const std::string& id) {
    Json r = b().eval("(() => { const r = document.getElementById('" + id + "').getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()");
    return {r[0].number(), r[1].number()};
  }
  Json rect(const std::string& id) {
    return b().eval("(() => { const r = document.getElementById('" + id + "').getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; })()");
  }
  Point where(int vertex) {
    Json p = probe("where(" + std::to_string(vertex) + ")");
    return {p["x"].number(), p["y"].number()};
  }
  bool tooltip_shown() { return b().eval("getComputedStyle(document.getElementById('tooltip')).display !== 'none'").boolean(); }
  // The address once the page has written the view into it (it waits a moment after a change).
  // The page writes its state into the address a moment after a change; on a loaded machine that
  // moment can come late, so the address is read again, for a few seconds, until it holds `expect`.
  std::string saved_address(const std::string& expect = "") {
    std::string hash;
    for (int attempt = 0; attempt < 20; ++attempt) {
      b().eval("new Promise((r) => setTimeout(r, 300))");
      hash = b().eval("location.hash").string();
      if (hash.find(expect) != std::string::npos) break;
    }
    return hash;
  }
  void set_search(const std::string& text) {
    b().click(middle("search"));
    b().eval("document.getElementById('search').select()");
    b().type(text);
    b().key("Enter");
    b().settle();
  }

  static TempDir* dir_;
  static ViewFixture* fixture_;
  static Browser* browser_;
};

TempDir* ViewInBrowser::dir_ = nullptr;
ViewFixture* ViewInBrowser::fixture_ = nullptr;
Browser* ViewInBrowser::browser_ = nullptr;

uint32_t rgb_of(const std::string& css) {
  int r = 0, g = 0, bl = 0;
  std::sscanf(css.c_str(), "rgb(%d,%d,%d)", &r, &g, &bl);
  return static_cast<uint32_t>(r << 16 | g << 8 | bl);
}

TEST_F(ViewInBrowser, LoadsAndShowsTheRun) {
  open("fixture.html");
  EXPECT_EQ(text("title"), "butterfly network");
  EXPECT_EQ(b().eval("document.title").string(), "butterfly network");
  EXPECT_EQ(text("totals"), "Partition: 3 parts (by hand)\n");
  EXPECT_EQ(probe("mode").string(), "boxes") << "thirty nodes are drawn as boxes at once";
  EXPECT_GT(probe("labels").integer(), 0);
  EXPECT_NE(text("cycle-label").find("makespan " + std::to_string(fixture_->schedule.makespan)), std::string::npos);
  EXPECT_FALSE(b().eval("document.getElementById('topology-panel').hidden").boolean());
  // Element colours, the topology and the timeline are drawn: each element's colour shows in the graph.
  std::string png = b().screenshot();
  Json graph = rect("graph");
  for (int e = 0; e < 3; ++e) {
    uint32_t colour = rgb_of(probe("colours()")[static_cast<size_t>(e)].string());
    EXPECT_GT(b().count_pixels(png, graph[0].integer(), graph[1].integer(), graph[2].integer(), graph[3].integer(), colour, 2), 500) << e;
  }
}

TEST_F(ViewInBrowser, HoverFindsTheNodeOfEveryPixelFarOut) {
  open("ct.html");
  ASSERT_EQ(probe("mode").string(), "pixels") << "32,768 nodes are drawn as pixel rows at fit";
  std::string png = b().screenshot();
  Json colours = probe("colours()");
  // Down the column of stage 1, every row that shows a colour names a node of that colour, and
  // every row that shows none names no node.
  Point top = where(0);
  Json graph = rect("graph");
  int coloured = 0, matched = 0, blank = 0;
  for (double y = graph[1].number() + 30; y < graph[3].number() - 4; y += 7) {
    const int px = static_cast<int>(top.x), py = static_cast<int>(y);
    const bool white = b().count_pixels(png, px, py, px + 1, py + 1, 0xffffff, 0) == 1;
    b().move({top.x, y});
    if (white) {
      ++blank;
      EXPECT_FALSE(tooltip_shown()) << "at " << y;
      continue;
    }
    ++coloured;
    ASSERT_TRUE(tooltip_shown()) << "at " << y;
    std::string tip = text("tooltip");
    size_t at = tip.find("element ");
    ASSERT_NE(at, std::string::npos) << tip;
    const int element = std::atoi(tip.c_str() + at + 8);
    matched += b().count_pixels(png, px, py, px + 1, py + 1, rgb_of(colours[static_cast<size_t>(element)].string()), 1);
  }
  EXPECT_GT(coloured, 30);
  EXPECT_GT(blank, 10) << "stage 1 fills half the levels";
  EXPECT_EQ(matched, coloured) << "the tooltip names the node whose colour is under the pointer";
  // Between two columns there is nothing.
  Point next = where(2048);  // the first node of stage 2
  b().move({(top.x + next.x) / 2, top.y + 100});
  EXPECT_FALSE(tooltip_shown());
}

TEST_F(ViewInBrowser, WheelZoomsInUntilTheNamesCanBeRead) {
  open("ct.html");
  EXPECT_EQ(probe("labels").integer(), 0);
  const double z0 = probe("z").number();
  Json graph = rect("graph");
  Point inside{(graph[0].number() + graph[2].number()) / 2, (graph[1].number() + graph[3].number()) / 2};
  int notches = 0;
  for (; notches < 80 && probe("labels").integer() == 0; ++notches) {
    b().wheel(inside, -120);
    b().settle();
  }
  EXPECT_LT(notches, 80) << "the plain wheel reaches readable names";
  EXPECT_GT(probe("z").number(), z0);
  EXPECT_EQ(probe("mode").string(), "boxes");
  // The names are drawn in a font that can be read: dark text on the light boxes.
  EXPECT_GE(probe("labelPx").integer(), 9);
  std::string png = b().screenshot();
  EXPECT_GT(b().count_pixels(png, graph[0].integer() + 60, graph[1].integer() + 22, graph[2].integer(), graph[3].integer(), 0x000000, 50), 1000);
  // A sideways wheel pans and leaves the zoom as it is.
  const double z1 = probe("z").number();
  const std::string hash_before = b().eval("location.hash").string();
  b().wheel(inside, 0, 200);
  b().settle();
  EXPECT_EQ(probe("z").number(), z1);
  b().key("f");
  b().settle();
  EXPECT_EQ(probe("z").number(), 0);
  EXPECT_EQ(probe("mode").string(), "pixels");
  (void)hash_before;
}

TEST_F(ViewInBrowser, SearchPinsNodesAndListsTheirNeighbours) {
  open("fixture.html");
  // Vertex 15 (1-based, as in the graph file) is the DFT block at stage 2, level 2.
  set_search("15");
  EXPECT_EQ(probe("pinned").integer(), 14);
  std::string info = text("node-info");
  EXPECT_NE(info.find("DFT DFT_2_2_2"), std::string::npos) << info;
  EXPECT_NE(info.find("stage 2, level 2"), std::string::npos) << info;
  const DataFlowGraph& g = fixture_->graph;
  for (uint32_t p : g.parents(14)) EXPECT_NE(info.find(std::to_string(p + 1) + " " + (g.kind[p] == DEV_DFT ? "DFT_" : "INPUT_")), std::string::npos) << p;
  for (uint32_t c : g.children(14)) EXPECT_NE(info.find(std::to_string(c + 1) + " DFT_"), std::string::npos) << c;
  EXPECT_NE(saved_address("v=15").find("v=15"), std::string::npos);
  // The pinned node and its neighbours are outlined.
  std::string png = b().screenshot();
  Point at = where(14);
  EXPECT_GT(b().count_pixels(png, static_cast<int>(at.x) - 120, static_cast<int>(at.y) - 40, static_cast<int>(at.x) + 120,
                             static_cast<int>(at.y) + 40, 0x1f3fff, 30), 100);
  // By stage and level, and by the drawing's name.
  set_search("3/4");
  EXPECT_EQ(probe("pinned").integer(), 3 * 6 + 4);
  set_search("OUTPUT_5");
  EXPECT_EQ(probe("pinned").integer(), 4 * 6 + 5);
  // A name of a kind found at several stages: Enter again goes to the next.
  set_search("DFT_1_2_1");
  EXPECT_EQ(probe("pinned").integer(), 1 * 6 + 1);
  EXPECT_NE(text("status").find("hit 1 of 3"), std::string::npos) << text("status");
  b().key("Enter");
  b().settle();
  EXPECT_EQ(probe("pinned").integer(), 2 * 6 + 1);
  set_search("no such thing");
  EXPECT_NE(text("status").find("nothing to find"), std::string::npos) << text("status");
  set_search("999");
  EXPECT_EQ(text("status"), "no node \u201c999\u201d");
}

TEST_F(ViewInBrowser, ClickPinsAndKeysWalkTheGraph) {
  open("fixture.html");
  b().click(where(7));
  b().settle();
  EXPECT_EQ(probe("pinned").integer(), 7);
  // A child in the list pins that child.
  b().eval("[...document.querySelectorAll('#node-info a')].find((a) => a.textContent.startsWith('14 ')).scrollIntoView()");
  Json link = b().eval("(() => { const a = [...document.querySelectorAll('#node-info a')].find((a) => a.textContent.startsWith('14 ')); const r = a.getBoundingClientRect(); return [r.left + 5, r.top + r.height / 2]; })()");
  b().click({link[0].number(), link[1].number()});
  b().settle();
  EXPECT_EQ(probe("pinned").integer(), 13);
  b().click(middle("canvas"));  // back to the graph for the keys
  b().click(where(13));
  b().key("n");
  EXPECT_EQ(probe("pinned").integer(), 14) << "n: next node down the stage";
  b().key("p");
  EXPECT_EQ(probe("pinned").integer(), 13);
  b().key("]");
  EXPECT_EQ(probe("pinned").integer(), 19) << "]: the node of the same level in the next stage";
  b().key("u");
  EXPECT_EQ(probe("pinned").integer(), static_cast<int>(fixture_->graph.parents(19)[0]));
  b().key("Escape");
  EXPECT_EQ(probe("pinned").integer(), -1);
  const double z = probe("z").number();
  b().key("+");
  b().settle();
  EXPECT_GT(probe("z").number(), z);
  Json before = b().eval("location.hash");
  b().key("ArrowLeft");
  b().settle();
  EXPECT_NE(saved_address(), before.string()) << "the view's position is in the address";
}

TEST_F(ViewInBrowser, TheAddressRestoresTheView) {
  open("ct.html", "#v=100&x=5.50&y=300.0&z=6.00&e=2&c=40");
  EXPECT_EQ(probe("pinned").integer(), 99);
  EXPECT_EQ(probe("filter").integer(), 2);
  EXPECT_EQ(probe("cycle").integer(), 40);
  EXPECT_NEAR(probe("z").number(), 6.0, 1e-9);
  EXPECT_EQ(b().eval("document.getElementById('filter').value").string(), "2");
  EXPECT_EQ(b().eval("document.getElementById('cycle-number').value").string(), "40");
}

TEST_F(ViewInBrowser, FilterShowsOneElement) {
  open("ct.html");
  Json colours = probe("colours()");
  Json graph = rect("graph");
  // A click on element 1 in the legend.
  Json item = b().eval("(() => { const i = document.querySelector('#legend .item[data-e=\"1\"]'); i.scrollIntoView({block: 'center'}); const r = i.getBoundingClientRect(); return [r.left + 6, r.top + r.height / 2]; })()");
  b().click({item[0].number(), item[1].number()});
  b().settle();
  EXPECT_EQ(probe("filter").integer(), 1);
  EXPECT_NE(text("status").find("element 1: "), std::string::npos);
  std::string png = b().screenshot();
  auto pixels = [&](const std::string& css) {
    return b().count_pixels(png, graph[0].integer() + 60, graph[1].integer() + 22, graph[2].integer(), graph[3].integer(), rgb_of(css), 1);
  };
  EXPECT_GT(pixels(colours[1].string()), 2000);
  EXPECT_GT(pixels("rgb(228,228,228)"), 2000) << "the other elements in grey";
  for (int e : {0, 2, 3}) EXPECT_EQ(pixels(colours[static_cast<size_t>(e)].string()), 0) << e;
  // The select box with the keyboard: one element on.
  b().eval("document.getElementById('filter').focus()");
  b().key("ArrowDown");
  b().settle();
  EXPECT_EQ(probe("filter").integer(), 2);
}

TEST_F(ViewInBrowser, CycleEntrySliderPlayAndTimeline) {
  open("ct.html");
  b().click(middle("cycle-number"));
  b().type("57");
  b().key("Enter");
  b().settle();
  EXPECT_EQ(probe("cycle").integer(), 57);
  const int64_t running = probe("running").integer();
  EXPECT_GT(running, 0);
  EXPECT_NE(text("cycle-label").find("cycle 57 of "), std::string::npos);
  EXPECT_NE(text("cycle-label").find(std::to_string(running) + " running"), std::string::npos);
  // The running nodes are marked even far out: black outlines in the graph.
  std::string png = b().screenshot();
  Json graph = rect("graph");
  EXPECT_GT(b().count_pixels(png, graph[0].integer() + 60, graph[1].integer() + 22, graph[2].integer(), graph[3].integer(), 0x000000, 10), 20);
  // The slider: a drag to its far end.
  Json slider = rect("cycle");
  b().drag({slider[0].number() + 8, (slider[1].number() + slider[3].number()) / 2},
           {slider[2].number() + 20, (slider[1].number() + slider[3].number()) / 2});
  b().settle();
  const int64_t makespan = b().eval("Number(document.getElementById('cycle').max)").integer();
  EXPECT_EQ(probe("cycle").integer(), makespan);
  // The timeline: a click at its middle picks the cycle under the pointer.
  Json gantt = rect("gantt");
  b().click({gantt[0].number() + 112 + (gantt[2].number() - gantt[0].number() - 112) / 2, gantt[1].number() + 25});
  b().settle();
  EXPECT_NEAR(static_cast<double>(probe("cycle").integer()), makespan / 2.0, makespan / 50.0);
  // Play from there: the cycle moves on by itself.
  const int64_t from = probe("cycle").integer();
  b().click(middle("play"));
  b().eval("new Promise((r) => setTimeout(r, 600))");
  b().click(middle("play"));
  EXPECT_GT(probe("cycle").integer(), from);
  // A click on an element's name opens its units.
  b().click({gantt[0].number() + 20, gantt[1].number() + 18 + 8});
  b().settle();
  EXPECT_NE(saved_address().find("g=0"), std::string::npos);
}

TEST_F(ViewInBrowser, HeatMapShowsTheLoadAgainstTheTolerance) {
  // Stage 2 all on element 0: 30 of the stage's work there against a mean of 10.
  ViewFixture f = view_fixture();
  for (uint32_t v = 12; v < 18; ++v) f.element[v] = 0;
  ViewInput input = f.input(true, false, false);
  const std::string page = dir_->file("unbalanced.html");
  ASSERT_EQ(write_view_file(page, input), "");
  open("unbalanced.html");
  EXPECT_NE(text("heat-note").find("Worst stage 2: 200.0 %"), std::string::npos) << text("heat-note");
  std::string png = b().screenshot();
  Json heat = rect("heat");
  EXPECT_GT(b().count_pixels(png, heat[0].integer(), heat[1].integer(), heat[2].integer(), heat[3].integer(), 0xb2182b, 12), 30)
      << "the overloaded cell in red";
  // Hover over the cell of stage 2, element 0: its figures; a click shows that element.
  const double cell_x = heat[0].number() + 30 + 10, cell_y = heat[1].number() + 14 + 2 * 14 + 7;
  b().move({cell_x, cell_y});
  EXPECT_NE(text("tooltip").find("stage 2, element 0"), std::string::npos) << text("tooltip");
  EXPECT_NE(text("tooltip").find("over the 5.0 % tolerance"), std::string::npos) << text("tooltip");
  b().click({cell_x, cell_y});
  EXPECT_EQ(probe("filter").integer(), 0);
}

TEST_F(ViewInBrowser, TopologyShowsLoadsAndTraffic) {
  open("fixture.html");
  b().eval("document.getElementById('topology').scrollIntoView()");
  b().settle();
  Json t = rect("topology");
  // The mesh 3 x 1 lies in a row: element 1 in the middle.
  const double mid_y = (t[1].number() + t[3].number()) / 2, mid_x = (t[0].number() + t[2].number()) / 2;
  b().move({mid_x, mid_y});
  EXPECT_NE(text("tooltip").find("element 1\nwork 34"), std::string::npos) << text("tooltip");
  b().move({mid_x - (t[2].number() - t[0].number()) / 4 + 10, mid_y});
  EXPECT_NE(text("tooltip").find("channel 0 \u2013 1, cost 1"), std::string::npos) << text("tooltip");
  EXPECT_NE(text("tooltip").find("values cross it"), std::string::npos);
}

TEST_F(ViewInBrowser, HostileFormulaIsShownAsText) {
  ViewInput input = fixture_->input(false, false, false);
  input.title = "G{</script><script>window.pwned = 1</script>} <img src=x onerror=\"window.pwned = 2\"> & \x01 \xFF";
  ASSERT_EQ(write_view_file(dir_->file("hostile.html"), input), "");
  open("hostile.html");
  EXPECT_TRUE(b().eval("window.pwned === undefined").boolean());
  EXPECT_EQ(b().eval("document.querySelectorAll('img').length").integer(), 0);
  const std::string shown = "G{</script><script>window.pwned = 1</script>} <img src=x onerror=\"window.pwned = 2\"> & \x01 \xEF\xBF\xBD";
  EXPECT_EQ(text("title"), shown);
  b().click(middle("title"));
  EXPECT_EQ(text("formula-text"), shown);
}

TEST_F(ViewInBrowser, LargeGraphGetsItsFigures) {
  ViewInput input = fixture_->input(true, true, true);
  input.node_limit = 10;
  ASSERT_EQ(write_view_file(dir_->file("summary.html"), input), "");
  open("summary.html");
  EXPECT_EQ(b().eval("document.querySelectorAll('#summary table.stages tr').length").integer(), 6) << "a row per stage";
  EXPECT_NE(text("summary").find("more than the 10 a page draws"), std::string::npos);
  EXPECT_FALSE(b().eval("document.getElementById('schedule').hidden").boolean());
  b().click(middle("cycle-number"));
  b().type("3");
  b().key("Enter");
  EXPECT_EQ(probe("cycle").integer(), 3);
}

TEST_F(ViewInBrowser, SharpOnHighDensityScreens) {
  Browser sharp(Browser::find_binary(), 900, 600, 2.0);
  ASSERT_EQ(sharp.failure(), "");
  ASSERT_TRUE(sharp.open("file://" + dir_->file("fixture.html")));
  ASSERT_TRUE(sharp.wait_for("window.vexaView && vexaView.ready"));
  Json size = sharp.eval("[document.getElementById('canvas').width, document.getElementById('canvas').clientWidth]");
  EXPECT_EQ(size[0].integer(), 2 * size[1].integer());
  Json p = sharp.eval("vexaView.where(14)");
  sharp.move({p["x"].number(), p["y"].number()});
  EXPECT_NE(sharp.eval("document.getElementById('tooltip').textContent").string().find("vertex 15"), std::string::npos);
  EXPECT_TRUE(sharp.script_errors().empty());
}

TEST_F(ViewInBrowser, CutEdgesOnDemand) {
  open("ct.html");
  b().click(middle("cut"));
  EXPECT_TRUE(b().eval("document.getElementById('cut').checked").boolean());
  // Far out: red bands beside the stages where cut edges leave, once the page has counted them.
  ASSERT_TRUE(b().wait_for("document.getElementById('status').textContent === ''", 30));
  b().settle();
  Json graph = rect("graph");
  std::string png = b().screenshot();
  EXPECT_GT(b().count_pixels(png, graph[0].integer() + 60, graph[1].integer() + 22, graph[2].integer(), graph[3].integer(), 0xd7191c, 60), 200);
  EXPECT_NE(saved_address().find("cut=1"), std::string::npos);
  // Close up: the cut edges themselves, in red; the others grey.
  set_search("3000");
  b().settle();
  png = b().screenshot();
  keep_screenshot(png, "view_close.png");
  EXPECT_EQ(probe("mode").string(), "boxes");
  EXPECT_GT(b().count_pixels(png, graph[0].integer() + 60, graph[1].integer() + 22, graph[2].integer(), graph[3].integer(), 0xd7191c, 30), 100);
}

// The names are the drawing's: the label of every box of NAME.fig, twiddle multipliers included.
TEST_F(ViewInBrowser, NamesAreTheDrawingsLabels) {
  TempDir dir;
  dir.write("weight.def", "DFT 2 5\nT 3\nINPUT 1\nOUTPUT 1\nROOT 0\n");
  Captured c = run_tool({"-exp", "T_{4,2} \\times (DFT_{2} \\osum DFT_{2})", "-name", "tw", "-glut"}, dir.path());
  ASSERT_EQ(c.status, 0) << c.out << c.err;
  std::vector<std::string> labels;
  std::stringstream fig(dir.read("tw.fig"));
  for (std::string line; std::getline(fig, line);) {
    if (line.rfind(" 4 0 0 50 -1 0 8 ", 0) != 0) continue;  // a box's label, in vertex order
    std::stringstream fields(line);
    std::string field;
    for (int i = 0; i < 13; ++i) fields >> field;
    fields >> field;
    labels.push_back(field.substr(0, field.find("\\001")));
  }
  ASSERT_GT(labels.size(), 4u);
  ASSERT_TRUE(b().open("file://" + dir.file("tw.html")));
  ASSERT_TRUE(b().wait_for("window.vexaView && vexaView.ready"));
  int twiddles = 0;
  for (size_t v = 0; v < labels.size(); ++v) {
    b().move(where(static_cast<int>(v)));
    const std::string tip = text("tooltip");
    EXPECT_EQ(tip.substr(tip.find(' ') + 1, tip.find('\n') - tip.find(' ') - 1), labels[v]) << tip;
    twiddles += labels[v].rfind("T_", 0) == 0;
  }
  EXPECT_GT(twiddles, 0);
  set_search(labels[0]);
  EXPECT_EQ(probe("pinned").integer(), 0);
}

// Vertices in any order: positions sort them by stage and level in the page.
TEST_F(ViewInBrowser, AnyVertexOrder) {
  ViewFixture f = view_fixture();
  const DataFlowGraph& g = fixture_->graph;
  const uint32_t n = g.vertex_count(), root = g.root();
  std::vector<uint32_t> to(n);  // new number of each vertex: reversed, the root still last
  for (uint32_t v = 0; v < root; ++v) to[v] = (v * 7 + 3) % root;
  to[root] = root;
  DataFlowGraph& p = f.graph;
  p = DataFlowGraph();
  std::vector<uint32_t> from(n);
  for (uint32_t v = 0; v < n; ++v) from[to[v]] = v;
  for (uint32_t w = 0; w < n; ++w) {
    const uint32_t v = from[w];
    p.kind.push_back(g.kind[v]);
    p.size.push_back(g.size[v]);
    p.twiddle_index.push_back(0);
    p.stage.push_back(g.stage[v]);
    p.level.push_back(g.level[v]);
    for (uint32_t c : g.children(v)) p.child.push_back(to[c]);
    p.child_begin.push_back(static_cast<uint32_t>(p.child.size()));
    for (uint32_t q : g.parents(v)) p.parent.push_back(to[q]);
    p.parent_begin.push_back(static_cast<uint32_t>(p.parent.size()));
    f.element[w] = fixture_->element[v];
  }
  ViewInput input = f.input(true, false, false);
  ASSERT_EQ(write_view_file(dir_->file("shuffled.html"), input), "");
  open("shuffled.html");
  for (uint32_t v = 0; v < root; ++v) {
    b().move(where(static_cast<int>(to[v])));
    EXPECT_NE(text("tooltip").find("stage " + std::to_string(g.stage[v]) + ", level " + std::to_string(g.level[v])), std::string::npos)
        << text("tooltip");
  }
  set_search("2/3");
  EXPECT_EQ(probe("pinned").integer(), static_cast<int>(to[2 * 6 + 3]));
}

TEST_F(ViewInBrowser, EmptyAndTinyGraphs) {
  DataFlowGraph empty;
  WeightTable weights;
  ViewInput input;
  input.graph = &empty;
  input.weights = &weights;
  ASSERT_EQ(write_view_file(dir_->file("empty.html"), input), "");
  open("empty.html");
  EXPECT_EQ(probe("nodes").integer(), 0);
  DataFlowGraph one = butterfly_graph(1, 1);
  input.graph = &one;
  ASSERT_EQ(write_view_file(dir_->file("one.html"), input), "");
  open("one.html");
  EXPECT_EQ(probe("nodes").integer(), 1);
  b().key("n");
  EXPECT_EQ(probe("pinned").integer(), 0);
}

// The views of the README's pictures (kept with VEXA_VIEW_SCREENSHOTS=docs): each is checked for
// what it must show.
TEST_F(ViewInBrowser, PicturesOfThePanels) {
  // The whole graph at a cycle of the schedule, with a node pinned and another under the pointer.
  open("ct.html", "#c=1200");
  b().click(where(2047 + 600));
  b().move(where(4096 * 3 + 100));
  b().settle();
  ASSERT_TRUE(tooltip_shown());
  std::string png = b().screenshot();
  keep_screenshot(png, "view.png");
  EXPECT_GT(probe("running").integer(), 0);
  // Far out a click pins the node drawn under the pointer: the first of the few its pixel row holds.
  EXPECT_NEAR(probe("pinned").integer(), 2047 + 600, 4);

  // A mapping onto a 4 x 4 torus: the topology with its traffic, the loads and the timeline with one
  // element's units open.
  open("torus.html", "#e=5&c=300");
  // The page may still be laying out its panels (a status line that appears moves them), so the
  // click on element 5's row is measured again and repeated until the row has opened.
  for (int attempt = 0; attempt < 5 && probe("ganttOpen").integer() != 5; ++attempt) {
    b().settle();
    Json gantt = rect("gantt");
    b().click({gantt[0].number() + 20, gantt[1].number() + 18 + 5 * 11 + 5});
    b().settle();
  }
  ASSERT_EQ(probe("ganttOpen").integer(), 5) << "a click on element 5's row opens its units";
  b().eval("document.getElementById('heat-panel').scrollIntoView()");
  b().move({5, 5});
  b().settle();
  EXPECT_NE(saved_address("g=5").find("g=5"), std::string::npos);
  png = b().screenshot();
  keep_screenshot(png, "view_panels.png");
  Json topology = rect("topology");
  EXPECT_GT(b().count_pixels(png, topology[0].integer(), topology[1].integer(), topology[2].integer(), topology[3].integer(),
                             rgb_of(probe("colours()")[5].string()), 2), 50)
      << "element 5 in colour on the torus";

  // A graph too large for a page: its figures per stage.
  ViewInput input = fixture_->input(true, true, true);
  input.node_limit = 10;
  ASSERT_EQ(write_view_file(dir_->file("figures.html"), input), "");
  open("figures.html");
  png = b().screenshot();
  keep_screenshot(png, "view_figures.png");
}

}  // namespace
