/*
 * Checks that an output path ends up with either the whole new text or what it held before, and
 * that no temporary file outlives a commit, a failed commit, a fatal end or a signal. Cases that
 * end the run do so in a child process, whose status and output are then compared. The folder's
 * full listing is checked as well as the contents, because a leftover temporary file would show
 * only there. The last tests push long texts through the buffer and compare the digit writer with
 * std::to_string.
 */
#include "output/output_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>

#include "tests/test_support.h"
#include "util/pending_files.h"

namespace {

using vexa_test::run_captured;
using vexa_test::TempDir;
using vexa_test::entries_of;

TEST(WriteOutputFile, CreatesAndReplacesWholeFiles) {
  TempDir dir;
  write_output_file(dir.file("a.gph"), "first version, rather long\n");
  EXPECT_EQ(dir.read("a.gph"), "first version, rather long\n");
  write_output_file(dir.file("a.gph"), "short\n");
  EXPECT_EQ(dir.read("a.gph"), "short\n");
  // With no text nothing is ever written, but commit still renames the temporary file, so an empty
  // file appears.
  write_output_file(dir.file("empty.stg"), "");
  EXPECT_TRUE(dir.exists("empty.stg"));
  EXPECT_EQ(dir.read("empty.stg"), "");
  EXPECT_EQ(entries_of(dir.path()), (std::vector<std::string>{"a.gph", "empty.stg"}));
}

TEST(WriteOutputFile, RelativeNameIsCreatedInCurrentDirectory) {
  TempDir dir;
  auto c = run_captured([&] {
    if (chdir(dir.path().c_str()) != 0) std::_Exit(99);
    // A bare name has no folder part, so the temporary file is made in the current directory too,
    // where the rename can reach it.
    write_output_file("out.txt", "text\n");
  });
  EXPECT_EQ(c.status, 0);
  EXPECT_EQ(c.out, "");
  EXPECT_EQ(dir.read("out.txt"), "text\n");
  EXPECT_EQ(entries_of(dir.path()), (std::vector<std::string>{"out.txt"}));
}

TEST(WriteOutputFile, MissingDirectoryEndsTheRun) {
  TempDir dir;
  auto c = run_captured([&] {
    if (chdir(dir.path().c_str()) != 0) std::_Exit(99);
    // Opening the temporary file fails first, as it belongs in the same missing folder. Only a
    // name already taken is tried again, so this ends at once.
    write_output_file("nodir/out.gph", "x\n");
  });
  EXPECT_EQ(c.status, 1);
  EXPECT_EQ(c.out, "Could not create file: nodir/out.gph . exiting program.\n");
  EXPECT_TRUE(entries_of(dir.path()).empty());
}

TEST(WriteOutputFile, FailedReplaceRemovesTheTemporaryFile) {
  // A directory in the target's place cannot be replaced by a file.
  TempDir dir;
  // A directory does not stop the temporary file from being created and filled beside it; the
  // failure comes only at the rename, and commit must then unlink what it wrote.
  std::filesystem::create_directory(dir.file("out.gph"));
  auto c = run_captured([&] { write_output_file(dir.file("out.gph"), "x\n"); });
  EXPECT_EQ(c.status, 1);
  EXPECT_EQ(c.out, "Could not create file: " + dir.file("out.gph") + " . exiting program.\n");
  EXPECT_EQ(entries_of(dir.path()), (std::vector<std::string>{"out.gph"}));
}

// Keeps the set-id and sticky bits in view besides the permissions, and gives 0 when the file
// cannot be read by stat, which matches none of the expected modes.
mode_t mode_of(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(WriteOutputFile, ReplacedFilesKeepTheirPermissionBits) {
  TempDir dir;
  // The umask belongs to the whole process, so the old one is kept and put back at the end.
  mode_t mask = umask(022);
  // With umask 022, creating a file as 0664 gives 0644, and the fchmod after it brings back 0664.
  // The read-only 0444 can be replaced because a rename needs write permission on the folder, not
  // on the old file.
  for (mode_t old_mode : {0600, 0640, 0664, 0444, 0700}) {
    std::string path = dir.file("out.gph");
    write_output_file(path, "old\n");
    ASSERT_EQ(chmod(path.c_str(), old_mode), 0);
    write_output_file(path, "new\n");
    EXPECT_EQ(mode_of(path), old_mode) << std::oct << old_mode;
    EXPECT_EQ(dir.read("out.gph"), "new\n");
    std::filesystem::remove(path);
  }
  // A new file gets what any new file gets: 0666 less the umask.
  for (mode_t new_mask : {022, 077, 002}) {
    umask(new_mask);
    write_output_file(dir.file("fresh.stg"), "x\n");
    // The masks 022, 077 and 002 give 0644, 0600 and 0664.
    EXPECT_EQ(mode_of(dir.file("fresh.stg")), 0666 & ~new_mask) << std::oct << new_mask;
    std::filesystem::remove(dir.file("fresh.stg"));
  }
  umask(mask);
}

// A fatal end in one writer takes the temporary files of the others still open with it.
TEST(WriteOutputFile, FatalEndRemovesEveryOpenTemporaryFile) {
  TempDir dir;
  dir.write("a.gph", "old a\n");
  auto c = run_captured([&] {
    OutputFile a(dir.file("a.gph"));
    a.append("new a\n");
    // This constructor ends the run, so the commit after it is not reached. The temporary file of
    // a is still open then and must go through the table of pending files.
    OutputFile b(dir.file("missing/b.stg"));
    b.commit();
  });
  EXPECT_EQ(c.status, 1);
  EXPECT_EQ(c.out, "Could not create file: " + dir.file("missing/b.stg") + " . exiting program.\n");
  EXPECT_EQ(c.err, "vexa_gl: cannot write '" + dir.file("missing/b.stg") +
                       "': No such file or directory; check that its folder exists and is writable and that the "
                       "disk has room\n");
  EXPECT_EQ(entries_of(dir.path()), (std::vector<std::string>{"a.gph"}));
  EXPECT_EQ(dir.read("a.gph"), "old a\n");
}

// A signal in the middle of a write removes the temporary file and leaves the old file as it was.
TEST(WriteOutputFile, SignalInTheMiddleOfAWriteLeavesTheOldFile) {
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) {
    TempDir dir;
    dir.write("out.gph", "old graph\n");
    // The signal has to kill the process, so each one gets a child of its own, and waitpid gives
    // the raw status that tells a death by signal from an exit.
    pid_t pid = fork();
    if (pid == 0) {
      remove_pending_files_on_signals();
      OutputFile file(dir.file("out.gph"));
      // The buffer is written out when it holds 1 MiB and more room is asked for, so 2 MiB are in
      // the temporary file by now and the last 1 MiB is still in memory.
      file.append(std::string(3u << 20, 'x'));  // past the buffer: the temporary file has data
      raise(signal_number);
      // Reached only if the signal did not end the process; the exit status and the replaced file
      // would then both fail the checks.
      file.commit();
      std::_Exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << strsignal(signal_number);
    EXPECT_EQ(entries_of(dir.path()), (std::vector<std::string>{"out.gph"})) << strsignal(signal_number);
    EXPECT_EQ(dir.read("out.gph"), "old graph\n");
  }
}

TEST(WriteOutputFile, StreamWritesReachTheFileAndFailuresAreValues) {
  TempDir dir;
  {
    // Starts with a text so that the check after the constructor proves that success clears it.
    std::string problem = "stale";
    OutputFile file(dir.file("page.html"), &problem);
    EXPECT_EQ(problem, "");
    std::FILE* out = file.open_stream();
    ASSERT_NE(out, nullptr);
    std::fprintf(out, "<p>%d</p>\n", 42);
    std::fputs(std::string(200000, 'y').c_str(), out);
    // Closing hands the stream's last bytes to write_now, which needs the file still open, so it
    // must come before commit.
    ASSERT_EQ(std::fclose(out), 0);
    EXPECT_TRUE(file.commit(&problem));
  }
  EXPECT_EQ(dir.read("page.html"), "<p>42</p>\n" + std::string(200000, 'y'));
  std::string problem;
  // With a place for the reason, a failed open is reported there instead of ending the run. The
  // object stays closed, and commit must return false rather than write.
  OutputFile missing(dir.file("nodir/page.html"), &problem);
  EXPECT_EQ(problem, "No such file or directory");
  EXPECT_FALSE(missing.commit(&problem));
  // A directory in the way: the rename fails, and the temporary file goes.
  std::filesystem::create_directory(dir.file("busy.html"));
  // Opening succeeds here, since only the rename in commit meets the directory.
  OutputFile busy(dir.file("busy.html"), &problem);
  EXPECT_EQ(problem, "");
  EXPECT_FALSE(busy.commit(&problem));
  EXPECT_EQ(problem, "Is a directory");
  EXPECT_EQ(entries_of(dir.path()), (std::vector<std::string>{"busy.html", "page.html"}));
}

// Eight MiB of numbered lines, written in records of every length up to one full record, so that
// the buffer fills up at every offset of a record.
std::string long_text() {
  std::string text;
  for (int i = 0; text.size() < (8u << 20); ++i) {
    text += std::to_string(i);
    text.append(static_cast<size_t>(i % 97), 'a' + static_cast<char>(i % 26));
    text += '\n';
  }
  return text;
}

void write_in_records(OutputFile& file, const std::string& text) {
  // The length grows by one per record and returns to 1 after kMaxRecord. The position moves on by
  // the old length before the new one is computed, and the last record is cut to what is left.
  for (size_t at = 0, n = 1; at < text.size(); at += n, n = n % OutputFile::kMaxRecord + 1) {
    n = std::min(n, text.size() - at);
    char* room = file.room();
    std::memcpy(room, text.data() + at, n);
    file.advance(room + n);
  }
}

TEST(LongOutputFile, ManyBuffersArriveWholeAndInOrder) {
  TempDir dir;
  const std::string text = long_text();
  {
    OutputFile file(dir.file("big.gph"));
    write_in_records(file, text);
    // Appending after the hand-filled records checks that both ways of writing share one buffer
    // and keep their order.
    file.append(text.substr(0, 3u << 20));
    file.commit();
  }
  EXPECT_TRUE(dir.read("big.gph") == text + text.substr(0, 3u << 20));
  EXPECT_EQ(entries_of(dir.path()), (std::vector<std::string>{"big.gph"}));
}

TEST(LongOutputFile, FailedWriteInTheMiddleEndsTheRunAndLeavesNoFile) {
  // A file size limit makes a write past 2.5 MiB fail with EFBIG.
  TempDir dir;
  const std::string text = long_text();
  auto c = run_captured([&] {
    // The limit is 2.5 MiB and the buffer goes out in pieces of a little over 1 MiB, so the third
    // piece crosses it, after two were written whole.
    vexa_test::limit_file_size(5u << 19);
    OutputFile file(dir.file("big.gph"));
    write_in_records(file, text);
    file.commit();
    std::printf("committed\n");
  });
  EXPECT_EQ(c.status, 1);
  // The exact match also proves that "committed" was not printed, so the run ended inside the
  // writer.
  EXPECT_EQ(c.out, "Could not create file: " + dir.file("big.gph") + " . exiting program.\n");
  EXPECT_TRUE(entries_of(dir.path()).empty());
}

TEST(AppendInt, WritesLikePercentD) {
  // Each side of the one-digit, two-digit and 32-bit steps of the digit writer, and both ends.
  const long long values[] = {0,          7,           9,          10,          -10,       99,
                              100,        101,         -1,         65535,       1000000,   INT_MAX,
                              INT_MIN,    4294967295LL, 4294967296LL, 123456789012LL, LLONG_MAX, LLONG_MIN};
  for (long long v : values) {
    // The leading "x" shows that the digits are appended and not written over what the string
    // held.
    std::string out = "x";
    append_int(out, v);
    EXPECT_EQ(out, "x" + std::to_string(v));
  }
  // Each side of every power of ten, and numbers with zeroes inside.
  for (long long ten = 1; ten <= 100000000000LL; ten *= 10) {
    // A power of ten and the number below it differ in digit count, as 99 and 100 do, which tests
    // the count made before the digits are placed.
    for (long long v : {ten - 1, ten, ten + 1, 7 * ten + 3, -ten}) {
      std::string out;
      append_int(out, v);
      EXPECT_EQ(out, std::to_string(v));
    }
  }
  // Digits are placed in pairs from the right: 100020003 splits into 1, 00, 02, 00 and 03, and
  // each pair must keep its leading zero.
  for (long long v : {100000000LL, 100020003LL, 4000000001LL, 10000000LL, 12340000LL}) {
    std::string out;
    append_int(out, v);
    EXPECT_EQ(out, std::to_string(v));
  }
}

}  // namespace
