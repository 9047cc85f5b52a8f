/*
 * Checks the table of temporary files by direct calls and by real signals. The table is shared by
 * the whole process, so the direct tests free each slot they take. The signal cases run in forked
 * children, because the signal is meant to kill the process; the parent then judges by the wait
 * status and by which files are left.
 */
#include "util/pending_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

using vexa_test::TempDir;

TEST(PendingFiles, NotedFilesAreRemovedAndDroppedOnesKept) {
  TempDir dir;
  dir.write("a", "a");
  dir.write("b", "b");
  int a = add_pending_file(dir.file("a").c_str());
  int b = add_pending_file(dir.file("b").c_str());
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_NE(a, b);
  // Dropping frees the slot without touching the file, so b must outlive the removal below.
  drop_pending_file(b);
  remove_pending_files();
  EXPECT_FALSE(dir.exists("a"));
  EXPECT_TRUE(dir.exists("b"));
  drop_pending_file(-1);  // harmless
  // The table is empty again: a removed file is forgotten, and its slot is free.
  dir.write("a", "again");
  remove_pending_files();
  EXPECT_TRUE(dir.exists("a"));
}

TEST(PendingFiles, TableRefusesWhatItCannotHold) {
  std::vector<int> slots;
  for (int i = 0; i < kMaxPendingFiles; ++i) {
    // The path is a temporary string that dies after this statement; the table keeps its own copy.
    slots.push_back(add_pending_file(("/nonexistent/f" + std::to_string(i)).c_str()));
    EXPECT_GE(slots.back(), 0);
  }
  EXPECT_EQ(add_pending_file("/nonexistent/one-too-many"), -1);
  for (int slot : slots) drop_pending_file(slot);
  // The slots were freed first, so this refusal can only come from the length: 4096 characters
  // need 4097 bytes with the zero, while 4095 just fit.
  EXPECT_EQ(add_pending_file(std::string(kMaxPendingPathBytes, 'p').c_str()), -1);
  int slot = add_pending_file(std::string(kMaxPendingPathBytes - 1, 'p').c_str());
  EXPECT_GE(slot, 0);
  drop_pending_file(slot);
}

// Each signal removes the noted files and then ends the process as the signal does by default; a
// signal ignored from the start stays ignored.
TEST(PendingFiles, SignalsRemoveNotedFilesAndEndTheProcessByTheSignal) {
  for (int signal_number : {SIGTERM, SIGINT, SIGPIPE, SIGHUP}) {
    TempDir dir;
    dir.write("tmp", "partial");
    dir.write("kept", "done");
    pid_t pid = fork();
    if (pid == 0) {
      remove_pending_files_on_signals();
      add_pending_file(dir.file("tmp").c_str());
      drop_pending_file(add_pending_file(dir.file("kept").c_str()));
      raise(signal_number);
      // Reached only if the signal did not end the child; the normal exit then fails the parent's
      // WIFSIGNALED check.
      std::_Exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << strsignal(signal_number);
    EXPECT_FALSE(dir.exists("tmp")) << strsignal(signal_number);
    EXPECT_TRUE(dir.exists("kept")) << strsignal(signal_number);
  }
  TempDir dir;
  dir.write("tmp", "partial");
  pid_t pid = fork();
  if (pid == 0) {
    // Must come before the handlers are installed, since the installer skips a signal only if it
    // finds it ignored at that moment.
    signal(SIGHUP, SIG_IGN);  // as nohup starts a program
    remove_pending_files_on_signals();
    add_pending_file(dir.file("tmp").c_str());
    raise(SIGHUP);
    // Status 7 shows that raise returned and the child ran on.
    std::_Exit(7);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7);
  EXPECT_TRUE(dir.exists("tmp"));
}

}  // namespace
