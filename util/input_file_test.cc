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

// What read_input_file says of `path`: "" and the text, or the reason (the text must then be empty).
std::string reading(const std::string& path, uint64_t limit = kMaxInputFileBytes, std::string* text = nullptr) {
  std::string got = "stale", error;
  bool ok = read_input_file(path, limit, &got, &error);
  EXPECT_EQ(ok, error.empty()) << path;
  if (!ok) {
    EXPECT_EQ(got, "") << path;
  }
  if (text != nullptr) *text = got;
  return error;
}

TEST(InputFile, ReadsARegularFileWhole) {
  TempDir dir;
  std::string text = "INPUT 1\n";
  text += std::string(1, '\0') + "\r\nlast line without end";
  text += std::string(200000, 'x');  // past one read's buffer
  dir.write("w.def", text);
  std::string got;
  EXPECT_EQ(reading(dir.file("w.def"), kMaxInputFileBytes, &got), "");
  EXPECT_EQ(got, text);
  dir.write("empty", "");
  EXPECT_EQ(reading(dir.file("empty"), kMaxInputFileBytes, &got), "");
  EXPECT_EQ(got, "");
  // Through a symbolic link, the file it names is read.
  std::filesystem::create_symlink(dir.file("w.def"), dir.file("link"));
  EXPECT_EQ(reading(dir.file("link"), kMaxInputFileBytes, &got), "");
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
      {dir.file("fifo"), "is not a regular file (a FIFO)"},
      {"/dev/zero", "is not a regular file (a character device)"},
      {"/dev/null", "is not a regular file (a character device)"},
      {dir.file("folder"), "Is a directory"},
      {dir.file("sock"), "is not a regular file (a socket)"},
      {dir.file("missing"), "No such file or directory"},
      {dir.file("missing/deeper"), "No such file or directory"},
      {"", "No such file or directory"},
  };
  for (const auto& c : cases) EXPECT_EQ(reading(c.path), c.problem) << c.path;
  close(sock);
}

TEST(InputFile, ReadErrorsAreReportedAsSuch) {
  // The kernel answers a read of a process's memory at address 0 with an I/O error; the file itself
  // is a regular one that says it is empty.
  EXPECT_EQ(reading("/proc/self/mem"), "read error: Input/output error");
  // Files of /proc say they are empty and are read whole all the same.
  std::string text;
  EXPECT_EQ(reading("/proc/self/status", kMaxInputFileBytes, &text), "");
  EXPECT_NE(text.find("Pid:"), std::string::npos);
}

TEST(InputFile, FilesAboveTheLimitAreRefused) {
  TempDir dir;
  dir.write("small", "0123456789");
  EXPECT_EQ(reading(dir.file("small"), 10), "");
  EXPECT_EQ(reading(dir.file("small"), 9), "is larger than 9 bytes");
  // A file that says it is small and then gives more (as /proc files do) is stopped at the limit.
  EXPECT_EQ(reading("/proc/self/maps", 8), "is larger than 8 bytes");
  // The documented limit, on a sparse file that takes no room on the disk.
  int fd = open(dir.file("huge").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(kMaxInputFileBytes + 1)), 0);
  close(fd);
  EXPECT_EQ(reading(dir.file("huge")), "is larger than 1 GiB");
}

TEST(InputFile, StandardInputUpToTheLimit) {
  for (const auto& [input, ok] : {std::pair<std::string, bool>{std::string(100, 'y'), true}, {std::string(101, 'y'), false}}) {
    vexa_test::Captured c = vexa_test::run_captured(
        [] {
          std::string text, error;
          bool ok = read_input_file("-", 100, &text, &error);
          std::printf("%d %zu %s", ok, text.size(), error.c_str());
        },
        input);
    EXPECT_EQ(c.out, ok ? "1 100 " : "0 0 is larger than 100 bytes") << input.size();
  }
}

TEST(InputFile, SizesAsMessagesName) {
  EXPECT_EQ(size_text(1ull << 30), "1 GiB");
  EXPECT_EQ(size_text(64ull << 20), "64 MiB");
  EXPECT_EQ(size_text(1000), "1000 bytes");
}

}  // namespace
