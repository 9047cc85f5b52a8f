// The command line seen from scripts and users: exit status of each kind of run, help and
// version texts, the -weights option, and the progress lines on a terminal.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "driver/help.h"
#include "tests/test_support.h"

namespace {

using vexa_test::Captured;
using vexa_test::run_tool;
using vexa_test::TempDir;

// A DFT, DHT or DCT line holds a size and then the weight of a block of that size. There is no
// line for DFT of size 8, and the missing-entry cases in this suite depend on that gap.
const char kWeights[] = "DFT 2 5\nDHT 4 7\nDCT 2 3\nT 3\nU 1\nUT 2\nINPUT 1\nOUTPUT 1\nROOT 0\n";
const char kUsage[] = "Usage: ./vexa_gl -exp expression -name name\n";

TEST(ExitStatus, ZeroWhenEveryFileIsWrittenOneOnEachFailure) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    bool weights;  // write weight.def first
    int status;
  } cases[] = {
      {"formula run", {"-exp", "DFT_{2}", "-name", "out"}, true, 0},
      {"built run", {"-type", "CT", "-size", "8", "-name", "out"}, true, 0},
      {"size series", {"-sr", "-type", "CT", "-size", "16", "-name", "out"}, true, 0},
      {"size series with nothing to build", {"-sr", "-type", "CT", "-size", "8", "-name", "out"}, true, 0},
      {"usage", {}, true, 1},
      {"no name", {"-exp", "DFT_{2}"}, true, 1},
      {"unknown type", {"-type", "XX", "-size", "8", "-name", "out"}, true, 1},
      {"formula error", {"-exp", "DFT_{2} \\times", "-name", "out"}, true, 1},
      {"unknown term", {"-exp", "Q_{2}", "-name", "out"}, true, 1},
      {"no weight file", {"-exp", "DFT_{2}", "-name", "out"}, false, 1},
      {"missing entry", {"-exp", "DFT_{8}", "-name", "out"}, true, 1},
      {"unwritable output", {"-exp", "DFT_{2}", "-name", "no/such/dir/out"}, true, 1},
  };
  // Every case gets its own directory, so a file left by one run cannot make the check of another
  // one pass.
  for (const auto& c : cases) {
    TempDir dir;
    if (c.weights) dir.write("weight.def", kWeights);
    Captured r = run_tool(c.args, dir.path());
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.out << r.err;
    // Size series are checked by exit status alone, since one of them has nothing to build. The
    // other successful runs must also leave out.stg behind.
    if (c.status == 0 && !c.args.empty() && c.args[0] != "-sr") {
      EXPECT_TRUE(dir.exists("out.stg")) << c.what;
    }
  }
}

TEST(Help, EverySpellingPrintsTheHelpAndSucceeds) {
  // The last spelling follows a complete formula request, so it is the one that shows help taking
  // priority over a run that could otherwise write out.fig.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-h"}, {"-help"}, {"--help"}, {"--h"}, {"-exp", "DFT_{2}", "-name", "out", "-help"}}) {
    TempDir dir;
    Captured r = run_tool(args, dir.path());
    EXPECT_EQ(r.status, 0) << args[0];
    EXPECT_EQ(r.out, help_text()) << args[0];
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(dir.exists("out.fig")) << "help must not run the pipeline";
  }
}

TEST(Help, NamesEveryOptionTheLanguageAndTheFiles) {
  std::string help = help_text();
  // Fragments are searched for instead of comparing the whole text, so the wording around them may
  // change freely. An option dropped from the help fails with its own name in the message.
  for (const char* part :
       {"Usage: vexa_gl -exp FORMULA -name NAME", "-type", "-size", "-name", "-weights FILE", "default: ./weight.def",
        "-d LEVEL", "(default: 0)", "-q", "-sr", "--version", "-top", "-pre", "DFT_{n} DHT_{n} DCT_{n}", "\\times",
        "\\otimes", "\\osum", "[(a,b,...),(c,...),n]", "M{(r11", "Examples:", "vexa_gl -type CT -size 8 -name ct8",
        "NAME.fig", "NAME.gph", "NAME.stg", "DHT n w", "share/vexa_gl/weight.def", "Exit status", "-exp @FILE",
        "-exp - ", "-s ", "-strict", "share/vexa_gl/examples"}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
}

TEST(Help, VersionComesFromTheBuild) {
  TempDir dir;
  Captured r = run_tool({"--version"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string("vexa_gl ") + VEXA_EXPECTED_VERSION + "\n");
  EXPECT_EQ(r.err, "");
}

TEST(Help, RunWithoutFormulaStillPrintsTheShortUsage) {
  // The last case names a weight file that is never created, yet the expected output is still
  // exactly the short usage: the lack of a formula is reported before the file matters.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {"-name", "out"}, {"-q"}, {"-weights", "w.def", "-name", "o"}}) {
    TempDir dir;
    Captured r = run_tool(args, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kUsage);
  }
}

TEST(WeightsOption, ReadsTheNamedFileInsteadOfTheLocalOne) {
  TempDir dir;
  // The default file exists but holds no usable entry, so a run that fell back to it could not
  // produce the graph expected below.
  dir.write("weight.def", "garbage that prices nothing\n");
  std::filesystem::create_directory(dir.file("conf"));
  dir.write("conf/costs.def", kWeights);
  Captured r = run_tool({"-exp", "DFT_{2}", "-name", "out", "-weights", "conf/costs.def"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "Created file: out.fig\nCreated file: out.gph\n");
  EXPECT_EQ(r.err, "");
  // The header gives 6 vertices, 6 edges, format 11 (vertex and edge weights) and one weight per
  // vertex. Vertex 1 is the DFT block: weight 5 from "DFT 2 5", then the neighbours 4, 5, 2 and 3,
  // each over an edge of weight 1. Vertex 6 has the ROOT weight 0 and is tied to 2 and 3 by edges
  // of weight 0.
  EXPECT_EQ(dir.read("out.gph"), "6 6 11 1\n5 4 1 5 1 2 1 3 1\n1 1 1 6 0\n1 1 1 6 0\n1 1 1\n1 1 1\n0 2 0 3 0\n");

  // "=" joins the value as for every other option.
  TempDir other;
  other.write("costs.def", kWeights);
  r = run_tool({"-exp", "DFT_{2}", "-name", "out", "--weights=costs.def"}, other.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(other.exists("out.stg"));
}

TEST(WeightsOption, HartleyAndCosineBlocksGetTheirMetisFiles) {
  const struct {
    const char* formula;
    const char* first_vertex;  // weight and neighbours of the block
  } cases[] = {
      {"DHT_{4}", "7 "},
      {"DCT_{2}", "3 "},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("weight.def", kWeights);
    Captured r = run_tool({"-exp", c.formula, "-name", "out"}, dir.path());
    EXPECT_EQ(r.status, 0) << c.formula << r.out << r.err;
    std::string graph = dir.read("out.gph");
    size_t line = graph.find('\n');
    ASSERT_NE(line, std::string::npos) << c.formula;
    // The block is the first vertex, on the line after the header. Two characters are compared so
    // that the blank ends the number: "DHT 4 7" must give "7 ", and a weight of 70 would not
    // match.
    EXPECT_EQ(graph.substr(line + 1, 2), c.first_vertex) << c.formula << "\n" << graph;
  }
}

// Whether this system hands out pseudo-terminals (a chroot without /dev/pts does not).
bool have_pseudo_terminal() {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return false;
  close(master);
  close(slave);
  return true;
}

// Runs the tool with standard error on a pseudo-terminal and standard output in a file, with TERM set to
// `term` (null: unset); answers what the terminal received.
std::string run_on_terminal(const std::vector<std::string>& args, const TempDir& dir, Captured* result,
                            const char* term = "xterm") {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    ADD_FAILURE() << "openpty failed";
    return "";
  }
  // The terminal is drained while the tool runs, so a slow run never blocks on a full buffer;
  // the reader ends when the last slave end is closed.
  std::string terminal;
  std::thread reader([&] {
    char buf[4096];
    // The loop ends on 0 and on -1 alike, because Linux reports a terminal whose slave side is
    // fully closed as a read error on the master, not as end of file.
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) terminal.append(buf, static_cast<size_t>(n));
  });
  *result = vexa_test::run_captured([&] {
    // The tool must hold the terminal only as descriptor 2. A spare master or slave descriptor
    // passed on to it would keep the terminal open from the wrong side.
    close(master);
    dup2(slave, 2);
    close(slave);
    if (term != nullptr) {
      setenv("TERM", term, 1);
    } else {
      unsetenv("TERM");
    }
    vexa_test::exec_tool(args, dir.path());
  });
  // The order matters here. While this slave descriptor is open the reader's read would block for
  // good, so it is closed before the join; master is closed after the join because the reader
  // still uses it. The join also makes it valid to read the string the thread filled.
  close(slave);
  reader.join();
  close(master);
  return terminal;
}

TEST(Progress, OneLinePerPhaseOnATerminalAndClearedAtTheEnd) {
  if (!have_pseudo_terminal()) GTEST_SKIP() << "no pseudo-terminal here (is /dev/pts mounted?)";
  TempDir plain_dir;
  plain_dir.write("weight.def", kWeights);
  const std::vector<std::string> args = {"-type", "CT", "-size", "64", "-name", "out"};
  // This run, with standard error captured in a file, is the baseline: the terminal run below must
  // give the same standard output and the same three files.
  Captured plain = run_tool(args, plain_dir.path());
  ASSERT_EQ(plain.status, 0);
  EXPECT_EQ(plain.err, "") << "standard error is a file: no progress";

  TempDir dir;
  dir.write("weight.def", kWeights);
  Captured r;
  std::string terminal = run_on_terminal(args, dir, &r);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, plain.out) << "standard output never changes";
  // Descriptor 2 was moved to the terminal before the tool started, so nothing may arrive in the
  // usual capture of standard error.
  EXPECT_EQ(r.err, "");
  for (const char* file : {"out.fig", "out.gph", "out.stg"}) EXPECT_EQ(dir.read(file), plain_dir.read(file)) << file;

  // Each search starts at the previous hit, which makes the loop check the order as well as the
  // presence. A phase that is not found leaves the position alone, so the later ones are still
  // checked.
  size_t at = 0;
  // An untraced run cleans the graph up while it lowers it: no clean-up phase of its own.
  for (const char* phase : {"\rvexa_gl: evaluation ", "\rvexa_gl: lowering ", "\rvexa_gl: writing out.fig ",
                            "\rvexa_gl: writing out.gph and out.stg "}) {
    size_t found = terminal.find(phase, at);
    EXPECT_NE(found, std::string::npos) << phase << " in order, in:\n" << terminal;
    if (found != std::string::npos) at = found;
  }
  // The escape \033[K erases from the cursor to the end of the line, so a short line leaves no
  // remains of a longer one before it.
  EXPECT_NE(terminal.find(" s\033[K"), std::string::npos) << "each line ends with the elapsed time";
  // Without this check a shorter text would make size() - 4 wrap around, and substr would throw
  // instead of reporting a failure.
  ASSERT_GE(terminal.size(), 4u);
  EXPECT_EQ(terminal.substr(terminal.size() - 4), "\r\033[K") << "the last line is cleared";
  EXPECT_EQ(terminal.find('\n'), std::string::npos) << "lines are redrawn in place";
}

TEST(Progress, QuietTracedAndFailedRunsLeaveTheTerminalClean) {
  if (!have_pseudo_terminal()) GTEST_SKIP() << "no pseudo-terminal here (is /dev/pts mounted?)";
  const struct {
    const char* what;
    std::vector<std::string> args;
    int status;
    const char* terminal;  // everything the terminal must receive, or nullptr: ends with a cleared line
  } cases[] = {
      {"-q", {"-q", "-type", "CT", "-size", "64", "-name", "out"}, 0, ""},
      {"traced", {"-d", "1", "-exp", "DFT_{2}", "-name", "out"}, 0, ""},
      {"missing entry", {"-exp", "DFT_{8}", "-name", "out"}, 1, nullptr},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("weight.def", kWeights);
    Captured r;
    std::string terminal = run_on_terminal(c.args, dir, &r);
    EXPECT_EQ(r.status, c.status) << c.what;
    if (c.terminal != nullptr) {
      EXPECT_EQ(terminal, c.terminal) << c.what;
      continue;
    }
    // The detail line of the failure starts on a cleared line and is the last thing written.
    const std::string detail = "\r\033[Kvexa_gl: the weight file 'weight.def' has no entry for DFT of size 8";
    size_t found = terminal.find(detail);
    ASSERT_NE(found, std::string::npos) << terminal;
    // Whatever follows the detail may only be the line end. A terminal normally turns "\n" into
    // "\r\n" on output, so both forms are accepted.
    std::string rest = terminal.substr(found + detail.size());
    EXPECT_TRUE(rest == "\n" || rest == "\r\n") << "[" << rest << "]";
  }
}

// A terminal that cannot erase a line (TERM dumb or unset) gets the same lines without escapes: blanks
// cover what a longer line left.
TEST(Progress, NoEscapesForADumbTerminal) {
  if (!have_pseudo_terminal()) GTEST_SKIP() << "no pseudo-terminal here (is /dev/pts mounted?)";
  // The cast gives all three elements the type const char*; a bare nullptr has a type of its own,
  // and the list's element type could not be deduced.
  for (const char* term : {"dumb", static_cast<const char*>(nullptr), ""}) {
    SCOPED_TRACE(term == nullptr ? "unset" : term);
    TempDir dir;
    dir.write("weight.def", kWeights);
    Captured r;
    std::string terminal = run_on_terminal({"-type", "CT", "-size", "64", "-name", "out"}, dir, &r, term);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(terminal.find('\033'), std::string::npos) << terminal;
    EXPECT_NE(terminal.find("\rvexa_gl: lowering "), std::string::npos) << terminal;
    // Calling back() on an empty string is undefined, so the test stops here if nothing arrived.
    ASSERT_FALSE(terminal.empty());
    EXPECT_EQ(terminal.back(), '\r') << "the last line is blanked out";
  }
}

// The engines' phases have their lines too: partitioning, mapping (and annealing), scheduling.
TEST(Progress, EveryEngineHasItsLine) {
  if (!have_pseudo_terminal()) GTEST_SKIP() << "no pseudo-terminal here (is /dev/pts mounted?)";
  // The tool resolves relative names against its temporary directory, so the example files are
  // passed with the path of the source tree in front.
  const std::string examples = std::string(VEXA_SOURCE_DIR) + "/examples/";
  const struct {
    std::vector<std::string> args;
    std::vector<const char*> phases;
  } cases[] = {
      {{"-parts", "4", "-res", examples + "one_unit_each.res"}, {"partitioning", "scheduling"}},
      {{"-top", examples + "mesh_2x2.top"}, {"mapping"}},
      {{"-top", examples + "mesh_2x2.top", "-sa"}, {"mapping and annealing"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("weight.def", kWeights);
    std::vector<std::string> args = {"-type", "CT", "-size", "64", "-name", "out", "-nofig"};
    // The options of a case follow the shared ones, so every case works on the same size 64 build
    // and differs only in the engines it asks for.
    args.insert(args.end(), c.args.begin(), c.args.end());
    Captured r;
    std::string terminal = run_on_terminal(args, dir, &r);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    size_t at = 0;
    for (const char* phase : c.phases) {
      size_t found = terminal.find(std::string("\rvexa_gl: ") + phase + " ", at);
      EXPECT_NE(found, std::string::npos) << phase << " in order, in:\n" << terminal;
      if (found != std::string::npos) at = found;
    }
  }
}

// Tracing pauses for a number; at a terminal it says so, on standard error.
TEST(Progress, PausesSayWhatTheyWaitForAtATerminal) {
  if (!have_pseudo_terminal()) GTEST_SKIP() << "no pseudo-terminal here (is /dev/pts mounted?)";
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const std::string answers = "1\n1\n1\n1\n1\n1\n1\n1\n";
  // The answers are queued in the terminal before the tool starts, so each pause finds a number
  // waiting and no second thread is needed. The line ends matter, as a terminal hands over input a
  // line at a time.
  ASSERT_EQ(write(master, answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
  TempDir dir;
  dir.write("weight.def", kWeights);
  Captured r = vexa_test::run_captured([&] {
    close(master);
    // Here the terminal is standard input, while both outputs stay captured; the prompt therefore
    // has to depend on where the answers come from.
    dup2(slave, 0);
    close(slave);
    vexa_test::exec_tool({"-d", "1", "-exp", "DFT_{2}", "-name", "out"}, dir.path());
  });
  // Both ends stay open here until the run is over. Closing the master earlier would hang up the
  // terminal and could take the queued answers with it.
  close(slave);
  close(master);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string prompt = "vexa_gl: paused by -d: type a number and Enter to go on (Ctrl-D: no more pauses)\n";
  EXPECT_NE(r.err.find(prompt), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("paused"), std::string::npos) << "standard output keeps the trace as it was";

  // Standard input from a file: no prompt.
  Captured plain = vexa_test::run_tool({"-d", "1", "-exp", "DFT_{2}", "-name", "out"}, dir.path());
  EXPECT_EQ(plain.err, "");
}

}  // namespace
