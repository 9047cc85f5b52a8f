// Test helpers: run a function or the built tool in a child process and capture
// its exit status, standard output and standard error byte for byte.
#ifndef VEXA_TESTS_TEST_SUPPORT_H_
#define VEXA_TESTS_TEST_SUPPORT_H_

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "util/trace.h"

namespace vexa_test {

/// Sets the run's trace level while it lives, then gives back the one before.
class TraceLevel {
 public:
  explicit TraceLevel(int level) : saved_(debug) { debug = level; }
  ~TraceLevel() { debug = saved_; }
  TraceLevel(const TraceLevel&) = delete;
  TraceLevel& operator=(const TraceLevel&) = delete;

 private:
  int saved_;
};

/// printf-style formatting into a string, for building expected texts.
inline std::string vexa_test_format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
inline std::string vexa_test_format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  char buf[4096];
  int n = std::vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

/// What a child process left behind.
struct Captured {
  int status = -1;  ///< exit status, or -1 when the child did not exit normally
  std::string out;  ///< standard output
  std::string err;  ///< standard error
};

inline std::string read_fd_from_start(int fd) {
  std::string text;
  lseek(fd, 0, SEEK_SET);
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  return text;
}

inline int temp_fd() {
  char name[] = "/tmp/vexa_capture_XXXXXX";
  int fd = mkstemp(name);
  unlink(name);
  return fd;
}

/// Runs `child` in a forked process with `stdin_text` as standard input; the
/// child exits with status 0 if `child` returns.
inline Captured run_captured(const std::function<void()>& child, const std::string& stdin_text = "") {
  std::fflush(stdout);
  std::cout.flush();
  int out_fd = temp_fd(), err_fd = temp_fd(), in_fd = temp_fd();
  if (write(in_fd, stdin_text.data(), stdin_text.size()) < 0) std::abort();
  lseek(in_fd, 0, SEEK_SET);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in_fd, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    child();
    std::cout.flush();
    std::fflush(stdout);
    std::_Exit(0);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  Captured c;
  c.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  c.out = read_fd_from_start(out_fd);
  c.err = read_fd_from_start(err_fd);
  close(out_fd);
  close(err_fd);
  close(in_fd);
  return c;
}

/// Runs `fn` in this process at trace level `level` with standard input at its end (so that the
/// pauses go by) and returns what it wrote to standard output.
inline std::string output_of(const std::function<void()>& fn, int level = 0) {
  TraceLevel traced(level);
  std::fflush(stdout);
  std::cout.flush();
  // Standard output and input come back however `fn` ends, also by an exception or a failed assertion.
  struct Redirected {
    int out_fd = temp_fd(), saved_out = dup(1), saved_in = dup(0);
    Redirected() {
      int null_fd = open("/dev/null", O_RDONLY);
      dup2(out_fd, 1);
      dup2(null_fd, 0);
      close(null_fd);
    }
    ~Redirected() {
      std::fflush(stdout);
      std::cout.flush();
      dup2(saved_out, 1);
      dup2(saved_in, 0);
      close(saved_out);
      close(saved_in);
      std::clearerr(stdin);
      close(out_fd);
    }
  } redirected;
  fn();
  std::fflush(stdout);
  std::cout.flush();
  return read_fd_from_start(redirected.out_fd);
}

/// A fresh empty directory under the system's temporary folder, removed on destruction.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/vexa_test_XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() {
    check_drawings();
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  /// Writes `contents` to `name` inside the directory.
  void write(const std::string& name, const std::string& contents) const {
    std::ofstream f(file(name), std::ios::binary);
    f << contents;
  }
  /// Contents of `name` inside the directory ("" when it does not exist).
  std::string read(const std::string& name) const {
    std::ifstream f(file(name), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }

  /// Every drawing left in the directory must be readable by fig2dev (rendered to SVG).
  void check_drawings() const {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(path_, ec)) {
      if (entry.path().extension() != ".fig") continue;
      std::string cmd = "fig2dev -L svg '" + entry.path().string() + "' /dev/null 2>&1";
      std::FILE* p = popen(cmd.c_str(), "r");
      std::string said;
      char buf[512];
      while (p != nullptr && std::fgets(buf, sizeof buf, p) != nullptr) said += buf;
      int status = p == nullptr ? -1 : pclose(p);
      if (status != 0 || !said.empty()) {
        ADD_FAILURE() << "fig2dev could not render " << entry.path() << ": " << said;
      }
    }
  }

 private:
  std::string path_;
};

#ifdef VEXA_GL_BINARY
/// In a child process: becomes the built vexa_gl with `args`, working in directory `dir`.
[[noreturn]] inline void exec_tool(const std::vector<std::string>& args, const std::string& dir) {
  if (chdir(dir.c_str()) != 0) std::_Exit(127);
  std::vector<char*> argv;
  std::string bin = VEXA_GL_BINARY;
  argv.push_back(bin.data());
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(bin.c_str(), argv.data());
  std::_Exit(127);
}

/// Runs the built vexa_gl with `args` in directory `dir`, feeding `stdin_text`.
/// In a child of run_captured: no file may grow past `bytes`, and a write past it fails with EFBIG
/// instead of ending the process with SIGXFSZ.
inline void limit_file_size(rlim_t bytes) {
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = {bytes, bytes};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(99);
}

/// The names of the entries of `dir`, sorted.
inline std::vector<std::string> entries_of(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

inline Captured run_tool(const std::vector<std::string>& args, const std::string& dir,
                         const std::string& stdin_text = "") {
  return run_captured([&] { exec_tool(args, dir); }, stdin_text);
}
#endif

}  // namespace vexa_test

#endif  // VEXA_TESTS_TEST_SUPPORT_H_
