#include "util/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Why a file of `mode` is refused, or "" for a regular file.
std::string kind_problem(mode_t mode) {
  if (S_ISREG(mode)) return "";
  if (S_ISDIR(mode)) return "Is a directory";
  const char* kind = S_ISFIFO(mode) ? "a FIFO"
                     : S_ISCHR(mode) ? "a character device"
                     : S_ISBLK(mode) ? "a block device"
                     : S_ISSOCK(mode) ? "a socket"
                                      : "of an unknown kind";
  return std::string("is not a regular file (") + kind + ")";
}

// Reads `fd` to its end into `text`; false with the reason when it fails or passes `limit` (which a
// file that says it is small, as those of /proc do, or standard input may).
bool read_all(int fd, uint64_t limit, std::string* text, std::string* error) {
  char buf[1 << 16];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = std::string("read error: ") + std::strerror(errno);
      return false;
    }
    if (text->size() + static_cast<uint64_t>(n) > limit) {
      *error = "is larger than " + size_text(limit);
      return false;
    }
    text->append(buf, static_cast<size_t>(n));
  }
}

// Checks the open file `fd` and reads it.
bool read_open_file(int fd, uint64_t limit, std::string* text, std::string* error) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  // The name may point at another file by now than the one looked at before it was opened.
  *error = kind_problem(st.st_mode);
  if (!error->empty()) return false;
  if (static_cast<uint64_t>(st.st_size) > limit) {
    *error = "is larger than " + size_text(limit);
    return false;
  }
  // A regular file never blocks; the flag only kept a FIFO from hanging the open.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  text->reserve(static_cast<size_t>(st.st_size));
  return read_all(fd, limit, text, error);
}

}  // namespace

std::string size_text(uint64_t bytes) {
  if (bytes >= (1ull << 30) && bytes % (1ull << 30) == 0) return std::to_string(bytes >> 30) + " GiB";
  if (bytes >= (1ull << 20) && bytes % (1ull << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

bool read_input_file(const std::string& path, uint64_t limit, std::string* text, std::string* error) {
  text->clear();
  error->clear();
  bool ok = false;
  if (path == "-") {
    ok = read_all(STDIN_FILENO, limit, text, error);
  } else {
    // Looked at before it is opened: opening a device can act on it, and nothing but a regular file
    // is read.
    struct stat before;
    *error = stat(path.c_str(), &before) != 0 ? std::strerror(errno) : kind_problem(before.st_mode);
    if (error->empty()) {
      int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
      if (fd < 0) {
        *error = std::strerror(errno);
      } else {
        ok = read_open_file(fd, limit, text, error);
        close(fd);
      }
    }
  }
  if (!ok) text->clear();
  return ok;
}
