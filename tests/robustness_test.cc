// Runs of the built tool with the inputs and outputs an unlucky user or an attacker would give it:
// files that are not regular ones, outputs that clash with inputs or cannot be written, and a
// standard output that cannot take the report. Each ends with status 1, one line on each stream and
// every old file as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

using vexa_test::Captured;
using vexa_test::entries_of;
using vexa_test::run_captured;
using vexa_test::run_tool;
using vexa_test::TempDir;

const char kWeights[] = "DFT 2 5\nDFT 4 20\nT 3\nU 1\nUT 2\nINPUT 1\nOUTPUT 1\nROOT 0\n";
const char kResources[] = "DFT 2 1 2\nT 1 3\nINPUT 1 1\nOUTPUT 1 1\ntransfer 1\n";
const char kTopology[] = "mesh 2 2\n";

// Runs the tool like run_tool, but ends it after `seconds` (a hang shows as status -1).
Captured run_tool_for_at_most(const std::vector<std::string>& args, const std::string& dir, unsigned seconds) {
  return run_captured([&] {
    alarm(seconds);  // kept across exec
    vexa_test::exec_tool(args, dir);
  });
}

// Every input file option refuses a file that is not a regular one, or is too large, before reading
// it, and reports a read error as one: no hang on a FIFO, no memory filled from a device.
TEST(InputFiles, OnlyRegularFilesOfBoundedSizeAreRead) {
  TempDir dir;
  dir.write("weight.def", kWeights);
  dir.write("ok.res", kResources);
  dir.write("ok.top", kTopology);
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.file("folder"));
  int fd = open(dir.file("huge").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, (off_t{1} << 30) + 1), 0);  // sparse: no room taken on the disk
  close(fd);
  // The weight table is read after the drawing, which a run without weights still makes; the resource
  // file and the topology are read before any file is written.
  const struct {
    const char* option;
    std::string message;  // standard output, with FILE for the path
  } readers[] = {
      {"-weights", "Created file: out.fig\nCould not open file: FILE . exiting program.\n"},
      {"-res", "ERROR: Could not read resource file \"FILE\". Aborting.\n"},
      {"-top", "ERROR: Cannot read the topology file FILE. Aborting.\n"},
  };
  const struct {
    std::string path;
    std::string why;
  } files[] = {
      {"fifo", "is not a regular file (a FIFO)"},
      {"/dev/zero", "is not a regular file (a character device)"},
      {"folder", "Is a directory"},
      {"huge", "is larger than 1 GiB"},
      {"/proc/self/mem", "read error: Input/output error"},
  };
  for (const auto& reader : readers) {
    for (const auto& file : files) {
      std::vector<std::string> args = {"-exp", "DFT_{2}", "-name", "out", reader.option, file.path};
      Captured c = run_tool_for_at_most(args, dir.path(), 20);
      std::string message = reader.message;
      message.replace(message.find("FILE"), 4, file.path);
      EXPECT_EQ(c.status, 1) << reader.option << " " << file.path;
      EXPECT_EQ(c.out, message) << reader.option << " " << file.path;
      const bool weights = reader.option[1] == 'w';
      std::string detail = weights ? "vexa_gl: cannot read the weight file '" + file.path + "': " + file.why
                                   : "vexa_gl: " + file.path + ": " + file.why;
      EXPECT_EQ(c.err.substr(0, c.err.find(weights ? "; give a table" : "\n")), detail) << reader.option << " " << file.path;
      EXPECT_EQ(c.err.find('\n'), c.err.size() - 1) << "one line: " << c.err;
      EXPECT_FALSE(dir.exists("out.gph")) << reader.option << " " << file.path;
    }
  }
}

// Old outputs of every name a run could write that the file system takes, each with its own text.
const std::vector<std::string> kSuffixes = {".fig", ".gph", ".stg", ".gph.part.4", ".gph.part.12", ".sch", ".html"};

// The text of the old output with `suffix`: a drawing fig2dev reads (every drawing left is checked),
// or a line that names the file.
std::string old_text(const std::string& suffix) {
  std::string text = "# old " + suffix + "\n";
  if (suffix == ".fig") {
    text = "#FIG 3.2\nLandscape\nCenter\nInches\nLetter\n100.00\nSingle\n-2\n1200 2\n" + text +
           "4 0 0 50 -1 0 12 0.0000 4 135 360 0 0 old\\001\n";
  }
  return text;
}

void write_old_outputs(const TempDir& dir, const std::string& name) {
  for (const std::string& suffix : kSuffixes) {
    if (name.size() + suffix.size() <= 255) dir.write(name + suffix, old_text(suffix));
  }
}

void expect_old_outputs(const TempDir& dir, const std::string& name, const std::string& what) {
  for (const std::string& suffix : kSuffixes) {
    if (name.size() + suffix.size() <= 255) {
      EXPECT_EQ(dir.read(name + suffix), old_text(suffix)) << what;
    }
  }
}

// A NAME one byte too long for the longest file the run writes fails before the first file, whatever
// that file is (the part file of -parts or -top, the page of -glut); one byte shorter, the run writes
// everything.
TEST(OutputPaths, NameTooLongForAnyFileFailsBeforeTheFirst) {
  const struct {
    std::vector<std::string> options;
    std::string longest;
  } cases[] = {
      {{}, ".fig"},
      {{"-nofig"}, ".gph"},
      {{"-glut"}, ".html"},
      {{"-parts", "4"}, ".gph.part.4"},
      {{"-parts", "12"}, ".gph.part.12"},
      {{"-top", "ok.top"}, ".gph.part.4"},
      {{"-top", "ok.top", "-res", "ok.res", "-glut"}, ".gph.part.4"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("weight.def", kWeights);
    dir.write("ok.res", kResources);
    dir.write("ok.top", kTopology);
    std::string what = c.longest;
    for (const std::string& o : c.options) what += " " + o;
    std::string name(255 - c.longest.size() + 1, 'n');
    write_old_outputs(dir, name);
    const size_t entries = entries_of(dir.path()).size();
    std::vector<std::string> args = {"-type", "CT", "-size", "16", "-name", name};
    args.insert(args.end(), c.options.begin(), c.options.end());
    Captured failed = run_tool(args, dir.path());
    EXPECT_EQ(failed.status, 1) << what;
    EXPECT_EQ(failed.out.find("Created file"), std::string::npos) << what;
    EXPECT_NE(failed.out.find("Could not create file: " + name + c.longest + " . exiting program.\n"),
              std::string::npos)
        << what << ": " << failed.out;
    EXPECT_NE(failed.err.find("the file system takes; choose a shorter -name"), std::string::npos) << failed.err;
    expect_old_outputs(dir, name, what);
    EXPECT_EQ(entries_of(dir.path()).size(), entries) << what;

    name.pop_back();
    args[5] = name;
    Captured written = run_tool(args, dir.path());
    EXPECT_EQ(written.status, 0) << what << ": " << written.out << written.err;
    EXPECT_TRUE(dir.exists(name + c.longest)) << what;
  }
}

// An output named like an input, or with a directory in its place, is refused before anything is
// written, naming both; the inputs and every old output stay as they were.
TEST(OutputPaths, OutputsThatWouldReplaceAnInputAreRefused) {
  const std::string replace = "), which the run would replace; choose another -name";
  const struct {
    std::vector<std::string> args;
    std::string output;
    std::string why;
  } cases[] = {
      {{"-res", "x.sch", "-name", "x"}, "x.sch", "it is the input file x.sch (-res" + replace},
      {{"-weights", "x.gph", "-name", "x"}, "x.gph", "it is the input file x.gph (-weights" + replace},
      {{"-top", "x.gph.part.4", "-name", "x"}, "x.gph.part.4", "it is the input file x.gph.part.4 (-top" + replace},
      {{"-res", "./x.sch", "-name", "sub/../x"}, "sub/../x.sch", "it is the input file ./x.sch (-res" + replace},
      {{"-res", "x.sch", "-name", "d"}, "d.sch", "Is a directory; remove it or choose another -name"},
      {{"-name", "x", "-exp", "@x.stg"}, "x.stg", "it is the input file x.stg (-exp" + replace},
      {{"-weights", "x.html", "-name", "x"}, "", ""},  // no -glut: no page, no clash
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("sub"));
    std::filesystem::create_directory(dir.file("d.sch"));
    write_old_outputs(dir, "x");
    dir.write("weight.def", kWeights);
    dir.write("x.sch", kResources);
    dir.write("x.gph", kWeights);
    dir.write("x.gph.part.4", kTopology);
    dir.write("x.html", kWeights);
    dir.write("x.stg", "DFT_{2} \\otimes I_{2}\n");  // a formula file named like an output
    std::vector<std::string> args = {"-exp", "DFT_{2} \\otimes I_{2}"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Captured r = run_tool(args, dir.path());
    if (c.output.empty()) {
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_EQ(dir.read("x.html"), kWeights);
      continue;
    }
    EXPECT_EQ(r.status, 1) << c.output;
    EXPECT_EQ(r.out, "Could not create file: " + c.output + " . exiting program.\n");
    EXPECT_EQ(r.err, "vexa_gl: cannot write '" + c.output + "': " + c.why + "\n");
    EXPECT_EQ(dir.read("x.sch"), kResources);
    EXPECT_EQ(dir.read("x.gph"), kWeights);
    EXPECT_EQ(dir.read("x.gph.part.4"), kTopology);
    EXPECT_EQ(dir.read("x.fig"), old_text(".fig"));
    EXPECT_EQ(dir.read("x.stg"), "DFT_{2} \\otimes I_{2}\n");
    EXPECT_FALSE(dir.exists("d.fig"));
  }
}

// A report lost on the way out (a full disk, a closed pipe) is a failed run; with SIGPIPE at its
// default the run ends by it, with its temporary files removed.
TEST(StandardOutput, LostReportFailsTheRun) {
  TempDir dir;
  dir.write("weight.def", kWeights);
  auto run_with_output = [&](const std::function<void()>& point_output) {
    return run_captured([&] {
      point_output();
      vexa_test::exec_tool({"-exp", "DFT_{2}", "-name", "out"}, dir.path());
    });
  };
  Captured full = run_with_output([] {
    int fd = open("/dev/full", O_WRONLY);
    dup2(fd, STDOUT_FILENO);
  });
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "vexa_gl: the report on standard output was lost: No space left on device\n");
  Captured help = run_captured([&] {
    int fd = open("/dev/full", O_WRONLY);
    dup2(fd, STDOUT_FILENO);
    vexa_test::exec_tool({"-h"}, dir.path());
  });
  EXPECT_EQ(help.status, 1);
  // The help text is longer than the stream's buffer: its first write failed before the end.
  EXPECT_EQ(help.err.rfind("vexa_gl: the report on standard output was lost: ", 0), 0u) << help.err;

  auto closed_pipe = [] {
    int ends[2];
    if (pipe(ends) != 0) std::_Exit(99);
    dup2(ends[1], STDOUT_FILENO);
    close(ends[0]);
    close(ends[1]);
  };
  Captured ignored = run_with_output([&] {
    signal(SIGPIPE, SIG_IGN);  // kept across exec: writes fail with EPIPE
    closed_pipe();
  });
  EXPECT_EQ(ignored.status, 1);
  EXPECT_EQ(ignored.err, "vexa_gl: the report on standard output was lost: Broken pipe\n");
  Captured killed = run_with_output([&] {
    signal(SIGPIPE, SIG_DFL);  // whatever the test process ignores
    closed_pipe();
  });
  EXPECT_EQ(killed.status, -1) << "ended by SIGPIPE";
  for (const std::string& entry : entries_of(dir.path())) {
    EXPECT_EQ(entry.find(".vexa_tmp_"), std::string::npos) << entry;
  }
}

// The mapping library's numbers are 32 bits wide, and its k-way refinement could loop without end:
// a total vertex weight above 2^31 put every vertex on element 0, and a mesh with one extra channel
// hung the run. Both now map, balanced, in well under a second.
TEST(Mapping, HeavyWeightsAndIrregularTopologiesMapBalancedAndEnd) {
  const struct {
    std::string topology;
    std::string weights;
    const char* size;
  } cases[] = {
      {"mesh 2 2\n", "DFT 2 65535\nINPUT 65535\nOUTPUT 65535\nROOT 0\n", "8192"},  // 4.6e9 in all
      {"mesh 7 2\nchannel 4 12 13\n", kWeights, "4096"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("weight.def", c.weights);
    dir.write("chip.top", c.topology);
    Captured r = run_tool_for_at_most({"-type", "CT", "-size", c.size, "-name", "out", "-top", "chip.top", "-nofig"},
                                      dir.path(), 60);
    EXPECT_EQ(r.status, 0) << c.topology << r.err;
    // The report's imbalance stays within the library's tolerance.
    size_t at = r.out.find(", imbalance ");
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_LE(std::stod(r.out.substr(at + 12)), 5.0) << c.topology << r.out.substr(at);
  }
}

// A hostile line in an input file (terminal escapes, a NUL, a word of 10 MB) reaches neither stream
// raw or whole: each shows it escaped and cut, with its length, on one line.
TEST(InputFiles, HostileLinesAreShownEscapedAndCut) {
  const std::string huge(10u << 20, 'w');
  const std::string hostile = std::string("\x1b]0;owned\x07\x1b[2J") + '\0' + huge;
  const struct {
    const char* option;
    std::string file;
  } cases[] = {
      {"-res", "DFT 2 1 2\n" + hostile + " 1 1\n"},
      {"-res", "DFT 2 1 " + hostile + "\n"},
      {"-top", hostile + " 2 2\n"},
      {"-top", "mesh " + hostile + "\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("weight.def", kWeights);
    dir.write("input", c.file);
    Captured r = run_tool({"-exp", "DFT_{2}", "-name", "out", c.option, "input"}, dir.path());
    EXPECT_EQ(r.status, 1) << c.option;
    for (const std::string* stream : {&r.out, &r.err}) {
      EXPECT_EQ(stream->find('\x1b'), std::string::npos) << c.option;
      EXPECT_EQ(stream->find('\0'), std::string::npos) << c.option;
      EXPECT_LT(stream->size(), 1000u) << c.option << ": " << stream->substr(0, 300);
    }
    EXPECT_NE(r.err.find("\\x1b]0;owned\\x07\\x1b[2J\\x00www"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" bytes in all)"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err.substr(0, 300);
  }
}

}  // namespace
