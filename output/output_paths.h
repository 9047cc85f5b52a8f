// The check of a run's output paths before its first file is written: a run that cannot write one
// of its files, or would write over one of its inputs, fails before it replaces anything.
#ifndef VEXA_OUTPUT_OUTPUT_PATHS_H_
#define VEXA_OUTPUT_OUTPUT_PATHS_H_

#include <string>
#include <vector>

/// A file the run reads, and the option that named it ("-weights", "-res", "-top").
struct RunInput {
  std::string path;
  std::string option;
};

/// Why an output cannot be written: the line for standard output and the detail for standard error.
struct OutputPathProblem {
  std::string message;
  std::string detail;
};

/// Checks each of `outputs` in order: its name fits the file system (every component, and the whole
/// path), its directory exists and may be written, no directory stands in its place, and it is none
/// of `inputs` (the same device and inode: another name of the same file counts). Inputs that do not
/// exist are left to their readers. Returns false with the first problem found.
bool check_output_paths(const std::vector<std::string>& outputs, const std::vector<RunInput>& inputs,
                        OutputPathProblem* problem);

#endif  // VEXA_OUTPUT_OUTPUT_PATHS_H_
