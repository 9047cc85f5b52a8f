/*
 * Checks the FIG drawing of a data-flow graph byte by byte, from single box records and labels up
 * to whole files. A test adds vertices and edges to the fixture's builder, draws the built graph
 * in a captured child inside a temporary directory, and reads out.fig back. Expected arrow colours
 * are replayed from the same random seed, one number per drawn vertex, so the order in which
 * vertices are added decides both the order of the boxes and the colours. Hostile titles are also
 * passed through fig2dev to count the objects a real reader sees.
 */
#include "output/xfig_funcs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "graph/data_flow_graph.h"
#include "graph/graph_test_util.h"
#include "tests/test_support.h"
#include "util/string_funcs.h"
#include "util/trace.h"

namespace {

using vexa_test::run_captured;
using vexa_test::TempDir;

// Written out again here instead of shared with the writer, so that a change to the header there
// fails these tests.
const char kHeader[] = "#FIG 3.2\nLandscape\nCenter\nInches\nLetter\n100.00\nSingle\n-2\n1200 2\n";

class XfigTest : public ::testing::Test {
 protected:
  void SetUp() override { debug = 0; }

  // Stage comes before level: stage sets the column in steps of 1050 and level the row in steps of
  // 600. The number returned is what edge() takes, and it matches the position in the built graph.
  uint32_t add(DeviceKind kind, int size, int index, int stage, int level) {
    return graph.add(kind, size, index, stage, level);
  }

  vexa_test::GraphBuilder graph;
};

// The first `count` arrow colours after std::srand(seed): one rand per visible node.
std::vector<int> expected_colours(int count, unsigned seed = 1) {
  // This reseeds the generator of the test process. The drawing seeds its own, so the two
  // sequences agree as long as the seeds do.
  std::srand(seed);
  std::vector<int> colours;
  for (int i = 0; i < count; ++i) {
    // Colour 7 is white and would not show, so the writer turns it into 0, black. The same step is
    // repeated here.
    int r = std::rand() % 20;
    colours.push_back(r == 7 ? 0 : r);
  }
  return colours;
}

// The points are final coordinates: callers have already added the 700 of a box's width where the
// arrow leaves or enters a right side, and the 150 of half its height.
std::string arrow(int colour, int x0, int y0, int x1, int y1) {
  return "2 1 0 1 " + std::to_string(colour) + " 7 50 -1 -1 0.000 0 0 -1 1 0 2\n" +
         "1 1 1.00 60.00 120.00\n" + std::to_string(x0) + " " + std::to_string(y0) + " " +
         std::to_string(x1) + " " + std::to_string(y1) + "\n";
}

// Draws the graph as `name`.fig in a child inside `dir`, by default with the generator at its default
// seed.
vexa_test::Captured draw_in(const vexa_test::GraphBuilder& graph, const TempDir& dir, const std::string& formula, unsigned seed = 1,
                            const std::string& name = "out") {
  DataFlowGraph g = graph.build();
  return run_captured([&] {
    // The drawing is named relative to the working directory, which keeps the temporary path out
    // of the "Created file" line. Status 99 tells a failed chdir apart from the writer's own exit
    // with 1.
    if (chdir(dir.path().c_str()) != 0) std::_Exit(99);
    std::srand(seed);
    write_drawing(g, formula, name);
  });
}

TEST(XfigNodeCmd, WritesTheThreeLinesOfALabelledBox) {
  // The corners run clockwise from the top left and repeat the first point to close the box. The
  // label starts 150 right of and 225 below that corner, so a box at (2100, 600) has its text at
  // (2250, 825).
  EXPECT_EQ(xfig_node_cmd(0, 0, "INPUT_0", 8),
            "2 2 0 1 0 7 50 -1 -1 0.000 0 0 -1 0 0 5\n"
            " 0 0 700 0 700 300 0 300 0 0\n"
            " 4 0 0 50 -1 0 8 0.0000 4 75 345 150 225 INPUT_0\\001\n");
  EXPECT_EQ(xfig_node_cmd(2100, 600, "DFT_1_2_1", 8),
            "2 2 0 1 0 7 50 -1 -1 0.000 0 0 -1 0 0 5\n"
            " 2100 600 2800 600 2800 900 2100 900 2100 600\n"
            " 4 0 0 50 -1 0 8 0.0000 4 75 345 2250 825 DFT_1_2_1\\001\n");
  // The text goes in as given, with no escaping, so a caller must hand over characters that are
  // already fit for a FIG string.
  EXPECT_EQ(xfig_node_cmd(0, -1000, "a $b", 14),
            "2 2 0 1 0 7 50 -1 -1 0.000 0 0 -1 0 0 5\n"
            " 0 -1000 700 -1000 700 -700 0 -700 0 -1000\n"
            " 4 0 0 50 -1 0 14 0.0000 4 75 345 150 -775 a $b\\001\n");
}

TEST_F(XfigTest, LabelsByKind) {
  struct Label_Case {
    DeviceKind type;
    int size, index, level;
    const char* label;
  };
  // A DFT shows level, size and level again, a twiddle shows level, index and size, and the other
  // kinds show the level alone. Sizes and levels above 16 bits are written whole.
  const Label_Case cases[] = {
      {DEV_DFT, 8, 0, 3, "DFT_3_8_3"},   {DEV_T, 16, 5, 2, "T_2_5_16"},
      {DEV_INPUT, 0, 0, 0, "INPUT_0"},   {DEV_OUTPUT, 0, 0, 12, "OUTPUT_12"},
      {DEV_DHT, 4, 0, 1, "DHT_1"},       {DEV_CHANNEL, 0, 0, 4, "CHAN_4"},
      {DEV_DFT, 70000, 0, 40000, "DFT_40000_70000_40000"},
  };
  for (const Label_Case& c : cases) add(c.type, c.size, c.index, 0, c.level);
  DataFlowGraph g = graph.build();
  // Vertices were added in the order of the cases, so vertex v belongs to cases[v].
  for (uint32_t v = 0; v < g.vertex_count(); ++v) EXPECT_EQ(vertex_label(g, v), cases[v].label);
}

TEST(ReplaceAll, ReplacesEveryOccurrence) {
  std::string title = "I_{2} \\otimes DFT_{4} \\times \\\\";
  replace_all(title, '\\', '$');
  EXPECT_EQ(title, "I_{2} $otimes DFT_{4} $times $$");
  std::string plain = "DFT_{2}";
  replace_all(plain, '\\', '$');
  EXPECT_EQ(plain, "DFT_{2}");
}

TEST_F(XfigTest, CountsDrawnVerticesPerStage) {
  // With no vertices the highest stage stays at -1, which gives a list of length 0.
  EXPECT_TRUE(count_vertices_per_stage(graph.build()).empty());
  add(DEV_INPUT, 0, 0, 0, 0);
  add(DEV_INPUT, 0, 0, 0, 1);
  add(DEV_OUTPUT, 0, 0, 3, 0);
  // The list runs to the highest stage found, 3, and the empty stages 1 and 2 keep their zeros.
  EXPECT_EQ(count_vertices_per_stage(graph.build()), (std::vector<int>{2, 0, 0, 1}));
  // The root is not drawn and not counted.
  add(DEV_ROOT, 0, 0, 5, 0);
  // The root's number serves as the count of drawn vertices, so it has to come after all the
  // others. Its stage 5 must not lengthen the list.
  EXPECT_EQ(count_vertices_per_stage(graph.build()), (std::vector<int>{2, 0, 0, 1}));
}

TEST_F(XfigTest, PositionsFollowStageAndLevelAndWarnBeyondStage100) {
  add(DEV_DFT, 2, 0, 2, 1);
  add(DEV_DFT, 2, 0, 150, 3);  // drawn in column 0, its arrows still run by its real stage
  add(DEV_DFT, 2, 0, 100, 0);  // the last drawn column
  TempDir dir;
  auto c = draw_in(graph, dir, "x");
  EXPECT_EQ(c.status, 0);
  // One warning only: stage 150 is past the limit, while stage 100 is still inside it and lands at
  // x = 100 * 1050 = 105000.
  EXPECT_EQ(c.out, "\t\tPossible error in this node!!\nCreated file: out.fig\n");
  std::string fig = dir.read("out.fig");
  EXPECT_NE(fig.find(xfig_node_cmd(2100, 600, "DFT_1_2_1", 8)), std::string::npos);
  EXPECT_NE(fig.find(xfig_node_cmd(0, 1800, "DFT_3_2_3", 8)), std::string::npos);
  EXPECT_NE(fig.find(xfig_node_cmd(105000, 0, "DFT_0_2_0", 8)), std::string::npos);
}

// The graph of DFT_{2} after clean-up.
TEST_F(XfigTest, DrawsTheCleanedGraphOfDft2) {
  // The DFT is added first although it stands in the middle column, which shows that boxes follow
  // vertex order and not stage order.
  uint32_t d = add(DEV_DFT, 2, 0, 1, 1);
  uint32_t i0 = add(DEV_INPUT, 0, 0, 0, 0);
  uint32_t i1 = add(DEV_INPUT, 0, 0, 0, 1);
  uint32_t o0 = add(DEV_OUTPUT, 0, 0, 2, 0);
  uint32_t o1 = add(DEV_OUTPUT, 0, 0, 2, 1);
  graph.edge(i0, d);
  graph.edge(i1, d);
  graph.edge(d, o0);
  graph.edge(d, o1);

  TempDir dir;
  auto c = draw_in(graph, dir, "DFT_{2}");
  EXPECT_EQ(c.status, 0);
  EXPECT_EQ(c.out, "Created file: out.fig\n");

  // Five visible nodes draw five numbers, in list order: D, I0, I1, O0, O1.
  std::vector<int> colour = expected_colours(5);
  const std::string box = "2 2 0 1 0 7 50 -1 -1 0.000 0 0 -1 0 0 5\n";
  // Arrows are grouped by parent in vertex order. Both arrows of the DFT take colour[0] and leave
  // from x = 1050 + 700 = 1750, y = 600 + 150 = 750. The inputs take colour[1] and colour[2], and
  // the two outputs use up the last numbers without drawing an arrow.
  std::string expected = std::string(kHeader) + box +
      " 0 -1000 700 -1000 700 -700 0 -700 0 -1000\n"
      " 4 0 0 50 -1 0 14 0.0000 4 75 345 150 -775 DFT_{2}\\001\n" + box +
      " 1050 600 1750 600 1750 900 1050 900 1050 600\n"
      " 4 0 0 50 -1 0 8 0.0000 4 75 345 1200 825 DFT_1_2_1\\001\n" + box +
      " 0 0 700 0 700 300 0 300 0 0\n"
      " 4 0 0 50 -1 0 8 0.0000 4 75 345 150 225 INPUT_0\\001\n" + box +
      " 0 600 700 600 700 900 0 900 0 600\n"
      " 4 0 0 50 -1 0 8 0.0000 4 75 345 150 825 INPUT_1\\001\n" + box +
      " 2100 0 2800 0 2800 300 2100 300 2100 0\n"
      " 4 0 0 50 -1 0 8 0.0000 4 75 345 2250 225 OUTPUT_0\\001\n" + box +
      " 2100 600 2800 600 2800 900 2100 900 2100 600\n"
      " 4 0 0 50 -1 0 8 0.0000 4 75 345 2250 825 OUTPUT_1\\001\n" +
      arrow(colour[0], 1750, 750, 2100, 150) + arrow(colour[0], 1750, 750, 2100, 750) +
      arrow(colour[1], 700, 150, 1050, 750) + arrow(colour[2], 700, 750, 1050, 750);
  EXPECT_EQ(dir.read("out.fig"), expected);
}

TEST_F(XfigTest, ArrowsRunBackwardsOnlyToSmallerStages) {
  uint32_t a = add(DEV_DFT, 2, 0, 2, 0);
  uint32_t same = add(DEV_DFT, 2, 0, 2, 2);  // no children, yet it uses up a number
  uint32_t b = add(DEV_DFT, 2, 0, 1, 1);
  graph.edge(a, b);
  graph.edge(a, same);
  graph.edge(b, a);

  TempDir dir;
  auto c = draw_in(graph, dir, "x");
  EXPECT_EQ(c.status, 0);
  std::vector<int> colour = expected_colours(3);
  std::string fig = dir.read("out.fig");
  // The boxes stand at (2100, 0), (2100, 1200) and (1050, 600). Only a -> b goes to a smaller
  // stage, so it alone leaves from the left side, x = 2100, and ends on the right side, x = 1050 +
  // 700 = 1750. The arrow from b has colour[2] because the childless vertex used colour[1].
  std::string arrows = arrow(colour[0], 2100, 150, 1750, 750) +   // a -> b: left side to right side
                       arrow(colour[0], 2800, 150, 2100, 1350) +  // equal stages: the normal way
                       arrow(colour[2], 1750, 750, 2100, 150);    // b -> a
  // Arrows are the last records of the file, so its tail is compared. Without this check a shorter
  // file would make the subtraction wrap around.
  ASSERT_GE(fig.size(), arrows.size());
  EXPECT_EQ(fig.substr(fig.size() - arrows.size()), arrows);
}

TEST_F(XfigTest, WhiteArrowsBecomeBlack) {
  // Find a seed whose first number gives white (7), so that the substitution is exercised.
  unsigned seed = 1;
  // Each seed is judged by its first number, since the step reseeds before the condition draws
  // again. The search is needed because the sequence of rand() depends on the C library.
  for (std::srand(seed); std::rand() % 20 != 7; std::srand(++seed)) {
  }
  uint32_t a = add(DEV_INPUT, 0, 0, 0, 0);
  uint32_t b = add(DEV_OUTPUT, 0, 0, 1, 0);
  graph.edge(a, b);
  TempDir dir;
  auto c = draw_in(graph, dir, "x", seed);
  EXPECT_EQ(c.status, 0);
  std::string fig = dir.read("out.fig");
  std::string last = arrow(0, 700, 150, 1050, 150);
  ASSERT_GE(fig.size(), last.size());
  EXPECT_EQ(fig.substr(fig.size() - last.size()), last);
}

TEST_F(XfigTest, TitleShowsBackslashesAsDollars) {
  TempDir dir;
  auto c = draw_in(graph, dir, "I_{2} \\otimes DFT_{4}");
  EXPECT_EQ(c.status, 0);
  // An empty graph leaves nothing but header and title, so the whole file can be compared.
  EXPECT_EQ(dir.read("out.fig"), std::string(kHeader) + xfig_node_cmd(0, -1000, "I_{2} $otimes DFT_{4}", 14));
}

// What fig2dev draws of `path`, as SVG.
std::string rendered(const std::string& path) {
  // This needs fig2dev on the path. Its error output is joined to the SVG, so a complaint ends up
  // in the returned text.
  std::string cmd = "fig2dev -L svg '" + path + "' 2>&1";
  std::FILE* p = popen(cmd.c_str(), "r");
  std::string svg;
  char buf[4096];
  size_t n;
  while (p != nullptr && (n = std::fread(buf, 1, sizeof buf, p)) > 0) svg.append(buf, n);
  if (p != nullptr) pclose(p);
  return svg;
}

size_t count_of(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// A formula can hold any bytes inside a term's braces. In the title they stay text: a control byte
// is shown as the four characters of its octal escape, so that none can end the string and start
// objects of its own, and the drawing holds exactly the objects of the graph.
TEST_F(XfigTest, HostileTitlesStayTextAndAddNoObjects) {
  uint32_t a = add(DEV_INPUT, 0, 0, 0, 0);
  uint32_t b = add(DEV_OUTPUT, 0, 0, 1, 0);
  graph.edge(a, b);
  // If the line end before it were written raw, these lines would be read as a polyline and a text
  // object of their own.
  const std::string injected = "2 1 0 40 0 7 50 -1 -1 0.000 0 0 -1 0 0 2\n 0 0 9000 9000\n"
                               "4 0 0 50 -1 0 14 0.0000 4 75 345 0 0 INJECTED\\001\n";
  // A control byte turns into two backslashes and three octal digits, so a line end followed by "2
  // 1 0" reads \\0122 1 0 in the file: the escape 012, then the 2 of the original text. The string
  // with a zero byte is given its length of 8, because a plain literal would stop at that byte.
  const struct {
    std::string formula;
    std::string title;
  } cases[] = {
      {"DFT_{2\x01\n" + injected + "}",
       "DFT_{2\\\\001\\\\0122 1 0 40 0 7 50 -1 -1 0.000 0 0 -1 0 0 2\\\\012 0 0 9000 9000\\\\012"
       "4 0 0 50 -1 0 14 0.0000 4 75 345 0 0 INJECTED$001\\\\012}"},
      {"DFT_{2}\r\t\x1b[31m\x7f", "DFT_{2}\\\\015\\\\011\\\\033[31m\\\\177"},
      {"I_{2} \\otimes DFT_{2} \\001", "I_{2} $otimes DFT_{2} $001"},
      {std::string("nul\0byte", 8), "nul\\\\000byte"},
      {"caf\xc3\xa9 \xff", "caf\xc3\xa9 \xff"},  // bytes above ASCII are text to a FIG reader
  };
  for (const auto& c : cases) {
    TempDir dir;
    auto r = draw_in(graph, dir, c.formula);
    EXPECT_EQ(r.status, 0);
    std::string fig = dir.read("out.fig");
    // The search starts 11 characters past the header, behind the start of the title's own box
    // record, and so finds the first vertex box. What precedes it must be exactly header and
    // title.
    EXPECT_EQ(fig.substr(0, fig.find("2 2 0 1 0 7", sizeof kHeader + 10)),
              std::string(kHeader) + xfig_node_cmd(0, -1000, c.title, 14))
        << c.title;
    std::string svg = rendered(dir.file("out.fig"));
    EXPECT_EQ(count_of(svg, "<text"), 3u) << c.title;  // the title and two labels
    EXPECT_EQ(count_of(svg, "<rect"), 3u) << c.title;  // their boxes
    EXPECT_EQ(count_of(svg, "<polyline"), 1u) << c.title;  // the one arrow
    // Were the text read as an object of its own, it would end right after INJECTED, while inside
    // the title more characters follow.
    EXPECT_EQ(svg.find("INJECTED</text>"), std::string::npos) << c.title;
  }
}

// A long title with control bytes throughout is escaped whole, across the pieces it is copied in.
TEST_F(XfigTest, LongHostileTitleIsEscapedWhole) {
  std::string formula, title;
  for (int i = 0; i < 5000; ++i) {
    // Each round adds 3 bytes to the formula and 7 to the title: the letter, five for the control
    // byte and one dollar. That makes 15000 bytes in and 35000 out.
    formula += "a\x01\\";
    title += "a\\\\001$";
  }
  TempDir dir;
  auto c = draw_in(graph, dir, formula);
  EXPECT_EQ(c.status, 0);
  EXPECT_EQ(dir.read("out.fig"), std::string(kHeader) + xfig_node_cmd(0, -1000, title, 14));
}

TEST_F(XfigTest, StageBeyond100IsDrawnInColumnZeroWithOneWarning) {
  add(DEV_DFT, 2, 0, 150, 1);
  add(DEV_DFT, 2, 0, 3, 0);
  TempDir dir;
  auto c = draw_in(graph, dir, "x");
  EXPECT_EQ(c.status, 0);
  EXPECT_EQ(c.out, "\t\tPossible error in this node!!\nCreated file: out.fig\n");
  EXPECT_NE(dir.read("out.fig").find(xfig_node_cmd(0, 600, "DFT_1_2_1", 8)), std::string::npos);
}

TEST_F(XfigTest, LongBaseNamesAreUsedWhole) {
  // With its extension the name has 204 bytes, within the usual limit of 255 for one file name.
  std::string base(200, 'n');
  TempDir dir;
  auto c = draw_in(graph, dir, "x", 1, base);
  EXPECT_EQ(c.status, 0);
  EXPECT_EQ(c.out, "Created file: " + base + ".fig\n");
  EXPECT_TRUE(dir.exists(base + ".fig"));
}

TEST_F(XfigTest, TraceNamesEveryStepNodeAndArrow) {
  uint32_t a = add(DEV_INPUT, 0, 0, 0, 0);
  // This vertex has no edges. It still gets its position and box lines in the trace, but no
  // "Doing" line.
  uint32_t c1 = add(DEV_DFT, 2, 0, 1, 0);
  uint32_t b = add(DEV_OUTPUT, 0, 0, 1, 1);
  graph.edge(a, b);
  DataFlowGraph g = graph.build();
  // The ids are set by hand so that the names in the trace are known before the drawing runs.
  g.trace_id = {0x4000000000, 0x4000000060, 0x40000000c0};
  std::string ia = vertex_trace_id(g, a), ih = vertex_trace_id(g, c1), ib = vertex_trace_id(g, b);
  TempDir dir;
  auto c = run_captured([&] {
    if (chdir(dir.path().c_str()) != 0) std::_Exit(99);
    debug = -1;
    write_drawing(g, "x", "out");
  });
  EXPECT_EQ(c.status, 0);
  // The order matters: positions are settled before the file is opened, and all boxes are traced
  // before the first arrow.
  EXPECT_EQ(c.out,
            "node_to_fig_file: copying the formula\n"
            "node_to_fig_file: assigning positions\n"
            "In AssingXY: counting nodes per stage\n"
            "Nodes per stage\nstage 0: 1\nstage 1: 2\nFinished Nodes per stage\n"
            "In AssingXY: assigning positions to 3 nodes\n"
            "In AssingXY: node [" + ia + "] stage 0 level 0\n"
            "Assigned position [" + ia + "] (0,0)\n"
            "In AssingXY: node [" + ih + "] stage 1 level 0\n"
            "Assigned position [" + ih + "] (1050,0)\n"
            "In AssingXY: node [" + ib + "] stage 1 level 1\n"
            "Assigned position [" + ib + "] (1050,600)\n"
            "In AssingXY: finished\n"
            "node_to_fig_file: building out.fig\n"
            "node_to_fig_file: writing the header and the title\n"
            "node_to_fig_file: writing nodes\n"
            "Writing node index[0] to fig file \n"
            "Writing node index[1] to fig file \n"
            "Writing node index[2] to fig file \n"
            "node_to_fig_file: writing edges\n"
            "Doing [" + ib + "] child of [" + ia + "]\n"
            "node_to_fig_file: writing out.fig\n"
            "Created file: out.fig\n");
}

TEST_F(XfigTest, UnwritableDirectoryEndsTheRun) {
  TempDir dir;
  auto c = draw_in(graph, dir, "x", 1, "nodir/out");
  EXPECT_EQ(c.status, 1);
  // The output holds this line alone, so a failed run must not also report a created file.
  EXPECT_EQ(c.out, "Could not create file: nodir/out.fig . exiting program.\n");
}

}  // namespace

namespace {

TEST(PartColours, StandardColoursThenUserColours) {
  // Black (0) and white (7) would hide the boxes, so they are skipped.
  const int cases[][2] = {{0, 1}, {5, 6}, {6, 8}, {29, 31}, {30, 32}, {541, 543}, {542, 1}};
  for (const auto& c : cases) EXPECT_EQ(part_colour(c[0]), c[1]) << "part " << c[0];
  // Thirty parts fit the standard colours, so nothing has to be defined. The next part needs
  // colour 32.
  EXPECT_EQ(part_colour_objects(30), "");
  std::string one = part_colour_objects(31);
  ASSERT_EQ(one.size(), std::string("0 32 #rrggbb\n").size());
  EXPECT_EQ(one.substr(0, 6), "0 32 #");
  // xfig knows 512 user colours; more parts reuse the colours.
  std::string all = part_colour_objects(2000);
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 512);
  EXPECT_NE(all.find("\n0 543 #"), std::string::npos);
}

TEST_F(XfigTest, PartitionDrawingFillsBoxesAndAddsLegend) {
  uint32_t a = add(DEV_INPUT, 0, 0, 0, 0);
  uint32_t b = add(DEV_OUTPUT, 0, 0, 1, 0);
  graph.edge(a, b);
  DataFlowGraph g = graph.build();
  // One part number per vertex, in vertex order.
  const std::vector<int32_t> element = {0, 1};
  TempDir dir;
  auto c = run_captured([&] {
    if (chdir(dir.path().c_str()) != 0) std::_Exit(99);
    std::srand(1);
    write_drawing(g, "X", "out", element, 2);
  });
  EXPECT_EQ(c.out, "Created file: out.fig\n");
  std::string fig = dir.read("out.fig");
  // A filled box lies at depth 51, one below its label at 50, so the tint does not cover the text.
  // The caller passes the colour number, not the part: part 0 has colour 1 and part 1 has colour
  // 2.
  auto filled = [](int colour, int x, int y, const std::string& text) {
    return "2 2 0 1 0 " + std::to_string(colour) + " 51 -1 30 0.000 0 0 -1 0 0 5\n" +
           vexa_test::vexa_test_format(" %d %d %d %d %d %d %d %d %d %d\n", x, y, x + 700, y, x + 700, y + 300, x,
                                       y + 300, x, y) +
           vexa_test::vexa_test_format(" 4 0 0 50 -1 0 8 0.0000 4 75 345 %d %d %s\\001\n", x + 150, y + 225,
                                       text.c_str());
  };
  // The title box keeps the plain, unfilled style in a partitioned drawing too.
  std::string title = "2 2 0 1 0 7 50 -1 -1 0.000 0 0 -1 0 0 5\n"
                      " 0 -1000 700 -1000 700 -700 0 -700 0 -1000\n"
                      " 4 0 0 50 -1 0 14 0.0000 4 75 345 150 -775 X\\001\n";
  std::vector<int> colour = expected_colours(2);
  // The legend stands between title and vertex boxes in the file, its first row at y = -1000 - 600
  // = -1600 and its boxes 1050 apart. No colour definitions follow the header, as two parts need
  // no user colours.
  EXPECT_EQ(fig, std::string(kHeader) + title + filled(1, 0, -1600, "part 0") + filled(2, 1050, -1600, "part 1") +
                     filled(1, 0, 0, "INPUT_0") + filled(2, 1050, 0, "OUTPUT_0") +
                     arrow(colour[0], 700, 150, 1050, 150));
}

}  // namespace
