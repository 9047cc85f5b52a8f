// End-to-end runs of the built tool in a fresh temporary directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.h"
#include "util/install_dirs.h"

namespace {

using vexa_test::Captured;
using vexa_test::run_tool;
using vexa_test::TempDir;

// Each test gives the tool a formula and, in most cases, a weight table, then compares the exit
// status, the captured output and the files left behind. Expected drawings are put together from
// the header, box and arrow text built here, so a whole .fig file can be compared byte for byte.
// Traced runs are checked in two ways: by how much of a numbered input file was left unread, and
// by reducing the trace to an ordered outline of stages. The failure cases pin down which files
// exist when a run ends early, which depends on the drawing being written before the weights are
// looked up.
const char kFigHeader[] = "#FIG 3.2\nLandscape\nCenter\nInches\nLetter\n100.00\nSingle\n-2\n1200 2\n";

// Returns a closed rectangle of 700 by 300 units, its first corner repeated as the fifth point,
// followed by its label. box(1050, 600, ...) has corners (1050,600), (1750,600), (1750,900) and
// (1050,900), with the label at (1200,825). In the FIG 3.2 text record, `font` fills the font size
// field. The doubled backslash makes the label end in the four characters \001, the FIG
// end-of-string mark, not in a control byte.
std::string box(int x, int y, const std::string& text, int font) {
  return "2 2 0 1 0 7 50 -1 -1 0.000 0 0 -1 0 0 5\n" +
         vexa_test::vexa_test_format(" %d %d %d %d %d %d %d %d %d %d\n", x, y, x + 700, y, x + 700, y + 300, x,
                          y + 300, x, y) +
         vexa_test::vexa_test_format(" 4 0 0 50 -1 0 %d 0.0000 4 75 345 %d %d %s\\001\n", font, x + 150, y + 225,
                          text.c_str());
}

// Returns a two-point line with an arrowhead. Callers pass the middle of one box's right side and
// the middle of another's left side: a box at (1050,600) is left at (1750,750), and one at
// (2100,0) is entered at (2100,150).
std::string arrow(int colour, int x1, int y1, int x2, int y2) {
  return vexa_test::vexa_test_format("2 1 0 1 %d 7 50 -1 -1 0.000 0 0 -1 1 0 2\n1 1 1.00 60.00 120.00\n%d %d %d %d\n",
                          colour, x1, y1, x2, y2);
}

// A line is a node type, a size where the type has one, and the weight: DFT of size 2 weighs 5.
// ROOT weighs 0, which shows up as the zero vertex weight in the graph file.
const char kFourLineWeights[] = "DFT 2 5\nINPUT 1\nOUTPUT 1\nROOT 0\n";

TEST(EndToEnd, SingleDftWorkedExample) {
  TempDir dir;
  dir.write("weight.def", kFourLineWeights);
  Captured c = run_tool({"-exp", "DFT_{2}", "-name", "out"}, dir.path());
  EXPECT_EQ(c.status, 0);
  // Exact equality also shows that out.stg, checked below, gets no line of its own.
  EXPECT_EQ(c.out, "Created file: out.fig\nCreated file: out.gph\n");
  EXPECT_EQ(c.err, "");
  // METIS graph text: 6 vertices, 6 edges, vertex and edge weights present, one weight per vertex.
  // Each further line is a vertex's weight, then pairs of neighbour and edge weight. Vertex 1 is
  // the DFT with weight 5 and four neighbours; vertex 6 is the root with weight 0, joined to
  // vertices 2 and 3 by edges of weight 0. Each edge is listed from both ends, so the 12 pairs
  // make 6 edges.
  EXPECT_EQ(dir.read("out.gph"),
            "6 6 11 1\n5 4 1 5 1 2 1 3 1\n1 1 1 6 0\n1 1 1 6 0\n1 1 1\n1 1 1\n0 2 0 3 0\n");
  EXPECT_EQ(dir.read("out.stg"), "1 2 2 0\n0 7 0 0\n0 7 0 0\n2 8 0 0\n2 8 0 0\n0 6 0 0\n");
  // The never-seeded generator gives the first five numbers 1804289383, 846930886,
  // 1681692777, 1714636915, 1957747793: colours 3, 6 and 17 for the nodes that have arrows.
  std::string fig = std::string(kFigHeader) + box(0, -1000, "DFT_{2}", 14) +
                    box(1050, 600, "DFT_1_2_1", 8) + box(0, 0, "INPUT_0", 8) +
                    box(0, 600, "INPUT_1", 8) + box(2100, 0, "OUTPUT_0", 8) +
                    box(2100, 600, "OUTPUT_1", 8) + arrow(3, 1750, 750, 2100, 150) +
                    arrow(3, 1750, 750, 2100, 750) + arrow(6, 700, 150, 1050, 750) +
                    arrow(17, 700, 750, 1050, 750);
  // The colours are the first three numbers modulo 20: 1804289383 gives 3, 846930886 gives 6 and
  // 1681692777 gives 17. They go to the DFT, INPUT_0 and INPUT_1 in the order of the boxes, so an
  // extra random draw or another node order changes this file.
  EXPECT_EQ(dir.read("out.fig"), fig);
}

TEST(EndToEnd, TracingWithClosedInputCompletes) {
  TempDir dir;
  dir.write("weight.def", kFourLineWeights);
  Captured c = run_tool({"-d", "1", "-exp", "DFT_{2}", "-name", "out"}, dir.path(), "");
  EXPECT_EQ(c.status, 0);
  // Searched for, not compared whole, because the trace shares standard output with this line.
  EXPECT_NE(c.out.find("Created file: out.gph\n"), std::string::npos);
  // Nine characters are exactly the header line with its newline.
  EXPECT_EQ(dir.read("out.gph").substr(0, 9), "6 6 11 1\n");
}

TEST(EndToEnd, TitleShowsBackslashesAsDollars) {
  TempDir dir;
  dir.write("weight.def", kFourLineWeights);
  Captured c = run_tool({"-exp", "I_{2} \\otimes DFT_{2}", "-name", "t"}, dir.path());
  EXPECT_EQ(c.status, 0);
  // A backslash has a meaning of its own in FIG strings, as in the \001 that ends this one. The
  // leading space is the separator after the label's coordinates.
  EXPECT_NE(dir.read("t.fig").find(" I_{2} $otimes DFT_{2}\\001\n"), std::string::npos);
}

// Runs the tool in `dir` with standard input read from a file holding `input`; `unread` receives
// what the run left of it. At exit the C library sets the offset of a seekable standard input
// back to the end of what the program read, so the rest shows how many numbers were read.
Captured run_with_input_file(const std::vector<std::string>& args, const TempDir& dir,
                             const std::string& input, std::string* unread) {
  dir.write("stdin.txt", input);
  // Opened before the run, so that the descriptor duplicated onto standard input shares its file
  // offset with this one.
  int fd = open(dir.file("stdin.txt").c_str(), O_RDONLY);
  Captured c = vexa_test::run_captured([&] {
    // _Exit ends the process without running exit handlers or flushing buffers copied from the
    // test program.
    if (dup2(fd, 0) < 0) std::_Exit(127);
    vexa_test::exec_tool(args, dir.path());
  });
  // Sees the tool's reading position only through that shared offset; a second open would start at
  // 0. It must come before the close. If the seek fails, the result is "?", which equals none of
  // the expected remainders.
  off_t at = lseek(fd, 0, SEEK_CUR);
  close(fd);
  *unread = at < 0 ? "?" : input.substr(static_cast<size_t>(at));
  return c;
}

TEST(EndToEnd, TracingPausesSixTimes) {
  struct Pause_Case {
    std::vector<std::string> args;
    const char* unread;
  };
  // Six numbers read from "1 2 3 4 5 6 7 8" leave " 7 8", with the space because reading stops
  // right after the 6. The count is the same for level 1 and level -2, and for the longer formula.
  const Pause_Case cases[] = {
      {{"-d", "1", "-exp", "DFT_{2}"}, " 7 8\n"},
      {{"-d", "-2", "-exp", "I_{2} \\otimes DFT_{2} \\times [(2,3),4]"}, " 7 8\n"},
      {{"-exp", "DFT_{2}"}, "1 2 3 4 5 6 7 8\n"},  // no tracing, no pauses
  };
  for (const Pause_Case& p : cases) {
    TempDir dir;
    dir.write("weight.def", kFourLineWeights);
    std::vector<std::string> args = p.args;
    args.insert(args.end(), {"-name", "out"});
    std::string unread;
    Captured c = run_with_input_file(args, dir, "1 2 3 4 5 6 7 8\n", &unread);
    // The second argument labels a failure: "1", "-2" or the formula, different in each case.
    EXPECT_EQ(c.status, 0) << p.args[1];
    EXPECT_EQ(unread, p.unread) << p.args[1];
    EXPECT_TRUE(dir.exists("out.stg")) << p.args[1];
  }
}

// The pipeline's own lines and the first line of each stage's trace, in the order written.
// Runs of lines from one stage's trace count once.
std::vector<std::string> pipeline_outline(const std::string& out) {
  // The marks are tried from the top and the first that fits decides, so a new mark that overlaps
  // an earlier one must stand before it to have an effect. Lines that fit none, such as the banner
  // rules, are dropped.
  struct Mark {
    const char* start;  // the line starts with this, or contains it when `anywhere`
    const char* label;  // nullptr: the line itself
    bool anywhere = false;
  };
  static const Mark marks[] = {
      {"SOLVER: ", "solver"},
      {"In COMP_TO_NODES", "lowering"},
      {"COMP_TO_NODES: ", "lowering"},
      {"THE FINAL CCOMP IS: ", "THE FINAL CCOMP IS: ..."},
      {"CONNECT IO: ", "terminals"},
      {"hide_weightless_nodes: ", "hiding"},
      {"Located edge to erase", "hiding"},
      {" adding to stage:", "compaction", true},
      {" is not empty", "compaction", true},
      {" is in stage ", "compaction", true},
      {"In AssingXY: ", "layout"},
      {"TO_METIS_FORMAT: ", "metis"},
      {"Evaluating expression", nullptr},
      {"Finished comp evaluation", nullptr},
      {"Now converting to nodes", nullptr},
      {"Finished conversion to nodes", nullptr},
      {"GET_GNODE_INFO(): Begin", nullptr},
      {"The total number of ccomps created: ", nullptr},
      {"Connecting I/O", nullptr},
      {"Total of accumulated ccomps to delete: ", nullptr},
      {"Assigning Depth", nullptr},
      {"Deleting REs", nullptr},
      {"Setting visible", nullptr},
      {"Hiding Weightless", nullptr},
      {"Node to Fig File", nullptr},
      {"node_to_fig_file: ", nullptr},
      {"Created file: ", nullptr},
      {"CALLING to_metis_format", nullptr},
      {"Opening file: ", nullptr},
      {"RETURNED from_metis_format", nullptr},
  };
  std::vector<std::string> outline;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    for (const Mark& m : marks) {
      size_t at = line.find(m.start);
      // A prefix mark needs position 0; a line without the text gives npos, which is not 0 either
      // and is skipped too.
      if (m.anywhere ? at == std::string::npos : at != 0) continue;
      std::string entry = m.label != nullptr ? m.label : line;
      // Only labelled entries merge with an equal one just before them. Lines kept as they are
      // stay even when repeated, so a title printed twice appears twice in the outline.
      if (m.label == nullptr || outline.empty() || outline.back() != entry) outline.push_back(entry);
      break;
    }
  }
  return outline;
}

TEST(EndToEnd, TracedRunWritesItsStagesInOrder) {
  TempDir dir;
  dir.write("weight.def", kFourLineWeights);
  Captured c = run_tool({"-d", "1", "-exp", "DFT_{2}", "-name", "out"}, dir.path());
  EXPECT_EQ(c.status, 0);
  // "metis" stands twice because the line for out.gph comes between its two runs of trace lines.
  // Entries kept whole also check their numbers, such as the count of ccomps.
  const std::vector<std::string> expected = {
      "Evaluating expression",
      "solver",
      "Finished comp evaluation",
      "Now converting to nodes",
      "lowering",
      "Finished conversion to nodes",
      "GET_GNODE_INFO(): Begin",
      "THE FINAL CCOMP IS: ...",
      "The total number of ccomps created: 1",
      "Connecting I/O",
      "terminals",
      "Total of accumulated ccomps to delete: 1",
      "Assigning Depth",
      "Deleting REs",
      "Setting visible",
      "Hiding Weightless",
      "hiding",
      "compaction",
      "Node to Fig File",
      "Node to Fig File",
      "node_to_fig_file: copying the formula",
      "node_to_fig_file: assigning positions",
      "layout",
      "node_to_fig_file: building out.fig",
      "node_to_fig_file: writing the header and the title",
      "node_to_fig_file: writing nodes",
      "node_to_fig_file: writing edges",
      "node_to_fig_file: writing out.fig",
      "Created file: out.fig",
      "CALLING to_metis_format",
      "Opening file: weight.def",
      "metis",
      "Created file: out.gph",
      "metis",
      "RETURNED from_metis_format",
  };
  EXPECT_EQ(pipeline_outline(c.out), expected);
  // The outline drops the rules around a title, so the full banners are checked here.
  for (const char* title : {"Evaluating expression", "Finished comp evaluation", "Now converting to nodes",
                            "Finished conversion to nodes", "Connecting I/O", "Assigning Depth",
                            "Deleting REs", "Setting visible", "Hiding Weightless"}) {
    EXPECT_NE(c.out.find(std::string("\n=================\n") + title + "\n=================\n"),
              std::string::npos)
        << title;
  }
  // The drawing's banner must come twice in direct succession, with only an empty line between.
  EXPECT_NE(c.out.find("\n=================\nNode to Fig File\n=================\n"
                       "\n=================\nNode to Fig File\n=================\n"),
            std::string::npos);
}

struct WeightFailure {
  const char* name;
  const char* weights;  // nullptr: no weight.def at all
  const char* formula;
  // What standard output holds after the line for out.fig, with its own newline; `detail` has
  // none, as the test adds the hint and the newline.
  const char* message;
  const char* detail;  // the line on standard error
  const char* weights_option = nullptr;  // the -weights value, or nullptr for none
};

class WeightFailures : public ::testing::TestWithParam<WeightFailure> {};

// The drawing needs no weights and is finished first, so out.fig is there in every case, while
// neither graph file has been started.
TEST_P(WeightFailures, EndRunBeforeMetisFilesExist) {
  const WeightFailure& w = GetParam();
  TempDir dir;
  // The fixed name costs.def must match the option's value in a case that gives both a table and
  // an option; another file name there needs a change here.
  if (w.weights != nullptr) dir.write(w.weights_option != nullptr ? "costs.def" : "weight.def", w.weights);
  std::vector<std::string> args = {"-exp", w.formula, "-name", "out"};
  if (w.weights_option != nullptr) args.insert(args.end(), {"-weights", w.weights_option});
  Captured c = run_tool(args, dir.path());
  EXPECT_EQ(c.status, 1);
  EXPECT_EQ(c.out, std::string("Created file: out.fig\n") + w.message);
  // A table that cannot be read: the line goes on to name the installed one and -weights.
  const std::string hint = w.weights != nullptr ? "" :
      "; give a table with -weights FILE, e.g. the one installed with the tool: -weights " + installed_data_dir() +
      "/weight.def";
  EXPECT_EQ(c.err, std::string(w.detail) + hint + "\n");
  EXPECT_TRUE(dir.exists("out.fig"));
  EXPECT_FALSE(dir.exists("out.gph"));
  EXPECT_FALSE(dir.exists("out.stg"));
}

// The last argument turns each case's name into part of the test's name, so names must be unique
// and made of letters, digits or underscores. The two size cases differ: for DFT the message on
// standard output gives the size, for DHT only the type, while standard error gives the size for
// both.
INSTANTIATE_TEST_SUITE_P(
    Table, WeightFailures,
    ::testing::Values(
        WeightFailure{"NoFile", nullptr, "DFT_{2}", "Could not open file: weight.def . exiting program.\n",
                      "vexa_gl: cannot read the weight file 'weight.def': No such file or directory"},
        WeightFailure{"MissingDftSize", "DFT 2 5\nINPUT 1\nOUTPUT 1\nROOT 0\n", "DFT_{16}",
                      "Node weight for type: DFT size: 16 not found, please specify in weight "
                      "definition file\n",
                      "vexa_gl: the weight file 'weight.def' has no entry for DFT of size 16"},
        WeightFailure{"MissingDhtSize", "DFT 2 5\nDHT 4 5\nINPUT 1\nOUTPUT 1\nROOT 0\n", "DHT_{2}",
                      "Node weight for type: DHT not found, please specify in weight definition file\n",
                      "vexa_gl: the weight file 'weight.def' has no entry for DHT of size 2"},
        WeightFailure{"OptionFileMissing", nullptr, "DFT_{2}",
                      "Could not open file: sub/costs.def . exiting program.\n",
                      "vexa_gl: cannot read the weight file 'sub/costs.def': No such file or directory",
                      "sub/costs.def"},
        WeightFailure{"OptionFileMissingEntry", "DFT 2 5\nINPUT 1\nROOT 0\n", "DFT_{2}",
                      "Node weight for type: OUTPUT not found, please specify in weight definition file\n",
                      "vexa_gl: the weight file 'costs.def' has no entry for OUTPUT", "costs.def"}),
    [](const auto& info) { return std::string(info.param.name); });

// The table lacks DFT. The old graph survives only if the weights are looked up before out.gph is
// opened for writing, since opening it would empty it.
TEST(EndToEnd, MissingEntryLeavesEarlierFilesUntouched) {
  TempDir dir;
  dir.write("weight.def", "INPUT 1\nOUTPUT 1\nROOT 0\n");
  dir.write("out.gph", "old graph\n");
  Captured c = run_tool({"-exp", "DFT_{2}", "-name", "out"}, dir.path());
  EXPECT_EQ(c.status, 1);
  EXPECT_EQ(dir.read("out.gph"), "old graph\n");
}

// The directory "missing" is not there, so already the first output, the drawing, fails and no
// "Created file" line comes before the message.
TEST(EndToEnd, UnwritableOutputIsReported) {
  TempDir dir;
  dir.write("weight.def", kFourLineWeights);
  Captured c = run_tool({"-exp", "DFT_{2}", "-name", "missing/out"}, dir.path());
  EXPECT_EQ(c.status, 1);
  EXPECT_EQ(c.out, "Could not create file: missing/out.fig . exiting program.\n");
}

// With its extension the name has 124 characters; it must come through whole in the messages and
// in the file names.
TEST(EndToEnd, LongBaseNamesWork) {
  TempDir dir;
  dir.write("weight.def", kFourLineWeights);
  std::string name(120, 'n');
  Captured c = run_tool({"-exp", "DFT_{2}", "-name", name}, dir.path());
  EXPECT_EQ(c.status, 0);
  EXPECT_EQ(c.out, "Created file: " + name + ".fig\nCreated file: " + name + ".gph\n");
  EXPECT_TRUE(dir.exists(name + ".stg"));
}

}  // namespace
