#include "output/output_paths.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The directory an output goes to ("." for a bare name) and the output's own name in it.
void split_path(const std::string& path, std::string* dir, std::string* base) {
  std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) {
    *dir = ".";
    *base = path;
  } else {
    *dir = slash == 0 ? "/" : path.substr(0, slash);
    *base = path.substr(slash + 1);
  }
}

// The longest file name `dir` takes.
size_t name_limit(const std::string& dir) {
  long limit = pathconf(dir.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<size_t>(limit) : static_cast<size_t>(NAME_MAX);
}

// The first problem of writing `path`, or "".
std::string path_problem(const std::string& path, const std::vector<RunInput>& inputs) {
  if (path.size() >= static_cast<size_t>(PATH_MAX)) {
    return "the path has " + std::to_string(path.size()) + " bytes, more than the system takes; choose a shorter -name";
  }
  std::string dir, base;
  split_path(path, &dir, &base);
  // What to look at when the folder is the trouble.
  const std::string check_folder = "; check that its folder exists and is writable";
  struct stat info;
  if (stat(dir.c_str(), &info) != 0) return std::strerror(errno) + check_folder;
  if (!S_ISDIR(info.st_mode)) return std::strerror(ENOTDIR) + check_folder;
  // Every component of the directory was found, so only the last one can be too long.
  size_t limit = name_limit(dir);
  if (base.size() > limit) {
    return "its name has " + std::to_string(base.size()) + " bytes, more than the " + std::to_string(limit) +
           " the file system takes; choose a shorter -name";
  }
  // The file is written beside its target and renamed over it: the directory must take new files.
  if (access(dir.c_str(), W_OK | X_OK) != 0) return std::strerror(errno) + check_folder;
  // A symbolic link in the output's place is replaced, not written through: the output is the link.
  struct stat target;
  if (lstat(path.c_str(), &target) != 0) return "";
  if (S_ISDIR(target.st_mode)) return std::string(std::strerror(EISDIR)) + "; remove it or choose another -name";
  for (const RunInput& input : inputs) {
    struct stat read;
    if (stat(input.path.c_str(), &read) != 0) continue;
    if (read.st_dev == target.st_dev && read.st_ino == target.st_ino) {
      return "it is the input file " + input.path + " (" + input.option + "), which the run would replace; " +
             "choose another -name";
    }
  }
  return "";
}

}  // namespace

bool check_output_paths(const std::vector<std::string>& outputs, const std::vector<RunInput>& inputs,
                        OutputPathProblem* problem) {
  for (const std::string& path : outputs) {
    std::string why = path_problem(path, inputs);
    if (why.empty()) continue;
    problem->message = "Could not create file: " + path + " . exiting program.\n";
    problem->detail = "vexa_gl: cannot write '" + path + "': " + why;
    return false;
  }
  return true;
}
