// A library the signal tests preload into the built tool (LD_PRELOAD): it watches the tool's
// temporary output files (".vexa_tmp_*") and stops the process (SIGSTOP) after a chosen write to
// them, so that a test can send a signal while a writer is in the middle of its file. Nothing of it
// is linked into the tool.
//   VEXA_STOP_AFTER_WRITE=N  stop after the N-th write to any temporary file (1 is the first).
//   VEXA_WRITE_LOG=PATH      log "open K", "write K" and "rename K TARGET" lines, K counting the
//                            temporary files from 1 in the order they are created.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMaxFd = 4096;
// The temporary file (from 1) each descriptor writes, 0 for any other descriptor.
std::atomic<int> file_of_fd[kMaxFd];
std::atomic<int> files_opened{0};
std::atomic<long> writes{0};
// The path of each temporary file, for the rename that puts it in place.
constexpr int kMaxFiles = 256;
char temp_path[kMaxFiles + 1][512];
long stop_after = -1;
int log_fd = -1;

template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

ssize_t real_write(int fd, const void* data, size_t n) {
  static auto f = next<ssize_t (*)(int, const void*, size_t)>("write");
  return f(fd, data, n);
}

void log_line(const char* format, ...) {
  if (log_fd < 0) return;
  char line[8192];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n > 0) real_write(log_fd, line, static_cast<size_t>(n < static_cast<int>(sizeof line) ? n : sizeof line - 1));
}

__attribute__((constructor)) void start() {
  if (const char* n = std::getenv("VEXA_STOP_AFTER_WRITE")) stop_after = std::atol(n);
  if (const char* path = std::getenv("VEXA_WRITE_LOG")) {
    static auto real_open = next<int (*)(const char*, int, ...)>("open");
    log_fd = real_open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  }
}

bool is_temporary(const char* path) { return path != nullptr && std::strstr(path, ".vexa_tmp_") != nullptr; }

int note_open(int fd, const char* path, int flags) {
  if (fd >= 0 && fd < kMaxFd && (flags & O_CREAT) != 0 && is_temporary(path)) {
    int k = ++files_opened;
    file_of_fd[fd] = k;
    if (k <= kMaxFiles) std::snprintf(temp_path[k], sizeof temp_path[k], "%s", path);
    log_line("open %d\n", k);
  }
  return fd;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  static auto f = next<int (*)(const char*, int, ...)>("open");
  va_list args;
  va_start(args, flags);
  mode_t mode = (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
  va_end(args);
  return note_open(f(path, flags, mode), path, flags);
}

int open64(const char* path, int flags, ...) {
  static auto f = next<int (*)(const char*, int, ...)>("open64");
  va_list args;
  va_start(args, flags);
  mode_t mode = (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
  va_end(args);
  return note_open(f(path, flags, mode), path, flags);
}

ssize_t write(int fd, const void* data, size_t n) {
  ssize_t written = real_write(fd, data, n);
  int k = fd >= 0 && fd < kMaxFd ? file_of_fd[fd].load() : 0;
  if (k > 0) {
    log_line("write %d\n", k);
    if (++writes == stop_after) raise(SIGSTOP);
  }
  return written;
}

int close(int fd) {
  static auto f = next<int (*)(int)>("close");
  if (fd >= 0 && fd < kMaxFd) file_of_fd[fd] = 0;
  return f(fd);
}

int rename(const char* from, const char* to) {
  static auto f = next<int (*)(const char*, const char*)>("rename");
  if (is_temporary(from)) {
    for (int k = 1; k <= files_opened && k <= kMaxFiles; ++k) {
      if (std::strcmp(temp_path[k], from) == 0) log_line("rename %d %s\n", k, to);
    }
  }
  return f(from, to);
}

}  // extern "C"
