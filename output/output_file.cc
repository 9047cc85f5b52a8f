#include "output/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "util/console.h"
#include "util/pending_files.h"

namespace {

// Directory part of `path` including its final slash, or "" for a bare file name.
std::string directory_of(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Opens a fresh temporary file in `dir`; a short name keeps it valid whatever the target's length.
// The name is noted in the table of pending files before the file exists, so that a signal at any
// moment after its creation removes it; `slot` gets its place there.
int open_temp_file(const std::string& dir, mode_t mode, std::string* temp_path, int* slot) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    *temp_path = dir + ".vexa_tmp_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    *slot = add_pending_file(temp_path->c_str());
    if (*slot < 0) return -1;
    int fd = open(temp_path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    int reason = errno;
    drop_pending_file(*slot);
    *slot = -1;
    if (reason != EEXIST) return -1;
  }
  return -1;
}

bool write_all(int fd, const char* data, size_t left) {
  while (left > 0) {
    ssize_t n = write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    data += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// The mode of a new output: an old file's permission bits when one is being replaced, so that a
// private file stays private, else what a plain new file gets (0666 less the umask). The creation
// mode never grants more than the old file had; fchmod then lifts what the umask took.
mode_t creation_mode(const std::string& path, bool* replaces) {
  struct stat old;
  *replaces = stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  return *replaces ? (old.st_mode & 0777) : 0666;
}

// Ends the run on a file that cannot be created or written whole: why, and what to look at.
[[noreturn]] void creation_failed(const std::string& path, const std::string& reason) {
  fatal_with_detail("Could not create file: " + path + " . exiting program.\n",
                    "vexa_gl: cannot write '" + path + "': " + reason +
                        "; check that its folder exists and is writable and that the disk has room");
}

}  // namespace

std::map<std::string, std::string>& output_buffers() {
  static std::map<std::string, std::string> buffers;
  return buffers;
}

OutputFile::OutputFile(std::string path) : OutputFile(std::move(path), nullptr) {}

OutputFile::OutputFile(std::string path, std::string* problem)
    : path_(std::move(path)), data_(new char[kFlushBytes + kMaxRecord + 16]) {
  if (problem != nullptr) problem->clear();
#ifdef VEXA_FUZZ
  // A fuzz process runs many inputs and writes nothing to disk: the file stays in memory.
  output_buffers()[path_].clear();
  return;
#endif
  bool replaces = false;
  mode_t mode = creation_mode(path_, &replaces);
  fd_ = open_temp_file(directory_of(path_), mode, &temp_path_, &pending_slot_);
  if (fd_ < 0) {
    if (problem == nullptr) fail();
    *problem = std::strerror(errno);
    return;
  }
  if (replaces) fchmod(fd_, mode);  // a failure leaves the narrower mode the umask gave
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
  unlink(temp_path_.c_str());
  drop_pending_file(pending_slot_);
  pending_slot_ = -1;
}

void OutputFile::fail() {
  int reason = errno;
  discard();
  creation_failed(path_, std::strerror(reason != 0 ? reason : EIO));
}

void OutputFile::append(std::string_view text) {
  while (!text.empty()) {
    char* at = room();
    size_t n = std::min(text.size(), kMaxRecord);
    std::memcpy(at, text.data(), n);
    advance(at + n);
    text.remove_prefix(n);
  }
}

bool OutputFile::write_now(std::string_view text) {
#ifdef VEXA_FUZZ
  flush();
  output_buffers()[path_].append(text);
  return true;
#endif
  if (used_ > 0 && !write_all(fd_, data_.get(), used_)) return false;
  used_ = 0;
  // Pieces of the buffer's size: one write() of hundreds of MiB costs the kernel several times more.
  while (!text.empty()) {
    size_t n = std::min(text.size(), kFlushBytes);
    if (!write_all(fd_, text.data(), n)) return false;
    text.remove_prefix(n);
  }
  return true;
}

std::FILE* OutputFile::open_stream() {
  cookie_io_functions_t io = {};
  io.write = [](void* cookie, const char* data, size_t size) -> ssize_t {
    if (!static_cast<OutputFile*>(cookie)->write_now(std::string_view(data, size))) {
      if (errno == 0) errno = EIO;
      return -1;
    }
    return static_cast<ssize_t>(size);
  };
  return fopencookie(this, "w", io);
}

void OutputFile::flush() {
#ifdef VEXA_FUZZ
  output_buffers()[path_].append(data_.get(), used_);
  used_ = 0;
  return;
#endif
  if (!write_all(fd_, data_.get(), used_)) fail();
  used_ = 0;
}

void OutputFile::commit() {
  std::string problem;
  if (!commit(&problem)) creation_failed(path_, problem);
}

bool OutputFile::commit(std::string* problem) {
#ifdef VEXA_FUZZ
  flush();
  return true;
#endif
  if (fd_ < 0) {
    *problem = "the file was never opened";
    return false;
  }
  bool ok = used_ == 0 || write_all(fd_, data_.get(), used_);
  used_ = 0;
  int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) ok = false;
  if (ok && std::rename(temp_path_.c_str(), path_.c_str()) != 0) ok = false;
  int reason = errno;
  if (!ok) unlink(temp_path_.c_str());
  drop_pending_file(pending_slot_);
  pending_slot_ = -1;
  if (!ok) *problem = std::strerror(reason != 0 ? reason : EIO);
  return ok;
}

void write_output_file(const std::string& path, const std::string& contents) {
  OutputFile file(path);
  file.append(contents);
  file.commit();
}

void append_int(std::string& out, long long value) {
  char buf[24];
  TextCursor cursor{buf};
  cursor.number(value);
  out.append(buf, cursor.at);
}
