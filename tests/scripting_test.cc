// The tool as scripts drive it: warnings about the command line on standard error (errors with
// -strict), a standard-error line for every failure, -s for standard output with only the results,
// formulas read from files, and the warning about drawings that fig2dev cannot convert.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

using vexa_test::Captured;
using vexa_test::run_tool;
using vexa_test::TempDir;

const char kWeights[] = "DFT 2 5\nDFT 4 9\nT 3\nU 1\nUT 2\nINPUT 1\nOUTPUT 1\nROOT 0\n";
const char kUsageBlock[] = "\n\n";

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Every line of `err` starts with the tool's name.
bool every_line_is_the_tools(const std::string& err) {
  if (err.empty() || err.back() != '\n') return false;
  for (size_t at = 0; at < err.size(); at = err.find('\n', at) + 1) {
    if (err.compare(at, 9, "vexa_gl: ") != 0) return false;
  }
  return true;
}

struct Warned {
  std::vector<std::string> words;  // added to a formula run
  std::string err;                 // the warnings, in command-line order
  bool usage_block;                // the parser's two empty lines start standard output
};

const Warned kWarned[] = {
    {{"-part", "4"},
     "vexa_gl: unknown option '-part' (did you mean -parts?)\n"
     "vexa_gl: word '4' skipped: it follows no option that takes a value\n",
     true},
    {{"--metis"}, "vexa_gl: unknown option '--metis' (did you mean -metis5?)\n", true},
    {{"-tstep", "3"},
     "vexa_gl: unknown option '-tstep' (did you mean -tsteps?)\n"
     "vexa_gl: word '3' skipped: it follows no option that takes a value\n",
     true},
    {{"-frobnicate=2"}, "vexa_gl: unknown option '-frobnicate' (vexa_gl -help lists the options)\n", true},
    {{"-q=1"}, "vexa_gl: -q takes no value: '-q=1' turns it on and the value is ignored\n", true},
    {{"-top"}, "vexa_gl: -top needs a value after it; it is ignored\n", false},
    {{"-res", "-q"},
     "vexa_gl: the value of -res is '-q', which looks like an option; write -res=-q if you mean it\n", false},
};

// Without -strict a word the parser skips warns and changes nothing else: standard output, the
// files and the status are those of the run without it.
TEST(CommandLineWarnings, SkippedWordsWarnOnStandardErrorOnly) {
  const std::vector<std::string> base = {"-exp", "DFT_{2}", "-name", "out"};
  TempDir plain_dir;
  plain_dir.write("weight.def", kWeights);
  Captured plain = run_tool(base, plain_dir.path());
  ASSERT_EQ(plain.status, 0) << plain.out << plain.err;
  for (const Warned& w : kWarned) {
    SCOPED_TRACE(w.words[0]);
    TempDir dir;
    dir.write("weight.def", kWeights);
    Captured r = run_tool(with(base, w.words), dir.path());
    if (w.words[0] == "-res") {  // -res -q takes -q as its resource file, which does not exist
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err.rfind(w.err, 0), 0u) << r.err;
      continue;
    }
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, w.err);
    EXPECT_EQ(r.out, (w.usage_block ? kUsageBlock : "") + plain.out);
    EXPECT_EQ(dir.read("out.gph"), plain_dir.read("out.gph"));
  }

  // The value taken for -name is used as given: the files are named after it.
  TempDir dir;
  dir.write("weight.def", kWeights);
  Captured r = run_tool({"-exp", "DFT_{2}", "-name", "-nofig"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "vexa_gl: the value of -name is '-nofig', which looks like an option; write -name=-nofig if you "
                   "mean it\n");
  EXPECT_TRUE(dir.exists("-nofig.fig"));
  r = run_tool({"-exp", "DFT_{2}", "-name=-nofig", "-d", "0", "-size", "-4"}, dir.path());
  EXPECT_EQ(r.err, "") << "an attached value and negative numbers are meant";
}

// With -strict the same words end the run before anything is written.
TEST(CommandLineWarnings, StrictTurnsThemIntoErrors) {
  for (const Warned& w : kWarned) {
    SCOPED_TRACE(w.words[0]);
    TempDir dir;
    dir.write("weight.def", kWeights);
    Captured r = run_tool(with({"-strict", "-exp", "DFT_{2}", "-name", "out"}, w.words), dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, (w.usage_block ? kUsageBlock : "") +
                         std::string("ERROR: The command line has words that -strict does not accept. Aborting.\n"));
    const size_t problems = static_cast<size_t>(std::count(w.err.begin(), w.err.end(), '\n'));
    EXPECT_EQ(r.err, w.err + "vexa_gl: -strict stops at the " + std::to_string(problems) + " problem" +
                         (problems == 1 ? "" : "s") +
                         " above: correct the command line (vexa_gl -help lists the options)\n");
    EXPECT_EQ(vexa_test::entries_of(dir.path()), std::vector<std::string>{"weight.def"});
  }
  // A clean command line runs as without -strict.
  TempDir dir;
  dir.write("weight.def", kWeights);
  Captured r = run_tool({"-strict", "-exp", "DFT_{2}", "-name", "out"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Created file: out.fig\nCreated file: out.gph\n");
  EXPECT_EQ(r.err, "");
}

// A script that discards standard output still learns why a run failed and what to do about it.
TEST(Failures, EachSaysOnStandardErrorWhatToDo) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    const char* hint;  // part of the standard-error line
  } cases[] = {
      {"no arguments", {}, "give a formula (-exp FORMULA or -exp @FILE) or a type and a size"},
      {"no name", {"-exp", "DFT_{2}"}, "no -name: give the base name of the output files, e.g. -name out"},
      {"size 0", {"-type", "CT", "-size", "0", "-name", "out"}, "-size '0' is no positive number"},
      {"unknown type", {"-type", "XX", "-size", "8", "-name", "out"}, "give CT, GS, S, TS or P"},
      {"type without size", {"-type", "CT", "-name", "out"}, "-type and a -size of 2 or more go together"},
      {"size series without type", {"-sr", "-size", "20", "-name", "out"}, "-sr needs -type"},
      {"value left out", {"-exp", "DFT_{2}", "-name", "out", "-parts"}, "e.g. -parts 4"},
      {"no folder", {"-exp", "DFT_{2}", "-name", "no/such/dir/out"},
       "cannot write 'no/such/dir/out.fig': No such file or directory; check that its folder exists"},
      {"no weight file", {"-exp", "DFT_{2}", "-name", "out", "-weights", "none.def"}, "/vexa_gl/weight.def"},
      {"formula", {"-exp", "DFT_{2} \\times", "-name", "out"}, "has no blank after it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("weight.def", kWeights);
    Captured r = run_tool(c.args, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(every_line_is_the_tools(r.err)) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_NE(r.err.find(c.hint), std::string::npos) << r.err;
  }

  // A full disk: the first file cannot be written whole.
  TempDir dir;
  dir.write("weight.def", kWeights);
  Captured r = vexa_test::run_captured([&] {
    vexa_test::limit_file_size(4096);
    vexa_test::exec_tool({"-type", "CT", "-size", "64", "-name", "out"}, dir.path());
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vexa_gl: cannot write 'out.fig': File too large; check that its folder exists and is writable "
                   "and that the disk has room\n");
}

// -s keeps on standard output only what the run made: the files' lines and the reports.
TEST(Silent, KeepsOnlyTheFilesAndTheReports) {
  const struct {
    std::vector<std::string> args;
    const char* out;  // of the silent run
  } cases[] = {
      {{"-type", "CT", "-size", "8"}, "Created file: out.fig\nCreated file: out.gph\n"},
      {{"-exp", "DFT_{2} \\osum DFT_{4}"}, "Created file: out.fig\nCreated file: out.gph\n"},
      {{"-exp", "T_{4,2} \\times DFT_{4}"}, "Created file: out.fig\nCreated file: out.gph\n"},
      {{"-exp", "[(1,2),2] \\times M{(1 2)(0 3)}"}, "Created file: out.fig\nCreated file: out.gph\n"},
      {{"-sr", "-type", "P", "-size", "16"}, "Created file: out.fig\nCreated file: out.gph\n"},
      {{"-type", "GS", "-size", "16", "-parts", "2", "-nofig"},
       "Created file: out.gph\nCreated file: out.gph.part.2\nPartition: 2 parts"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    TempDir loud_dir, dir;
    loud_dir.write("weight.def", kWeights);
    dir.write("weight.def", kWeights);
    Captured loud = run_tool(with(c.args, {"-name", "out"}), loud_dir.path());
    Captured silent = run_tool(with(c.args, {"-name", "out", "-s"}), dir.path());
    ASSERT_EQ(loud.status, 0) << loud.out << loud.err;
    EXPECT_EQ(silent.status, 0);
    EXPECT_EQ(silent.out.rfind(c.out, 0), 0u) << silent.out;
    // Whatever it leaves out, the rest is the loud run's output, in its order, and the files are the same.
    EXPECT_NE(loud.out.find(silent.out), std::string::npos) << silent.out;
    EXPECT_NE(loud.out, silent.out);
    for (const char* file : {"out.fig", "out.gph", "out.stg"}) EXPECT_EQ(dir.read(file), loud_dir.read(file)) << file;
  }
}

// The radix-4 Cooley-Tukey formula of `n` points (a power of 4), as a tool that writes formulas would
// give it: one factor per line, indented by tabs, with stride permutations in cycle notation.
std::string radix4_formula(int n) {
  if (n == 4) return "DFT_{4}";
  const int m = n / 4;
  // L^n_4: position j (0-based) takes the input at 4j mod (n-1); n-1 stays.
  std::string cycles;
  std::vector<bool> seen(static_cast<size_t>(n), false);
  for (int start = 1; start < n - 1; ++start) {
    if (seen[static_cast<size_t>(start)] || static_cast<int>((4LL * start) % (n - 1)) == start) continue;
    std::string cycle;
    for (int j = start; !seen[static_cast<size_t>(j)]; j = static_cast<int>((4LL * j) % (n - 1))) {
      seen[static_cast<size_t>(j)] = true;
      cycle += (cycle.empty() ? "" : ",") + std::to_string(j + 1);
    }
    cycles += "(" + cycle + "),";
  }
  return "( DFT_{4} \\otimes I_{" + std::to_string(m) + "} )\n\t\\times T_{" + std::to_string(n) + "," +
         std::to_string(m) + "}\n\t\\times ( I_{4} \\otimes (\n" + radix4_formula(m) + "\n) )\n\t\\times [" + cycles +
         std::to_string(n) + "]";
}

TEST(FormulaFile, ReadsFormulasTooLongForTheCommandLine) {
  const std::string formula = radix4_formula(65536);
  ASSERT_GT(formula.size(), 128u * 1024) << "longer than one command-line word may be";
  TempDir dir;
  dir.write("weight.def", kWeights);
  dir.write("fft.txt", formula);
  Captured from_file = run_tool({"-exp", "@fft.txt", "-name", "file", "-nofig"}, dir.path());
  ASSERT_EQ(from_file.status, 0) << from_file.out.substr(0, 2000) << from_file.err;
  EXPECT_EQ(from_file.err, "");
  Captured from_input = run_tool({"-exp", "-", "-name", "input", "-nofig"}, dir.path(), formula);
  ASSERT_EQ(from_input.status, 0) << from_input.err;
  EXPECT_EQ(dir.read("file.gph"), dir.read("input.gph"));
  EXPECT_EQ(dir.read("file.stg"), dir.read("input.stg"));
  // Eight stages of 16384 four-point blocks: "stage 2 4 part" lines of the stage file.
  const std::string stages = dir.read("file.stg");
  size_t blocks = 0;
  for (size_t at = 0; (at = stages.find(" 2 4 0\n", at)) != std::string::npos; ++at) ++blocks;
  EXPECT_EQ(blocks, 8u * 16384);
}

// Line ends and tabs in a file count as blanks; on the command line they are what they always were.
TEST(FormulaFile, LineEndsAndTabsAreBlanksInAFileOnly) {
  const std::string lines = "( DFT_{2} \\otimes I_{2} )\r\n\t\\times ( I_{2} \\otimes DFT_{2} )\n";
  std::string blanks = lines;
  for (char& ch : blanks) {
    if (ch == '\n' || ch == '\r' || ch == '\t') ch = ' ';
  }
  TempDir dir;
  dir.write("weight.def", kWeights);
  dir.write("ct4.txt", lines);
  Captured from_file = run_tool({"-exp", "@ct4.txt", "-name", "file"}, dir.path());
  Captured given = run_tool({"-exp", blanks, "-name", "given"}, dir.path());
  ASSERT_EQ(from_file.status, 0) << from_file.out << from_file.err;
  ASSERT_EQ(given.status, 0);
  for (const char* suffix : {".fig", ".gph", ".stg"}) {
    EXPECT_EQ(dir.read(std::string("file") + suffix), dir.read(std::string("given") + suffix)) << suffix;
  }
  Captured on_line = run_tool({"-exp", lines, "-name", "line"}, dir.path());
  EXPECT_EQ(on_line.status, 1);
  EXPECT_NE(on_line.err.find("unexpected character '\\r' at character 26 of the formula"), std::string::npos) << on_line.err;
}

TEST(FormulaFile, RefusesWhatIsNoRegularFileOfAtMostOneGiB) {
  TempDir dir;
  dir.write("weight.def", kWeights);
  std::filesystem::create_directory(dir.file("sub"));
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  dir.write("big.txt", "");
  ASSERT_EQ(truncate(dir.file("big.txt").c_str(), (1LL << 30) + 1), 0);  // sparse: takes no room
  const struct {
    const char* file;
    const char* reason;
  } cases[] = {
      {"sub", "Is a directory"},
      {"fifo", "is not a regular file (a FIFO)"},  // refused at once, without waiting for a writer
      {"big.txt", "is larger than 1 GiB"},
      {"none.txt", "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Captured r = run_tool({"-exp", std::string("@") + c.file, "-name", "out"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, std::string("ERROR: Cannot read the formula from ") + c.file + ". Aborting.\n");
    EXPECT_EQ(r.err, std::string("vexa_gl: cannot read the formula from '") + c.file + "': " + c.reason +
                         "; -exp @FILE reads a regular file of at most 1 GiB, -exp - standard input\n");
    EXPECT_FALSE(dir.exists("out.fig"));
  }
}

// fig2dev (3.2.8) turns arrows taller than 46340 units into garbage in every format but SVG; a run
// that draws one says so once, and a run that draws none says nothing.
TEST(DrawingLimit, WarnsOnceWhenFig2devCannotConvertTheDrawing) {
  const bool have_fig2dev = std::system("command -v fig2dev >/dev/null 2>&1") == 0;
  const struct {
    const char* size;
    bool nofig;
    bool warns;
  } cases[] = {{"128", false, false}, {"256", false, true}, {"256", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.size) + (c.nofig ? " -nofig" : ""));
    TempDir dir;
    dir.write("weight.def", kWeights);
    std::vector<std::string> args = {"-type", "CT", "-size", c.size, "-name", "out", "-s"};
    if (c.nofig) args.push_back("-nofig");
    Captured r = run_tool(args, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, c.warns ? "vexa_gl: out.fig has arrows more than 46340 units tall, beyond what fig2dev "
                               "converts: its PDF, PNG and EPS come out wrong (SVG is fine); -glut writes the "
                               "interactive view out.html instead, -nofig leaves the drawing out\n"
                             : "");
    if (!have_fig2dev || c.nofig) continue;
    // The installed fig2dev agrees: an arrow beyond its limit gets corner coordinates of -2^31.
    std::string command = "cd '" + dir.path() + "' && fig2dev -L eps out.fig out.eps 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(dir.read("out.eps").find("-2147483648") != std::string::npos, c.warns);
  }
}

}  // namespace
