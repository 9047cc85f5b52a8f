#include "output/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>

#include "driver/console.h"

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

bool write_all(int fd, const std::string& contents) {
  const char* data = contents.data();
  size_t left = contents.size();
  while (left > 0) {
    ssize_t n = write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

void write_output_file(const std::string& path, const std::string& contents) {
  std::string temp_path;
  int fd = open_temp_file(directory_of(path), &temp_path);
  bool ok = fd >= 0;
  if (ok) {
    ok = write_all(fd, contents);
    if (close(fd) != 0) ok = false;
    if (ok) ok = std::rename(temp_path.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(temp_path.c_str());
  }
  if (!ok) fatal("Could not create file: " + path + " . exiting program.\n", 1);
}

void append_int(std::string& out, long long value) {
  char buf[24];
  auto result = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, result.ptr);
}
