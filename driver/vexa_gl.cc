#include "driver/vexa_gl.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "components/term_text.h"
#include "driver/anyoption.h"
#include "driver/help.h"
#include "driver/option_table.h"
#include "formulation/build_formulation.h"
#include "partition/topology_step.h"
#include "pipeline/run_pipeline.h"
#include "util/console.h"
#include "util/input_file.h"
#include "util/phase_times.h"
#include "util/progress.h"
#include "util/string_funcs.h"
#include "util/trace.h"


namespace {

// Writes `text` to standard output as it stands.
void out(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// Ends the run when `type` names no algorithm that the builder knows.
void require_known_type(const char* type) {
  if (is_known_formulation_type(type)) return;
  fatal_with_detail(std::string("Unknown formulation type \"") + type +
                        "\": known types are CT, GS, S, TS, P. Aborting.\n",
                    "unknown -type '" + excerpt(type, 80) + "': give CT, GS, S, TS or P (in capitals)");
}

// Ends the run when the builder's formula for `size` would be larger than any component may be;
// its text alone would otherwise grow to gigabytes before evaluation could reject it.
void require_buildable_size(int size) {
  if (power_of_two(floor_log2(size)) <= kMaxComponentPorts) return;
  fatal_with_detail(
      format("ERROR: Transform size %d is too large for the builder: at most %lld points. Aborting.\n", size,
             kMaxComponentPorts),
      format("-size %d is above the %lld points the builder can write: give a smaller -size", size, kMaxComponentPorts));
}

// Reads the words into `line` through the option table and answers the words it could not use.
std::vector<OptionProblem> parse_words(int argc, char** argv, CommandLine* line) {
  AnyOption options;
  options.noPOSIX();
  for (const OptionSpec& spec : option_table()) {
    if (spec.kind == OptionKind::kValue) {
      options.setOption(spec.name);
    } else {
      options.setFlag(spec.name);
    }
  }
  options.processCommandArgs(argc, argv);
  // Value texts outlive the parser, so the configuration may point at them.
  for (const OptionSpec& spec : option_table()) {
    const char* value = spec.kind == OptionKind::kValue ? options.getValue(spec.name)
                        : options.getFlag(spec.name)    ? "true"
                                                        : nullptr;
    if (value != nullptr) spec.store(*line, value);
  }
  return options.problems;
}

// An option that may not be left without a value ends the run when it was; ends it before anything
// is written.
void require_values(const std::vector<OptionProblem>& problems) {
  for (const OptionProblem& p : problems) {
    if (p.kind != OptionProblem::Kind::kMissingValue) continue;
    const OptionSpec& spec = option_table()[static_cast<size_t>(p.option)];
    if (spec.required_example == nullptr) continue;
    fatal_with_detail(std::string("ERROR: -") + spec.name + " needs a value. Aborting.\n",
                      std::string("give it as the next word, e.g. -") + spec.name + " " + spec.required_example);
  }
}

// Ends the run when -res or -report has an empty file name, or -pre or -stream come without -res:
// such a run would otherwise schedule or report nothing without a word.
void require_resource_file(const CommandLine& line) {
  const RunConfig& config = line.config;
  if (line.resource_given && config.resource_file.empty()) {
    fatal_with_detail("ERROR: -res needs a value. Aborting.\n",
                      "give it as the next word, e.g. -res examples/one_unit_each.res");
  }
  if (line.report_given && config.report_file.empty()) {
    fatal_with_detail("ERROR: -report needs a value. Aborting.\n", "give it as the next word, e.g. -report run.json");
  }
  if (config.resource_file.empty() && (config.pre_schedule || config.streaming)) {
    const char* option = config.pre_schedule ? "-pre" : "-stream";
    fatal_with_detail(std::string("ERROR: ") + option + " needs -res FILE. Aborting.\n",
                      std::string(option) + " schedules on the units of a resource file: add -res FILE");
  }
}

// Warns on standard error about every word the parser could not use; with -strict they end the run.
void warn_about_words(const std::vector<OptionProblem>& problems, char** argv, bool strict, bool answers_at_once) {
  int warned = 0;
  for (const OptionProblem& p : problems) {
    bool reported_elsewhere = p.kind == OptionProblem::Kind::kMissingValue &&
                              option_table()[static_cast<size_t>(p.option)].required_example != nullptr;
    if (reported_elsewhere) continue;
    report_detail(problem_text(p, argv));
    ++warned;
  }
  if (strict && warned > 0 && !answers_at_once) {
    fatal_with_detail("ERROR: The command line has words that -strict does not accept. Aborting.\n",
                      format("-strict stops at the %d problem%s above: correct the command line (vexa_gl -help lists "
                             "the options)",
                             warned, warned == 1 ? "" : "s"));
  }
}

// The largest formula that -exp @FILE or -exp - reads; the builder's formula of 2^22 points, the
// largest it writes, is about 600 MB.
constexpr uint64_t kMaxFormulaBytes = 1ull << 30;

// The formula of -exp: the word itself; with "@FILE" the text of FILE, with "-" standard input, in
// which line ends and tabs count as blanks, so that a formula may span lines.
std::string formula_of(const char* expression) {
  const bool from_input = std::strcmp(expression, "-") == 0;
  if (!from_input && expression[0] != '@') return expression;
  const std::string path = from_input ? "-" : expression + 1;
  const std::string shown = from_input ? "standard input" : path;
  if (from_input && isatty(STDIN_FILENO) == 1) report_detail("reading the formula from standard input (end it with Ctrl-D)");
  set_run_phase("reading the formula file");
  std::string text, error;
  if (!read_input_file(path, kMaxFormulaBytes, &text, &error)) {
    fatal_with_detail("ERROR: Cannot read the formula from " + shown + ". Aborting.\n",
                      "cannot read the formula from '" + excerpt(shown, 200) + "': " + error + "; -exp @FILE reads a " +
                          "regular file of at most " + size_text(kMaxFormulaBytes) + ", -exp - standard input");
  }
  std::replace_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
  return text;
}

// The size series: only its first size, 16, is ever built, and only when the
// -size bound (a 16-bit number) reaches it; the pipeline then ends the process.
void run_size_series(const RunConfig& config, PhaseTimes times) {
  short bound = static_cast<short>(config.size);
  const int size = 16;
  if (bound < 16) return;
  if (config.type == nullptr) {
    fatal_with_detail("The size series needs a formulation type: known types are CT, GS, S, TS, P. Aborting.\n",
                      "-sr needs -type: give CT, GS, S, TS or P, e.g. -sr -type CT -size 16");
  }
  require_known_type(config.type);
  chatter_format("===> Building formulation for size %d\n", size);
  prepare_topology_mapping(config.topology, config.partition.parts);
  PhaseTimer building(&times, "building the formula");
  std::string formula = build_formulation(config.type, size);
  building.end();
  expression_to_component(config, std::move(formula), std::move(times));
}

}  // namespace

RunConfig read_command_line(int argc, char** argv) {
  CommandLine line;
  const std::vector<OptionProblem> problems = parse_words(argc, argv, &line);
  warn_about_words(problems, argv, line.strict, line.help || line.version);
  // Help and version answer at once, whatever else the line holds.
  if (line.help) {
    out(help_text());
    end_process(0);
  }
  if (line.version) {
    out(version_text());
    end_process(0);
  }
  require_values(problems);
  RunConfig config = line.config;
  std::string message, detail;
  if (!read_partition_options(line.partition, &config.partition, &message, &detail)) fatal_with_detail(message, detail);
  require_resource_file(line);
  const char* size_text = line.size_text;
  debug = config.trace_level;
  set_silent(config.silent);

  if (tracing()) {
    std::string trace;
    if (config.expression != nullptr) {
      trace += std::string("PROC_COMMAND_LINE1: g_expression = ") + config.expression + "\n";
    } else {
      trace += "PROC_COMMAND_LINE: g_expression = NULL. Will build formulation\n";
    }
    if (config.name != nullptr) {
      trace += std::string("PROC_COMMAND_LINE: g_name = ") + config.name + "\n";
    } else {
      trace += "PROC_COMMAND_LINE: g_name not specified.\n";
    }
    if (config.topology.topology_file != nullptr) {
      trace += std::string("PROC_COMMAND_LINE: g_top = ") + config.topology.topology_file + "\n";
    } else {
      trace += "PROC_COMMAND_LINE: g_top = NULL. Will not partition.\n";
    }
    trace += "here\n";
    if (config.type != nullptr) trace += std::string("PROC_COMMAND_LINE: g_type = ") + config.type + "\n";
    if (size_text != nullptr) trace += std::string("PROC_COMMAND_LINE: g_size = ") + size_text + "\n";
    out(trace);
  }

  if (config.expression == nullptr && size_text == nullptr && config.type == nullptr) {
    fatal_with_detail("Usage: ./vexa_gl -exp expression -name name\n",
                      "nothing to do: give a formula (-exp FORMULA or -exp @FILE) or a type and a size (-type CT -size 8), "
                      "and -name NAME; vexa_gl -help lists the options");
  }
  if (config.name == nullptr) {
    fatal_with_detail("Must specify a name for the output files. Run again with -name option. Aborting\n",
                      "no -name: give the base name of the output files, e.g. -name out");
  }
  if (size_text != nullptr) {
    config.size = read_int(size_text);
    if (config.size <= 0 && config.expression == nullptr) {
      fatal_with_detail("Only positive values accepted. Exiting.\n",
                        "-size '" + excerpt(size_text, 80) + "' is no positive number: give the transform size, e.g. -size 8");
    }
  }
  return config;
}

double seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

namespace {

// The steps of a run, in order; ends the process (the pipeline never returns).
int run_steps(int argc, char** argv) {
  PhaseTimes times;
  set_run_phase("reading the command line");
  const RunConfig config = read_command_line(argc, argv);
  // Traces share the terminal with the progress lines and would tear them apart.
  progress_enable(!config.quiet && !tracing());
  double total_seconds = 0 - seconds();
  trace_line("Finished parsing command line parameters");

  if (config.size_series) {
    set_run_phase("building the formula");
    run_size_series(config, std::move(times));
    total_seconds = total_seconds + seconds();
    std::printf("Total time:          \t\t %7.3f\n", total_seconds);
    return 0;
  }

  std::string formula;
  if (config.expression != nullptr) {
    const bool from_file = config.expression[0] == '@' || std::strcmp(config.expression, "-") == 0;
    PhaseTimer reading(from_file ? &times : nullptr, "reading the formula");
    formula = formula_of(config.expression);
    if (tracing()) std::printf("AN EXPRESSION PROVIDED\nTHE LENGTH OF THIS EXPRESSION IS: %zu\n", formula.size());
  } else {
    trace_line("NO EXPRESSION PROVIDED");
    if (config.type == nullptr || config.size < 2) {
      fatal_with_detail("Neither an expression nor a formulation type were correctly specified. Aborting.\n",
                        "-type and a -size of 2 or more go together (e.g. -type CT -size 8), or give a formula with -exp");
    }
    require_known_type(config.type);
    require_buildable_size(config.size);
    set_run_phase("building the formula");
    PhaseTimer building(&times, "building the formula");
    formula = build_formulation(config.type, config.size);
    building.end();
    if (chatter()) {
      out("HERE g_expression_st:");
      out(formula);
      out("\n");
    }
  }
  trace_line("calling expression_to_component..");
  prepare_topology_mapping(config.topology, config.partition.parts);
  expression_to_component(config, std::move(formula), std::move(times));
}

}  // namespace

int run_main(int argc, char** argv) {
  start_memory_reserve();
  // Any step may run out of memory; the run then ends with one line naming the step.
  try {
    return run_steps(argc, argv);
  } catch (const std::bad_alloc&) {
    fatal_out_of_memory();
  }
}
