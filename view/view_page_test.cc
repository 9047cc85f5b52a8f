/*
 * Tests the view from its output: the fixture's graph of 31 vertices, with root 30 and three
 * elements, is written to a temporary file, read back by read_view_page and compared with the
 * fixture value by value. The three switches of input() add the engines' results, so the same
 * graph also serves for a page without them. Other tests cover broken inputs, hostile and very
 * long titles, the node limit, the empty graph, and writes that fail.
 */
#include "view/view_page.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/test_support.h"
#include "tests/view_page_reader.h"
#include "view/view_test_util.h"

namespace {

using vexa_test::PageData;
using vexa_test::TempDir;

// The text is read through the descriptor, which bypasses the FILE's buffer, so everything has to
// be flushed first. The temporary file disappears when it is closed.
std::string page_text(const ViewInput& input) {
  std::FILE* f = std::tmpfile();
  EXPECT_TRUE(write_view_page(f, input));
  std::fflush(f);
  std::string text = vexa_test::read_fd_from_start(fileno(f));
  std::fclose(f);
  return text;
}

// The search resumes one character after each match, so overlapping matches count too: aa occurs
// twice in aaa.
size_t count(const std::string& text, const std::string& what) {
  size_t k = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++k;
  return k;
}

TEST(ViewInput, MismatchesAreNamed) {
  const ViewFixture f = view_fixture();
  // The broken variants are locals of the test because ViewInput stores pointers: they have to
  // live until check_view_input has run.
  std::vector<int32_t> short_elements = {0, 1};
  std::vector<int32_t> outside = f.element;
  // The fixture has elements 0 to 2, so 3 is the first index out of range.
  outside[4] = 3;
  Schedule backwards = f.schedule;
  backwards.finish[2] = backwards.start[2] - 1;
  DataFlowGraph stray = f.graph;
  // Array lengths stay as they were, so the size test passes and the range test on the child list
  // has to find this one.
  stray.child[0] = 99;
  DataFlowGraph short_arrays = f.graph;
  short_arrays.level.pop_back();
  struct Case {
    std::function<void(ViewInput&)> change;
    std::string problem;
  } cases[] = {
      {[](ViewInput&) {}, ""},
      {[](ViewInput& in) { in.graph = nullptr; }, "no graph to show"},
      {[](ViewInput& in) { in.weights = nullptr; }, "no weight table"},
      {[&](ViewInput& in) { in.element = &short_elements; }, "the element list has 2 entries for 31 vertices"},
      {[&](ViewInput& in) { in.element = &outside; }, "vertex 4 has element 3 of 3"},
      {[&](ViewInput& in) { in.schedule = &backwards; }, "vertex 2 has start cycle " + std::to_string(f.schedule.start[2]) +
                                                             " and finish cycle " + std::to_string(f.schedule.start[2] - 1)},
      {[](ViewInput& in) { in.resources = nullptr; }, "a schedule without its resources"},
      {[](ViewInput& in) { in.distances = nullptr; }, "a topology without its distances"},
      {[&](ViewInput& in) { in.graph = &stray; }, "a child list names a vertex outside the graph"},
      {[&](ViewInput& in) { in.graph = &short_arrays; }, "the graph's arrays do not match its vertex count"},
  };
  // Each case changes a fresh input, so no fault carries over to the next. The first case changes
  // nothing and shows that the fixture itself passes, which ties every other message to its own
  // change.
  for (const Case& c : cases) {
    ViewInput input = f.input(true, true, true);
    c.change(input);
    EXPECT_EQ(check_view_input(input), c.problem);
  }
}

TEST(ViewPage, CarriesTheGraphAsStreams) {
  const ViewFixture f = view_fixture();
  const std::string page = page_text(f.input(true, true, true));
  PageData d = vexa_test::read_view_page(page);
  ASSERT_TRUE(d.ok) << d.problem;
  const uint32_t n = f.graph.vertex_count();
  EXPECT_EQ(d.meta["vertices"].integer(), n);
  EXPECT_EQ(d.meta["root"].integer(), 30);
  EXPECT_EQ(d.meta["drawn"].integer(), 30);
  EXPECT_FALSE(d.meta["aggregated"].boolean());
  EXPECT_EQ(d.formula, "butterfly network");
  // Asserted, not just expected, because the loop below indexes these streams by vertex.
  for (const char* name : {"cls", "lev", "elem", "start", "unit"}) ASSERT_EQ(d.streams[name].size(), n) << name;
  const vexa_test::Json& classes = d.meta["classes"];
  for (uint32_t v = 0; v < n; ++v) {
    // The stream gives an index into the class list, so stage, kind and duration are checked
    // through the same two steps the page has to take.
    const vexa_test::Json& c = classes[static_cast<size_t>(d.streams["cls"][v])];
    EXPECT_EQ(c[0].integer(), f.graph.stage[v]) << v;
    EXPECT_EQ(c[1].integer(), f.graph.kind[v]) << v;
    EXPECT_EQ(c[4].integer(), f.schedule.finish[v] - f.schedule.start[v]) << v;
    EXPECT_EQ(d.streams["lev"][v], f.graph.level[v]);
    EXPECT_EQ(d.streams["elem"][v], f.element[v]);
    EXPECT_EQ(d.streams["start"][v], f.schedule.start[v]);
    EXPECT_EQ(d.streams["unit"][v], f.schedule.unit[v]);
  }
  // Edges as counts and distances, the root's left out.
  for (const char* name : {"child", "parent"}) {
    const std::vector<int64_t>& s = d.streams[name];
    // The start of the current vertex's entry. A vertex with two neighbours takes three values,
    // its count and two distances, so the next one starts three further on.
    size_t at = 0;
    for (uint32_t v = 0; v < n; ++v) {
      std::vector<int64_t> expected;
      for (uint32_t w : std::string(name) == "child" ? f.graph.children(v) : f.graph.parents(v)) {
        // Tests both ends of the edge: the root's own list must be empty, and the root must be
        // missing from its neighbours' lists.
        if (w != f.graph.root() && v != f.graph.root()) expected.push_back(static_cast<int64_t>(w) - v);
      }
      ASSERT_LT(at, s.size());
      // The count has to be right before it is used to build the iterator range below, which could
      // otherwise run past the stream.
      ASSERT_EQ(s[at], static_cast<int64_t>(expected.size())) << name << " of " << v;
      EXPECT_EQ(std::vector<int64_t>(s.begin() + static_cast<long>(at) + 1, s.begin() + static_cast<long>(at) + 1 + s[at]), expected);
      at += 1 + static_cast<size_t>(s[at]);
    }
    // Values left over after the last vertex would go unnoticed without this.
    EXPECT_EQ(at, s.size());
  }
  EXPECT_EQ(d.meta["streams"].has("twid"), false) << "no twiddle multipliers, no twiddle stream";
  // The figures beside the nodes.
  EXPECT_EQ(d.meta["elements"].integer(), 3);
  EXPECT_EQ(d.meta["colours"].size(), 3u);
  EXPECT_TRUE(d.meta["drawingColours"].is_null()) << "no drawing was coloured";
  EXPECT_EQ(d.meta["topology"]["shape"].string(), "mesh 3 1");
  EXPECT_EQ(d.meta["topology"]["channels"].size(), f.topology.channels.size());
  EXPECT_EQ(d.meta["schedule"]["makespan"].integer(), f.schedule.makespan);
  EXPECT_EQ(d.meta["schedule"]["units"][0].integer(), 3);
  // Five stages times three elements.
  EXPECT_EQ(d.meta["load"].size(), 15u);
  EXPECT_FALSE(d.meta["schedule"]["buckets"].integer() > 0) << "a page of nodes counts its occupancy itself";
}

TEST(ViewPage, WithoutEnginesOnlyTheGraph) {
  const ViewFixture f = view_fixture();
  PageData d = vexa_test::read_view_page(page_text(f.input(false, false, false)));
  ASSERT_TRUE(d.ok) << d.problem;
  for (const char* name : {"elem", "start", "unit", "occ"}) EXPECT_FALSE(d.meta["streams"].has(name)) << name;
  EXPECT_TRUE(d.meta["schedule"].is_null());
  EXPECT_TRUE(d.meta["topology"].is_null());
  EXPECT_FALSE(d.meta["placed"].boolean());
  // The count does not fall below one even without a placement; the placed flag above tells the
  // two cases apart.
  EXPECT_EQ(d.meta["elements"].integer(), 1);
  EXPECT_EQ(d.meta["report"].string(), "");
}

TEST(ViewPage, HostileFormulasStayText) {
  const ViewFixture f = view_fixture();
  // The title with a zero byte is built with its length of 8, since a plain literal would end at
  // that byte. The other titles try closing and opening tags, a comment opener, characters that
  // need escaping, bad UTF-8 and a line separator that older JavaScript did not allow in strings.
  const std::string hostile[] = {
      "G{</script><script>window.pwned=1</script>}", "</SCRIPT><img src=x onerror=alert(1)>", "<!--<script>",
      "\"'&amp;<>", std::string("nul\0byte", 8), "\xFF\xFE bad \xE2\x82", "\xE2\x80\xA8 line separator",
  };
  // Counts are compared with this page and not with fixed numbers, so the template may gain or
  // lose scripts without touching the test.
  const std::string plain = page_text(f.input(false, false, false));
  for (const std::string& title : hostile) {
    SCOPED_TRACE(title);
    ViewInput input = f.input(false, false, false);
    input.title = title;
    const std::string page = page_text(input);
    // The page has the same elements as with a plain title: nothing in the title opened or closed any.
    EXPECT_EQ(count(page, "<script"), count(plain, "<script"));
    EXPECT_EQ(count(page, "</script"), count(plain, "</script"));
    EXPECT_EQ(count(page, "<img"), 0u);
    EXPECT_EQ(count(page, "<!--"), 0u);
    PageData d = vexa_test::read_view_page(page);
    ASSERT_TRUE(d.ok) << d.problem;
    // Stored once, whole; bytes that are not UTF-8 become U+FFFD.
    const std::string expected = title.find('\xFF') == std::string::npos ? title : "\xEF\xBF\xBD\xEF\xBF\xBD bad \xEF\xBF\xBD\xEF\xBF\xBD";
    // Each bad byte gets its own replacement: two at the start and two for the cut-off sequence at
    // the end, four in all.
    EXPECT_EQ(d.formula, expected);
  }
}

TEST(ViewPage, TitleIsCutAndTheFormulaStoredOnce) {
  const ViewFixture f = view_fixture();
  ViewInput input = f.input(false, false, false);
  input.title.clear();
  // Every hundredth step adds a three-byte euro sign, 400 in all, and the others a term of 23
  // bytes. That makes 912,000 bytes, so the formula goes out in about fourteen pieces and the
  // joins between them are tested.
  for (int i = 0; i < 40000; ++i) input.title += i % 100 == 0 ? "\xE2\x82\xAC" : "(DFT_{2} \\otimes I_{2})";
  const std::string page = page_text(input);
  const size_t open = page.find("<title>"), close = page.find("</title>");
  ASSERT_NE(close, std::string::npos);
  const std::string title = page.substr(open + 7, close - open - 7);
  // 120 characters of at most three bytes make 360 bytes, and the ellipsis adds three, so 400
  // leaves some room.
  EXPECT_LT(title.size(), 400u);
  EXPECT_EQ(title.substr(title.size() - 3), "\xE2\x80\xA6");
  // The pattern has the doubled backslash of JSON, so the terms in the tab title, with a single
  // one, do not count. A second copy in the script data would double the 39,600.
  EXPECT_EQ(count(page, "(DFT_{2} \\\\otimes I_{2})"), 40000u - 400u) << "one copy of the formula, in the script data";
  PageData d = vexa_test::read_view_page(page);
  ASSERT_TRUE(d.ok) << d.problem;
  EXPECT_EQ(d.formula, input.title);
}

TEST(ViewPage, NeedsNothingFromTheNetwork) {
  const ViewFixture f = view_fixture();
  const std::string page = page_text(f.input(true, true, true));
  for (const char* outside : {"http:", "https:", "src=", "<link", "@import", "url(", "fetch("}) {
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  }
  // A backward search from position 0 can match just at the very start. The closing tag and its
  // newline are 8 bytes, so the second test requires that nothing follows them.
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_EQ(page.rfind("</html>\n"), page.size() - 8);
}

TEST(ViewPage, LargeGraphsGetTheirFiguresAlone) {
  const ViewFixture f = view_fixture();
  ViewInput input = f.input(true, true, true);
  input.node_limit = 29;  // thirty drawn nodes: one too many
  PageData d = vexa_test::read_view_page(page_text(input));
  ASSERT_TRUE(d.ok) << d.problem;
  EXPECT_TRUE(d.meta["aggregated"].boolean());
  for (const char* name : {"cls", "lev", "child", "parent"}) EXPECT_FALSE(d.meta["streams"].has(name)) << name;
  // Every figure is still there: loads, traffic, the schedule and its occupancy per element.
  EXPECT_EQ(d.meta["stageNodes"].size(), 5u);
  EXPECT_EQ(d.meta["load"].size(), 15u);
  EXPECT_EQ(d.meta["topology"]["channels"].size(), f.topology.channels.size());
  const int64_t buckets = d.meta["schedule"]["buckets"].integer();
  // The fixture's schedule is short enough for one bucket per cycle, so the occupancy holds
  // makespan values for each of the three elements.
  EXPECT_EQ(buckets, f.schedule.makespan);
  EXPECT_EQ(d.streams["occ"].size(), static_cast<size_t>(3 * buckets));
  // Exactly at the limit the nodes come back.
  input.node_limit = 30;
  EXPECT_FALSE(vexa_test::read_view_page(page_text(input)).meta["aggregated"].boolean());
}

// Even without vertices the check wants one entry in each offset array, so this also relies on a
// default-constructed graph having it.
TEST(ViewPage, EmptyGraph) {
  DataFlowGraph g;
  WeightTable w;
  ViewInput input;
  input.graph = &g;
  input.weights = &w;
  EXPECT_EQ(check_view_input(input), "");
  EXPECT_EQ(drawn_node_count(g), 0u);
  PageData d = vexa_test::read_view_page(page_text(input));
  ASSERT_TRUE(d.ok) << d.problem;
  EXPECT_EQ(d.meta["vertices"].integer(), 0);
  // Zero would be a valid vertex number, so a missing root is written as -1.
  EXPECT_EQ(d.meta["root"].integer(), -1);
}

TEST(ViewPage, FailedWriteIsReported) {
  const ViewFixture f = view_fixture();
  // This Linux device can be opened, but writes to it fail as on a full disk. With buffering the
  // error may come up as late as the final flush.
  std::FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  EXPECT_FALSE(write_view_page(full, f.input(true, true, true)));
  std::fclose(full);
}

TEST(ViewFile, WrittenWholeOrNotAtAll) {
  TempDir dir;
  const ViewFixture f = view_fixture();
  ViewInput input = f.input(true, false, false);
  EXPECT_EQ(write_view_file(dir.file("out.html"), input), "");
  // Compares the file with a second page made from the same input, so the output must not vary
  // between runs, for example by a time stamp.
  EXPECT_EQ(dir.read("out.html"), page_text(input));
  struct stat st;
  ASSERT_EQ(stat(dir.file("out.html").c_str(), &st), 0);
  // Temporary files are often created for their owner alone, and a rename keeps the mode.
  EXPECT_NE(st.st_mode & S_IRGRP, 0u) << "the page is readable like the other output files";
  // A directory in the way and a missing directory: a reason, and nothing left behind.
  std::filesystem::create_directory(dir.file("busy.html"));
  EXPECT_NE(write_view_file(dir.file("busy.html"), input), "");
  EXPECT_NE(write_view_file(dir.file("missing/out.html"), input), "");
  std::vector<int32_t> bad = {0};
  input.element = &bad;
  // The wording is the one check_view_input gives, which shows that its reason is passed on
  // unchanged.
  EXPECT_EQ(write_view_file(dir.file("bad.html"), input), "the element list has 1 entries for 31 vertices");
  int entries = 0;
  // Any leftover temporary file of the three failed calls would show up here; just the finished
  // page and the directory made above may remain.
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    ++entries;
    EXPECT_TRUE(e.path().filename() == "out.html" || e.path().filename() == "busy.html") << e.path();
  }
  EXPECT_EQ(entries, 2);
}

}  // namespace
