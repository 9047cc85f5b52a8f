#include "util/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Reads `fd` to its end into `text`; false with the reason when it fails or passes `limit`.
bool read_all(int fd, uint64_t limit, std::string* text, std::string* error) {
  char buf[1 << 16];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = std::strerror(errno);
      return false;
    }
    if (text->size() + static_cast<uint64_t>(n) > limit) {
      *error = "is larger than " + size_text(limit);
      return false;
    }
    text->append(buf, static_cast<size_t>(n));
  }
}

}  // namespace

std::string size_text(uint64_t bytes) {
  if (bytes >= (1ull << 30) && bytes % (1ull << 30) == 0) return std::to_string(bytes >> 30) + " GiB";
  if (bytes >= (1ull << 20) && bytes % (1ull << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

bool read_input_file(const std::string& path, uint64_t limit, std::string* text, std::string* error) {
  text->clear();
  if (path == "-") {
    bool ok = read_all(STDIN_FILENO, limit, text, error);
    if (!ok) text->clear();
    return ok;
  }
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  struct stat st;
  bool ok = fstat(fd, &st) == 0;
  if (!ok) {
    *error = std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    *error = "Is a directory";
    ok = false;
  } else if (!S_ISREG(st.st_mode)) {
    *error = "is not a regular file";
    ok = false;
  } else if (static_cast<uint64_t>(st.st_size) > limit) {
    *error = "is larger than " + size_text(limit);
    ok = false;
  }
  if (ok) {
    // A regular file never blocks; the flag only kept a FIFO from hanging the open.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    text->reserve(static_cast<size_t>(st.st_size));
    ok = read_all(fd, limit, text, error);
  }
  close(fd);
  if (!ok) text->clear();
  return ok;
}
