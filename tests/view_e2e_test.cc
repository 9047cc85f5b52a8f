// End-to-end runs with -glut: the page joins the other output files and changes nothing else.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.h"
#include "tests/view_page_reader.h"

namespace {

using vexa_test::Captured;
using vexa_test::PageData;
using vexa_test::run_tool;
using vexa_test::TempDir;

// Most tests here write this table as weight.def into a fresh directory before running the tool.
// The tests that need other entries write their own.
const char kWeights[] = "DFT 2 5\nT 3\nU 1\nUT 2\nINPUT 1\nOUTPUT 1\nROOT 0\n";

// Traces name objects by their addresses, which differ from run to run.
std::string without_addresses(const std::string& text) {
  // Matches only lowercase hex digits in square brackets, so "[7f3a]" becomes "[#]". A bracketed
  // decimal number such as "[12]" matches too and is hidden from the comparison. The pattern is
  // static, so it is built once.
  static const std::regex address("\\[[0-9a-f]+\\]");
  return std::regex_replace(text, address, "[#]");
}

// The list is taken by value, so the caller's copy keeps its arguments and can still serve the run
// without the extra one.
std::vector<std::string> with(std::vector<std::string> args, const std::string& extra) {
  args.push_back(extra);
  return args;
}

TEST(ViewRun, GlutAddsThePageAndOneLine) {
  const std::vector<std::vector<std::string>> runs = {
      {"-exp", "DFT_{2}", "-name", "out"},
      {"-type", "CT", "-size", "8", "-name", "out"},
      {"-exp", "T_{4,2} \\times (DFT_{2} \\osum DFT_{2})", "-name", "out"},
      {"-d", "1", "-exp", "DFT_{2}", "-name", "out"},
  };
  for (const auto& args : runs) {
    // Both runs use the name "out", so each gets its own directory. In a shared one the second
    // run's files would replace the first's, and the comparison below would prove nothing.
    TempDir plain_dir, view_dir;
    plain_dir.write("weight.def", kWeights);
    view_dir.write("weight.def", kWeights);
    Captured plain = run_tool(args, plain_dir.path());
    Captured view = run_tool(with(args, "-glut"), view_dir.path());
    // Labels failures with the argument just before "-name", for example "DFT_{2}" or "8". This
    // relies on each list in runs ending with "-name", "out".
    SCOPED_TRACE(args[args.size() - 3]);
    EXPECT_EQ(view.status, plain.status);
    // The expected text is the plain output with one line appended, so the page must be announced
    // last, after everything the plain run prints.
    EXPECT_EQ(without_addresses(view.out), without_addresses(plain.out) + "Created file: out.html\n");
    EXPECT_EQ(view.err, plain.err);
    for (const char* file : {"out.fig", "out.gph", "out.stg"}) {
      EXPECT_EQ(view_dir.read(file), plain_dir.read(file)) << file;
    }
    EXPECT_FALSE(plain_dir.exists("out.html"));
    std::string page = view_dir.read("out.html");
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. The next check is the suffix test: "</html>\n" is 8 characters long, so its last
    // occurrence must begin 8 before the end.
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_EQ(page.rfind("</html>\n"), page.size() - 8);
  }
}

// The lines of `text`, each without its newline.
std::vector<std::string> lines_of(const std::string& text) {
  // A newline at the end of the text adds no empty last line: "a\nb\n" gives two lines, and empty
  // text gives none. Callers depend on this when they take the number of lines as the number of
  // vertices.
  std::vector<std::string> lines;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

TEST(ViewRun, PageHoldsTheCleanedGraph) {
  TempDir dir;
  dir.write("weight.def", kWeights);
  Captured c = run_tool({"-type", "CT", "-size", "16", "-name", "out", "-glut"}, dir.path());
  ASSERT_EQ(c.status, 0) << c.out << c.err;
  PageData d = vexa_test::read_view_page(dir.read("out.html"));
  ASSERT_TRUE(d.ok) << d.problem;
  // Stage, kind and size of every vertex as in NAME.stg; weights and children as in NAME.gph.
  const std::vector<std::string> stg = lines_of(dir.read("out.stg")), gph = lines_of(dir.read("out.gph"));
  const size_t n = stg.size();
  ASSERT_EQ(d.meta["vertices"].integer(), static_cast<int64_t>(n));
  // Each vertex holds an index into the "classes" list rather than its own figures. A class entry
  // is stage, kind, size and weight, in that order.
  const std::vector<int64_t>& cls = d.streams["cls"];
  const std::vector<int64_t>& child = d.streams["child"];
  // Position in the child stream of the current vertex's count. The stream is one run after
  // another, a count followed by that many offsets, so vertices must be visited in order and each
  // run skipped whole.
  size_t at = 0;
  for (size_t v = 0; v < n; ++v) {
    int stage = 0, kind = 0, size = 0, part = 0;
    std::stringstream(stg[v]) >> stage >> kind >> size >> part;
    const vexa_test::Json& k = d.meta["classes"][static_cast<size_t>(cls[v])];
    EXPECT_EQ(k[0].integer(), stage) << v;
    EXPECT_EQ(k[1].integer(), kind) << v;
    EXPECT_EQ(k[2].integer(), size) << v;
    // The first line of the graph file belongs to no vertex, so vertex v is on line v + 1.
    std::stringstream line(gph[v + 1]);
    int weight = 0;
    line >> weight;
    EXPECT_EQ(k[3].integer(), weight) << v;
    // The graph file lists children then parents (1-based, with edge weights); the root's edges weigh 0.
    std::vector<int64_t> children;
    const size_t count = static_cast<size_t>(child[at]);
    // Offsets are relative to the 0-based vertex, and the added 1 gives the file's 1-based
    // numbering. For v = 0 and a run of 2, 1, 2 the children are 2 and 3, and the position moves
    // on by 3.
    for (size_t i = 0; i < count; ++i) children.push_back(static_cast<int64_t>(v) + child[at + 1 + i] + 1);
    at += 1 + count;
    std::vector<int64_t> listed;
    // Keeps the first count neighbours, which are the children. The size is tested after a pair is
    // read, so one parent pair may be consumed and dropped, which does no harm as the line is not
    // used again.
    for (int64_t w, ew; line >> w >> ew && listed.size() < count;) listed.push_back(w);
    // The last vertex's children are not compared with the file.
    if (v + 1 < n) {
      EXPECT_EQ(listed, children) << "vertex " << v + 1;
    }
  }
  EXPECT_EQ(d.formula, lines_of(c.out)[0].substr(std::string("Cooley Tukey st:").size()));
  EXPECT_NE(dir.read("out.html").find("<title>(DFT_{2}\\otimes I_{8})"), std::string::npos);
}

// A formula can hold any bytes inside a term's braces: the page keeps them as text.
TEST(ViewRun, HostileFormulasStayText) {
  // Counts opening script tags. A closing tag has a slash after the bracket, so it is not counted.
  auto scripts = [](const std::string& page) {
    size_t k = 0;
    for (size_t at = page.find("<script"); at != std::string::npos; at = page.find("<script", at + 1)) ++k;
    return k;
  };
  TempDir plain_dir;
  plain_dir.write("weight.def", kWeights);
  // A harmless formula of the same shape gives the number of script tags a page has by itself. The
  // check that it exceeds 3 keeps the later comparison from passing on an empty page.
  run_tool({"-exp", "DFT_{2} \\times G{1 2}", "-name", "out", "-glut"}, plain_dir.path());
  const size_t plain = scripts(plain_dir.read("out.html"));
  ASSERT_GT(plain, 3u);
  // Each pair is a formula and the text expected back, where an empty second part means unchanged.
  // In the last pair the bytes FF and FE are not valid UTF-8, and each comes back as the
  // replacement character, EF BF BD.
  const std::pair<std::string, std::string> formulas[] = {
      {"DFT_{2} \\times G{1 </script><script>alert(1)</script>}", ""},
      {"DFT_{2} \\times G{1 <!--<script>}", ""},
      {"DFT_{2} \\times G{1 \"&amp;'\x01\x7f}", ""},
      {"DFT_{2} \\times G{1 \xff\xfe}", "DFT_{2} \\times G{1 \xEF\xBF\xBD\xEF\xBF\xBD}"},
  };
  for (const auto& [formula, shown] : formulas) {
    SCOPED_TRACE(formula);
    TempDir dir;
    dir.write("weight.def", kWeights);
    Captured c = run_tool({"-exp", formula, "-name", "out", "-glut"}, dir.path());
    ASSERT_EQ(c.status, 0) << c.out << c.err;
    const std::string page = dir.read("out.html");
    // An equal count shows that the formula opened no script element of its own; the decoded text
    // below shows that it was not simply dropped.
    EXPECT_EQ(scripts(page), plain);
    PageData d = vexa_test::read_view_page(page);
    ASSERT_TRUE(d.ok) << d.problem;
    EXPECT_EQ(d.formula, shown.empty() ? formula : shown);
  }
}

TEST(ViewRun, PageThatCannotBeMadeEndsTheRunCleanly) {
  TempDir dir;
  dir.write("weight.def", kWeights);
  // A directory already holding the page's name makes the page impossible to create, whatever the
  // file permissions are.
  std::filesystem::create_directory(dir.file("out.html"));
  Captured c = run_tool({"-exp", "DFT_{2}", "-name", "out", "-glut"}, dir.path());
  EXPECT_EQ(c.status, 1);
  // Found before the first file: the drawing and the graph files are not written either.
  EXPECT_EQ(c.out, "Could not create file: out.html . exiting program.\n");
  EXPECT_EQ(c.err, "vexa_gl: cannot write 'out.html': Is a directory; remove it or choose another -name\n");
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("out.html")));
  EXPECT_FALSE(dir.exists("out.fig"));
  EXPECT_FALSE(dir.exists("out.gph"));
  // No entry whose name starts with ".vexa" may remain after the failed run.
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(e.path().filename().string().rfind(".vexa", 0), std::string::npos) << "left behind: " << e.path();
  }
}

TEST(ViewRun, MissingWeightStopsBeforeThePage) {
  TempDir dir;
  // The formula uses DFT_{2}, but this table has no DFT entry, so the run must fail without
  // creating or mentioning the page.
  dir.write("weight.def", "INPUT 1\nOUTPUT 1\nROOT 0\n");
  Captured c = run_tool({"-exp", "DFT_{2}", "-name", "out", "-glut"}, dir.path());
  EXPECT_EQ(c.status, 1);
  EXPECT_FALSE(dir.exists("out.html"));
  EXPECT_EQ(c.out.find("out.html"), std::string::npos);
}

}  // namespace

namespace {

// A partitioned and scheduled run's page puts every node on the element it was placed on, carries
// the schedule's cycles and the report as the run printed it.
TEST(ViewRun, PageShowsThePlacementTheScheduleAndTheReport) {
  TempDir dir;
  dir.write("weight.def", "DFT 2 5\nINPUT 1\nOUTPUT 1\nROOT 0\n");
  std::string resources = std::string(VEXA_SOURCE_DIR) + "/examples/one_unit_each.res";
  Captured c = run_tool({"-type", "CT", "-size", "16", "-parts", "4", "-res", resources, "-name", "out", "-glut"}, dir.path());
  ASSERT_EQ(c.status, 0) << c.out << c.err;
  PageData d = vexa_test::read_view_page(dir.read("out.html"));
  ASSERT_TRUE(d.ok) << d.problem;
  // Both files have one line per vertex in the page's vertex order, so line v is compared with
  // entry v of the streams.
  const std::vector<std::string> parts = lines_of(dir.read("out.gph.part.4")), sch = lines_of(dir.read("out.sch"));
  ASSERT_EQ(d.streams["elem"].size(), parts.size());
  for (size_t v = 0; v < parts.size(); ++v) {
    EXPECT_EQ(d.streams["elem"][v], std::stoi(parts[v])) << v;
    // All four columns must be read to keep their order, but only unit and start are compared. The
    // element is checked against the part file instead.
    int element = 0, unit = 0, start = 0, finish = 0;
    std::stringstream(sch[v]) >> element >> unit >> start >> finish;
    EXPECT_EQ(d.streams["start"][v], start) << v;
    EXPECT_EQ(d.streams["unit"][v], unit) << v;
  }
  // The report: the lines between the part file's line and NAME.sch's, as printed.
  const std::string out = c.out, from = "Created file: out.gph.part.4\n", to = "Created file: out.sch\n";
  // The report starts right after the first marker line and runs up to the second, with neither
  // marker included.
  const size_t begin = out.find(from) + from.size();
  EXPECT_EQ(d.meta["report"].string(), out.substr(begin, out.find(to) - begin));
  EXPECT_EQ(d.meta["elements"].integer(), 4);
  EXPECT_EQ(d.meta["drawingColours"].size(), 4u);
}

TEST(ViewRun, TopologyTrafficAddsUpToTheMappedCost) {
  TempDir dir;
  dir.write("weight.def", kWeights);
  Captured c = run_tool({"-type", "CT", "-size", "16", "-name", "out", "-top",
                         std::string(VEXA_SOURCE_DIR) + "/examples/mesh_2x2.top", "-glut"}, dir.path());
  ASSERT_EQ(c.status, 0) << c.out << c.err;
  PageData d = vexa_test::read_view_page(dir.read("out.html"));
  ASSERT_TRUE(d.ok) << d.problem;
  const vexa_test::Json& topology = d.meta["topology"];
  EXPECT_EQ(topology["shape"].string(), "mesh 2 2");
  EXPECT_EQ(topology["channels"].size(), 4u);
  int64_t cost = 0;
  // Sums the product of the third and fourth figures of each channel. The total must equal the
  // mapped cost that the run prints.
  for (const vexa_test::Json& channel : topology["channels"].items()) cost += channel[2].integer() * channel[3].integer();
  const std::string mapped = "Mapped cost: " + std::to_string(cost) + "\n";
  EXPECT_NE(c.out.find(mapped), std::string::npos) << c.out;
  // Searching for both lines as one string also checks that the cost directly follows the topology
  // line in the report.
  EXPECT_NE(d.meta["report"].string().find("Topology: mesh 2 2, 4 processing elements\n" + mapped), std::string::npos);
}

TEST(ViewRun, DrawingColoursAreWhatTheDrawingShows) {
  TempDir dir;
  dir.write("weight.def", kWeights);
  Captured c = run_tool({"-type", "CT", "-size", "64", "-parts", "40", "-name", "out", "-glut"}, dir.path());
  ASSERT_EQ(c.status, 0) << c.out << c.err;
  PageData d = vexa_test::read_view_page(dir.read("out.html"));
  ASSERT_TRUE(d.ok) << d.problem;
  // Every part's fill as fig2dev renders the drawing (which has a legend box of every part).
  std::string svg_path = dir.file("out.svg");
  // Needs fig2dev on the path; a non-zero exit status ends the test here.
  ASSERT_EQ(std::system(("fig2dev -L svg " + dir.file("out.fig") + " " + svg_path).c_str()), 0);
  const std::string svg = dir.read("out.svg");
  ASSERT_EQ(d.meta["drawingColours"].size(), 40u);
  for (const vexa_test::Json& colour : d.meta["drawingColours"].items()) {
    // The colour must be spelled exactly as in the SVG's fill attribute, since the match is on
    // text and not on colour value.
    EXPECT_NE(svg.find("fill=\"" + colour.string() + "\""), std::string::npos) << colour.string();
  }
  // The drawing itself is the same with and without the view.
  TempDir plain;
  plain.write("weight.def", kWeights);
  run_tool({"-type", "CT", "-size", "64", "-parts", "40", "-name", "out"}, plain.path());
  EXPECT_EQ(plain.read("out.fig"), dir.read("out.fig"));
}

}  // namespace
