#include "fuzz/run_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "driver/anyoption.h"
#include "util/console.h"
#include "driver/vexa_gl.h"
#include "fuzz/target_inputs.h"
#include "output/output_file.h"
#include "util/trace.h"

namespace {

void redirect(int fd, int flags) {
  int null_fd = open("/dev/null", flags);
  if (null_fd < 0) return;
  dup2(null_fd, fd);
  close(null_fd);
}

// The trace level and -s at the start of a process (the rest of the configuration belongs to each run).
void reset_run_configuration() {
  debug = 0;
  set_silent(false);
}

// The scratch directory, open, for run_once to work in; -1 before prepare_fuzz_process.
int scratch_fd = -1;

}  // namespace

void prepare_fuzz_process() {
  static bool prepared = false;
  if (prepared) return;
  prepared = true;
  char dir[] = "/tmp/vexa_fuzz_XXXXXX";
  if (mkdtemp(dir) == nullptr || (scratch_fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0) {
    std::perror("vexa fuzz: scratch directory");
    std::abort();
  }
  std::ofstream(std::string(dir) + "/weight.def") << fuzz_weight_table();
  // The scratch directory goes when the process ends normally (libFuzzer ends with exit).
  static std::string scratch = dir;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
  });
  std::fflush(stdout);
  redirect(STDOUT_FILENO, O_WRONLY);
  redirect(STDIN_FILENO, O_RDONLY);
}

void reset_run_state() {
  release_option_texts();
  output_buffers().clear();
  reset_run_configuration();
  set_run_phase("starting");
}

int run_once(const std::function<void()>& steps, const std::function<void()>& inspect) {
  reset_run_state();
  // The drawing's arrow colours come from rand, never seeded: every run starts from the same state.
  std::srand(1);
  // The run works in the scratch directory, and only the run: libFuzzer reads the corpus by the
  // paths it was given, which may be relative to the directory it started in.
  int start_fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (start_fd < 0 || fchdir(scratch_fd) != 0) {
    std::perror("vexa fuzz: scratch directory");
    std::abort();
  }
  int status = -1;
  try {
    steps();
  } catch (const Run_End& end) {
    status = end.status;
  }
  std::fflush(stdout);
  // Outputs stay in memory: a run that left any file in the scratch directory but the weight table
  // wrote to the real file system.
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    if (entry.path().filename() != "weight.def") {
      std::fprintf(stderr, "vexa fuzz: the run wrote %s to the file system\n", entry.path().c_str());
      std::abort();
    }
  }
  if (fchdir(start_fd) != 0) {
    std::perror("vexa fuzz: start directory");
    std::abort();
  }
  close(start_fd);
  if (inspect) inspect();
  // Freed now rather than at the next input: libFuzzer takes a run that ends with more memory
  // allocated than at its start for a leak, and runs it again under the leak checker.
  reset_run_state();
  return status;
}

std::string input_text(const uint8_t* data, size_t size, size_t max_length) {
  return std::string(reinterpret_cast<const char*>(data), size < max_length ? size : max_length);
}
