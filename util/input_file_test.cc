#include "util/input_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/test_support.h"

namespace {

TEST(InputFile, ReadsRegularFilesAndRefusesTheRest) {
  vexa_test::TempDir dir;
  dir.write("f.txt", std::string("a\0b\nc", 5));
  dir.write("big.txt", std::string(101, 'x'));
  std::filesystem::create_directory(dir.file("sub"));
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  const struct {
    const char* file;
    bool ok;
    const char* error;
  } cases[] = {
      {"f.txt", true, ""},
      {"big.txt", false, "is larger than 100 bytes"},
      {"sub", false, "Is a directory"},
      {"fifo", false, "is not a regular file"},  // refused without waiting for a writer
      {"missing", false, "No such file or directory"},
  };
  for (const auto& c : cases) {
    std::string text = "old", error;
    EXPECT_EQ(read_input_file(dir.file(c.file), 100, &text, &error), c.ok) << c.file;
    EXPECT_EQ(error, c.error) << c.file;
    EXPECT_EQ(text, c.ok ? std::string("a\0b\nc", 5) : std::string()) << c.file;
  }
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
