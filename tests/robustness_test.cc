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
const char kResources[] = "DFT 2 1 2\nT 1 3\nINPUT 1 1\nOUTPUT 1 1\n";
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
      {"fifo", "not a regular file (a FIFO)"},
      {"/dev/zero", "not a regular file (a character device)"},
      {"folder", "not a regular file (a directory)"},
      {"huge", "larger than 1 GiB (1073741825 bytes)"},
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
      std::string detail = std::string(reader.option[1] == 'w' ? "vexa_gl: cannot read the weight file '" : "") +
                           file.path + (reader.option[1] == 'w' ? "'" : "") + ": " + file.why + "\n";
      EXPECT_EQ(c.err, detail) << reader.option << " " << file.path;
      EXPECT_FALSE(dir.exists("out.gph")) << reader.option << " " << file.path;
    }
  }
}

}  // namespace
