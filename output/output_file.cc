#include "output/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <map>
#include <vector>

#include "util/console.h"

namespace {

// Directory part of `path` including its final slash, or "" for a bare file name.
std::string directory_of(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Opens a fresh temporary file in `dir`; a short name keeps it valid whatever the target's length.
int open_temp_file(const std::string& dir, std::string* temp_path) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    *temp_path = dir + ".vexa_tmp_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    int fd = open(temp_path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool write_all(int fd, const char* data, size_t left) {
  while (left > 0) {
    ssize_t n = write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// Temporary files not yet put in place. A run that ends through the fatal-end function leaves
// by exit(), which runs no destructor of a local object; this list is emptied at exit instead.
std::vector<std::string>& open_temp_files() {
  static auto* files = new std::vector<std::string>();
  return *files;
}

void remove_open_temp_files() {
  for (const std::string& path : open_temp_files()) std::remove(path.c_str());
  open_temp_files().clear();
}

void forget_temp_file(const std::string& path) {
  auto& files = open_temp_files();
  for (size_t i = files.size(); i-- > 0;) {
    if (files[i] == path) {
      files.erase(files.begin() + static_cast<long>(i));  // a handful of files at most
      return;
    }
  }
}

// Ends the run on a file that cannot be created or written whole: why, and what to look at.
[[noreturn]] void creation_failed(const std::string& path, int error) {
  fatal_with_detail("Could not create file: " + path + " . exiting program.\n",
                    "vexa_gl: cannot write '" + path + "': " + std::strerror(error) +
                        "; check that its folder exists and is writable and that the disk has room");
}

}  // namespace

std::map<std::string, std::string>& output_buffers() {
  static std::map<std::string, std::string> buffers;
  return buffers;
}

OutputFile::OutputFile(std::string path)
    : path_(std::move(path)), data_(new char[kFlushBytes + kMaxRecord + 16]) {
#ifdef VEXA_FUZZ
  // A fuzz process runs many inputs and writes nothing to disk: the file stays in memory.
  output_buffers()[path_].clear();
  return;
#endif
  static const bool cleanup_registered = std::atexit(remove_open_temp_files) == 0;
  (void)cleanup_registered;
  fd_ = open_temp_file(directory_of(path_), &temp_path_);
  if (fd_ < 0) creation_failed(path_, errno);
  open_temp_files().push_back(temp_path_);
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) {
    close(fd_);
    std::remove(temp_path_.c_str());
    forget_temp_file(temp_path_);
  }
}

void OutputFile::fail() {
  int error = errno;
  close(fd_);
  fd_ = -1;
  std::remove(temp_path_.c_str());
  forget_temp_file(temp_path_);
  creation_failed(path_, error);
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
#ifdef VEXA_FUZZ
  flush();
  return;
#endif
  flush();
  int fd = fd_;
  fd_ = -1;
  bool ok = close(fd) == 0;
  if (ok) ok = std::rename(temp_path_.c_str(), path_.c_str()) == 0;
  int error = errno;
  if (!ok) std::remove(temp_path_.c_str());
  forget_temp_file(temp_path_);
  if (!ok) creation_failed(path_, error);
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
