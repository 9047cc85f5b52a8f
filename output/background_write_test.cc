#include "output/background_write.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/test_support.h"

namespace {

using vexa_test::TempDir;

TEST(BackgroundWrite, WritesEachBufferInTurn) {
  TempDir dir;
  int fd = open(dir.file("out.gph").c_str(), O_WRONLY | O_CREAT, 0666);
  ASSERT_GE(fd, 0);
  const std::string pieces[] = {"first ", std::string(1 << 20, 'x'), "", " last\n"};
  {
    auto writer = BackgroundWrite::start_for(fd);
    ASSERT_NE(writer, nullptr);
    for (const std::string& piece : pieces) {
      ASSERT_TRUE(writer->wait());
      writer->write(piece.data(), piece.size());
    }
  }  // the destructor waits for the last piece
  close(fd);
  EXPECT_TRUE(dir.read("out.gph") == pieces[0] + pieces[1] + pieces[3]);
}

TEST(BackgroundWrite, AFailedWriteIsReportedByEveryLaterWait) {
  // A descriptor open for reading only refuses every write; the failure must not be lost when a
  // later piece is handed over.
  TempDir dir;
  int fd = open(dir.file("in.gph").c_str(), O_RDONLY | O_CREAT, 0666);
  ASSERT_GE(fd, 0);
  auto writer = BackgroundWrite::start_for(fd);
  ASSERT_NE(writer, nullptr);
  EXPECT_TRUE(writer->wait());
  writer->write("abc", 3);
  EXPECT_FALSE(writer->wait());
  writer->write("", 0);
  EXPECT_FALSE(writer->wait());
  writer.reset();
  close(fd);
}

}  // namespace
