#include "util/input_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "tests/test_support.h"

namespace {

using vexa_test::TempDir;

TEST(InputFile, ReadsARegularFileWhole) {
  TempDir dir;
  std::string text = "INPUT 1\n";
  text += std::string(1, '\0') + "\r\nlast line without end";
  text += std::string(200000, 'x');  // past one read's buffer
  dir.write("w.def", text);
  std::string got = "stale";
  EXPECT_EQ(read_input_file(dir.file("w.def"), &got), "");
  EXPECT_EQ(got, text);
  dir.write("empty", "");
  EXPECT_EQ(read_input_file(dir.file("empty"), &got), "");
  EXPECT_EQ(got, "");
  // Through a symbolic link, the file it names is read.
  std::filesystem::create_symlink(dir.file("w.def"), dir.file("link"));
  EXPECT_EQ(read_input_file(dir.file("link"), &got), "");
  EXPECT_EQ(got, text);
}

// Each file that is not a regular one is refused at once, before a byte is read: a FIFO without a
// writer does not hang, a device that never ends does not fill memory.
TEST(InputFile, FilesThatAreNotRegularAreRefusedBeforeReading) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.file("folder"));
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::string sock_path = dir.file("sock");
  ASSERT_LT(sock_path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, sock_path.c_str(), sock_path.size() + 1);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const struct {
    std::string path;
    std::string problem;
  } cases[] = {
      {dir.file("fifo"), "not a regular file (a FIFO)"},
      {"/dev/zero", "not a regular file (a character device)"},
      {"/dev/null", "not a regular file (a character device)"},
      {dir.file("folder"), "not a regular file (a directory)"},
      {dir.file("sock"), "not a regular file (a socket)"},
      {dir.file("missing"), "No such file or directory"},
      {dir.file("missing/deeper"), "No such file or directory"},
      {"", "No such file or directory"},
  };
  for (const auto& c : cases) {
    std::string text = "stale";
    EXPECT_EQ(read_input_file(c.path, &text), c.problem) << c.path;
    EXPECT_EQ(text, "") << c.path;
  }
  close(sock);
}

TEST(InputFile, ReadErrorsAreReportedAsSuch) {
  // The kernel answers a read of a process's memory at address 0 with an I/O error; the file itself
  // is a regular one that says it is empty.
  std::string text;
  EXPECT_EQ(read_input_file("/proc/self/mem", &text), "read error: Input/output error");
  EXPECT_EQ(text, "");
  // Files of /proc say they are empty and are read whole all the same.
  EXPECT_EQ(read_input_file("/proc/self/status", &text), "");
  EXPECT_NE(text.find("Pid:"), std::string::npos);
}

TEST(InputFile, FilesAboveTheLimitAreRefused) {
  TempDir dir;
  dir.write("small", "0123456789");
  std::string text;
  EXPECT_EQ(read_input_file(dir.file("small"), &text, 10), "");
  EXPECT_EQ(read_input_file(dir.file("small"), &text, 9), "larger than 9 bytes (10 bytes)");
  EXPECT_EQ(text, "");
  // A file that says it is small and then gives more (as /proc files do) is stopped at the limit.
  EXPECT_EQ(read_input_file("/proc/self/maps", &text, 8), "larger than 8 bytes (more than 8 bytes)");
  // The documented limit, on a sparse file that takes no room on the disk.
  int fd = open(dir.file("huge").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(kMaxInputFileBytes + 1)), 0);
  close(fd);
  EXPECT_EQ(read_input_file(dir.file("huge"), &text), "larger than 1 GiB (1073741825 bytes)");
}

}  // namespace
