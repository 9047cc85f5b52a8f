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

// Removes the temporary file on every way out but the rename that makes it the output, so that
// neither a write error nor an exception (memory running out) leaves it behind.
struct Temp_File {
  std::string path;
  int fd = -1;
  bool renamed = false;
  ~Temp_File() {
    if (fd >= 0) close(fd);
    if (!renamed && !path.empty()) std::remove(path.c_str());
  }
};

}  // namespace

std::map<std::string, std::string>& output_buffers() {
  static std::map<std::string, std::string> buffers;
  return buffers;
}

void write_output_file(const std::string& path, const std::string& contents) {
#ifdef VEXA_FUZZ
  // A fuzz process runs many inputs and writes nothing to disk.
  output_buffers()[path] = contents;
  return;
#endif
  bool ok = false;
  {
    Temp_File temp;
    temp.fd = open_temp_file(directory_of(path), &temp.path);
    if (temp.fd < 0) temp.path.clear();  // not ours to remove
    if (temp.fd >= 0) {
      ok = write_all(temp.fd, contents);
      int fd = temp.fd;
      temp.fd = -1;
      if (close(fd) != 0) ok = false;
      if (ok) ok = temp.renamed = std::rename(temp.path.c_str(), path.c_str()) == 0;
    }
  }
  if (!ok) fatal("Could not create file: " + path + " . exiting program.\n", 1);
}

void append_int(std::string& out, long long value) {
  char buf[24];
  auto result = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, result.ptr);
}
