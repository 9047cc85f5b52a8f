// A run stopped by SIGTERM, SIGINT, SIGHUP or SIGPIPE in the middle of any of its writers leaves no
// temporary file behind, and every old output is either as it was or wholly replaced by the new one.
// The tool runs with tests/write_stopper preloaded, which stops it after a chosen write to one of its
// temporary files; the test then sends the signal. A campaign of 200 kills spreads over every writer,
// half of them at chosen writes and half after random delays.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

using vexa_test::entries_of;
using vexa_test::TempDir;

// A run that writes with every writer: the drawing (about 2 MiB, so several writes), the graph and
// stage files, the part file of the mapping, the schedule and the page; or the part file of -parts.
const std::vector<std::string> kEveryWriter = {"-type", "CT", "-size", "1024", "-name", "out", "-top",
                                               "mesh.top", "-res", "units.res", "-glut"};
const std::vector<std::string> kPartitionWriter = {"-type", "CT", "-size", "1024", "-name", "out",
                                                   "-parts", "4", "-nofig"};
const std::vector<std::string> kOutputs = {"out.fig", "out.gph", "out.stg", "out.gph.part.4", "out.sch",
                                           "out.html"};
const char kWeights[] = "DFT 2 5\nDFT 4 20\nT 3\nU 1\nUT 2\nINPUT 1\nOUTPUT 1\nROOT 0\n";

// The directory of one run, inside a TempDir but not checked by it (the drawings of killed runs are
// checked against the reference run's instead): its inputs, and an old file in the place of every output.
class RunDir {
 public:
  explicit RunDir(const TempDir& root) : path_(root.file("run" + std::to_string(++count_))) {
    std::filesystem::create_directory(path_);
    write("weight.def", kWeights);
    write("mesh.top", "mesh 2 2\n");
    write("units.res", "DFT 2 1 2\nINPUT 1 1\nOUTPUT 1 1\ntransfer 1\n");
    for (const std::string& name : kOutputs) write(name, old_text(name));
  }
  ~RunDir() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& text) const { std::ofstream(file(name)) << text; }
  std::string read(const std::string& name) const {
    std::ifstream in(file(name));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static std::string old_text(const std::string& name) { return "old " + name + "\n"; }

 private:
  std::string path_;
  static inline int count_ = 0;
};

std::vector<std::string> temporary_files(const RunDir& dir) {
  std::vector<std::string> found;
  for (const std::string& name : entries_of(dir.path())) {
    if (name.find(".vexa_tmp_") != std::string::npos) found.push_back(name);
  }
  return found;
}

// Starts the tool on `args` in `dir` with the stopper preloaded, standard output and error thrown away.
pid_t start_tool(const std::vector<std::string>& args, const RunDir& dir, long stop_after_write,
                 const std::string& log = "") {
  pid_t pid = fork();
  if (pid == 0) {
    std::string preload = VEXA_WRITE_STOPPER;
    setenv("LD_PRELOAD", preload.c_str(), 1);
    // Sanitizer builds: the preloaded library comes before the sanitizer's runtime.
    std::string asan = std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "";
    setenv("ASAN_OPTIONS", (asan + (asan.empty() ? "" : ":") + "verify_asan_link_order=0").c_str(), 1);
    if (stop_after_write > 0) setenv("VEXA_STOP_AFTER_WRITE", std::to_string(stop_after_write).c_str(), 1);
    if (!log.empty()) setenv("VEXA_WRITE_LOG", log.c_str(), 1);
    // The child's signals start at their defaults, whatever the test runner ignores.
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) signal(s, SIG_DFL);
    if (std::freopen("/dev/null", "w", stdout) == nullptr || std::freopen("/dev/null", "w", stderr) == nullptr) {
      std::_Exit(99);
    }
    vexa_test::exec_tool(args, dir.path());
  }
  return pid;
}

// What a reference run writes: the new text of every output, and the output each write goes to, in
// the order of the writes.
struct Reference {
  std::map<std::string, std::string> text;
  std::vector<std::string> write_target;
};

Reference reference_run(const TempDir& root, const std::vector<std::string>& args) {
  RunDir dir(root);
  std::string log = dir.file("writes.log");
  pid_t pid = start_tool(args, dir, 0, log);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  Reference r;
  std::map<int, std::string> target;
  std::vector<int> write_file;
  std::ifstream lines(log);
  std::string what;
  int k;
  while (lines >> what >> k) {
    if (what == "write") write_file.push_back(k);
    if (what == "rename") {
      std::string to;
      lines >> to;
      target[k] = std::filesystem::path(to).filename();
    }
  }
  for (int file : write_file) r.write_target.push_back(target[file]);
  for (const std::string& name : kOutputs) r.text[name] = dir.read(name);
  return r;
}

// Checks what a killed run left: no temporary file, and each output old or new, never anything else.
// Returns the outputs that were replaced.
std::vector<std::string> check_left(const RunDir& dir, const Reference& reference, const std::string& what) {
  EXPECT_EQ(temporary_files(dir), std::vector<std::string>()) << what;
  std::vector<std::string> replaced;
  for (const std::string& name : kOutputs) {
    std::string text = dir.read(name);
    if (text == reference.text.at(name) && text != RunDir::old_text(name)) {
      replaced.push_back(name);
    } else {
      EXPECT_EQ(text, RunDir::old_text(name)) << what << ": " << name << " is neither the old file nor the new one";
    }
  }
  return replaced;
}

// Sends `signal_number` to the stopped child and lets it go on; returns true when the signal ended it.
bool signal_stopped_child(pid_t pid, int signal_number) {
  kill(pid, signal_number);
  kill(pid, SIGCONT);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == signal_number;
}

const int kSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGPIPE};

// Each writer in turn, stopped after its first write and after its last, with each signal: the file
// being written keeps its old text, the ones written before it are new, and nothing else is left.
TEST(Signals, EveryWriterStoppedInTheMiddleLeavesOldOrNewFilesOnly) {
  TempDir root;
  for (const auto* args : {&kEveryWriter, &kPartitionWriter}) {
    Reference reference = reference_run(root, *args);
    ASSERT_FALSE(reference.write_target.empty());
    std::map<std::string, std::vector<long>> moments;  // first and last write of each output
    for (size_t i = 0; i < reference.write_target.size(); ++i) {
      auto& m = moments[reference.write_target[i]];
      if (m.size() < 2) m.resize(2, static_cast<long>(i + 1));
      m[1] = static_cast<long>(i + 1);
    }
    EXPECT_EQ(moments.size(), args == &kEveryWriter ? 6u : 3u);
    int next_signal = 0;
    for (const auto& [target, writes] : moments) {
      for (long write : writes) {
        int signal_number = kSignals[next_signal++ % 4];
        std::string what = target + " after write " + std::to_string(write) + ", " + strsignal(signal_number);
        RunDir dir(root);
        pid_t pid = start_tool(*args, dir, write);
        int status = 0;
        waitpid(pid, &status, WUNTRACED);
        ASSERT_TRUE(WIFSTOPPED(status)) << what;
        // The writer's file exists while it writes (the graph and stage files are written side by side).
        EXPECT_GE(temporary_files(dir).size(), 1u) << what;
        EXPECT_TRUE(signal_stopped_child(pid, signal_number)) << what;
        std::vector<std::string> replaced = check_left(dir, reference, what);
        EXPECT_EQ(std::find(replaced.begin(), replaced.end(), target), replaced.end()) << what;
      }
    }
  }
}

// 200 kills over every writer: half after a write drawn at random (a writer, then one of its writes),
// half after a random delay within the run's time (which may fall before, between or after the writers).
TEST(Signals, CampaignOf200KillsLeavesNoTemporaryFileAndNoMixedFile) {
  TempDir root;
  Reference reference = reference_run(root, kEveryWriter);
  const long writes = static_cast<long>(reference.write_target.size());
  ASSERT_GT(writes, 6);
  // The shortest of three whole runs, so that a slow first one (a cold cache) spreads no delays past the end.
  long run_ns = 0;
  for (int run = 0; run < 3; ++run) {
    RunDir dir(root);
    timespec t0, t1;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    int status = 0;
    waitpid(start_tool(kEveryWriter, dir, 0), &status, 0);
    clock_gettime(CLOCK_MONOTONIC, &t1);
    long ns = (t1.tv_sec - t0.tv_sec) * 1000000000L + (t1.tv_nsec - t0.tv_nsec);
    run_ns = run == 0 ? ns : std::min(run_ns, ns);
  }

  // The writes of each output, so that the kills at a write can pick the writer first: the page is
  // written in many small pieces and would otherwise take most of them.
  std::map<std::string, std::vector<long>> writes_of;
  for (long i = 0; i < writes; ++i) writes_of[reference.write_target[static_cast<size_t>(i)]].push_back(i + 1);
  ASSERT_EQ(writes_of.size(), kOutputs.size());
  std::mt19937 random(28);
  std::map<std::string, int> hits;  // kills per writer that was writing, for the record
  int by_signal = 0, replaced_files = 0;
  for (int kill_number = 0; kill_number < 200; ++kill_number) {
    int signal_number = kSignals[random() % 4];
    bool at_a_write = kill_number % 2 == 0;
    long write = 0;
    if (at_a_write) {
      const std::vector<long>& of = writes_of[kOutputs[random() % kOutputs.size()]];
      write = of[random() % of.size()];
    }
    std::string what = "kill " + std::to_string(kill_number) + " (" + strsignal(signal_number) + ")";
    RunDir dir(root);
    pid_t pid = start_tool(kEveryWriter, dir, write);
    int status = 0;
    if (at_a_write) {
      waitpid(pid, &status, WUNTRACED);
      ASSERT_TRUE(WIFSTOPPED(status)) << what;
      ++hits[reference.write_target[static_cast<size_t>(write - 1)]];
      by_signal += signal_stopped_child(pid, signal_number) ? 1 : 0;
    } else {
      timespec delay = {0, static_cast<long>(random() % static_cast<unsigned long>(run_ns))};
      nanosleep(&delay, nullptr);
      kill(pid, signal_number);
      waitpid(pid, &status, 0);
      if (WIFSIGNALED(status)) {
        ++by_signal;
        ++hits["(by time)"];
      } else {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << what << ": the run ended before the signal";
        ++hits["(ended first)"];
      }
    }
    replaced_files += static_cast<int>(check_left(dir, reference, what).size());
  }
  EXPECT_GE(by_signal, 100);
  for (const std::string& name : kOutputs) EXPECT_GT(hits[name], 0) << name << " was never hit";
  std::string table;
  for (const auto& [name, count] : hits) table += "  " + name + ": " + std::to_string(count) + "\n";
  std::printf("kills per writer being written:\n%s%d runs ended by the signal, %d outputs replaced whole\n",
              table.c_str(), by_signal, replaced_files);
}

}  // namespace
