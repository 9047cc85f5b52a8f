#include "util/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// What a file that is not a regular one is, for the message.
const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "of an unknown kind";
}

std::string size_limit_text(uint64_t limit) {
  if (limit == kMaxInputFileBytes) return "1 GiB";
  return std::to_string(limit) + " bytes";
}

std::string too_large(uint64_t size, uint64_t limit, bool grew) {
  return "larger than " + size_limit_text(limit) + " (" + (grew ? "more than " : "") + std::to_string(size) +
         " bytes)";
}

}  // namespace

std::string read_input_file(const std::string& path, std::string* text, uint64_t limit) {
  text->clear();
  // Without O_NONBLOCK, opening a FIFO waits for a writer; the kind is known only once it is open,
  // which then costs nothing. The kind is checked again on the open file, which the name may no
  // longer point at.
  struct stat before;
  if (stat(path.c_str(), &before) != 0) return std::strerror(errno);
  if (!S_ISREG(before.st_mode)) return std::string("not a regular file (") + kind_of(before.st_mode) + ")";
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::strerror(errno);
  struct stat info;
  std::string problem;
  if (fstat(fd, &info) != 0) {
    problem = std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    problem = std::string("not a regular file (") + kind_of(info.st_mode) + ")";
  } else if (static_cast<uint64_t>(info.st_size) > limit) {
    problem = too_large(static_cast<uint64_t>(info.st_size), limit, false);
  }
  if (!problem.empty()) {
    close(fd);
    return problem;
  }
  // Files of /proc and the like say they are empty and are not: the size is only a first guess.
  text->reserve(static_cast<size_t>(info.st_size));
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      problem = std::string("read error: ") + std::strerror(errno);
      break;
    }
    if (n == 0) break;
    if (text->size() + static_cast<size_t>(n) > limit) {
      problem = too_large(limit, limit, true);
      break;
    }
    text->append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  if (!problem.empty()) text->clear();
  return problem;
}
