// Every option of the command line in one table: its name, whether it takes a value, where the
// value goes, and what a word the parser could not use means to the user.
#ifndef VEXA_DRIVER_OPTION_TABLE_H_
#define VEXA_DRIVER_OPTION_TABLE_H_

#include <span>
#include <string>

#include "driver/anyoption.h"
#include "partition/metis_partition.h"
#include "pipeline/run_config.h"

/// The command line as read: the run's configuration, and what only the driver looks at.
struct CommandLine {
  RunConfig config;
  /// -size as given; converted while the command line is checked.
  const char* size_text = nullptr;
  /// -parts, -tol, -totalbal, -metis5, -refine, -obj as given, checked strictly before the run.
  PartitionOptionTexts partition;
  bool help = false;
  bool version = false;
  /// -strict: the warnings about the command line become errors.
  bool strict = false;
  /// -res was given, with a file or an empty text.
  bool resource_given = false;
};

/// Whether an option takes the next word (or the text after "=") as its value, or none.
enum class OptionKind { kValue, kFlag };

/// One option: its name, its kind, where its value goes (a flag's value is "true"), and, for an
/// option that may not be left without a value (an error rather than a warning), an example value.
struct OptionSpec {
  const char* name;
  OptionKind kind;
  void (*store)(CommandLine& line, const char* value);
  const char* required_example = nullptr;
};

/// Every option, in the order they are declared to the parser.
std::span<const OptionSpec> option_table();

/// The option that `name` was most likely meant to be (a letter or two off, case aside), or null.
const char* closest_option(const std::string& name);

/// The standard-error line of a word the parser could not use, for the words `argv`.
std::string problem_text(const OptionProblem& problem, char** argv);

#endif  // VEXA_DRIVER_OPTION_TABLE_H_
