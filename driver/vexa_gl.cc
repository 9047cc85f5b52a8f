#include "driver/vexa_gl.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <ctime>
#include <string>
#include <utility>

#include "components/term_text.h"
#include "driver/anyoption.h"
#include "util/console.h"
#include "driver/help.h"
#include "util/progress.h"
#include "pipeline/run_pipeline.h"
#include "util/string_funcs.h"
#include "formulation/build_formulation.h"
#include "partition/topology_step.h"
#include "util/trace.h"


namespace {

// Writes `text` to standard output as it stands.
void out(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// Ends the run when `type` names no algorithm that the builder knows.
void require_known_type(const char* type) {
  if (is_known_formulation_type(type)) return;
  fatal(std::string("Unknown formulation type \"") + type +
        "\": known types are CT, GS, S, TS, P. Aborting.\n");
}

// Ends the run when the builder's formula for `size` would be larger than any component may be;
// its text alone would otherwise grow to gigabytes before evaluation could reject it.
void require_buildable_size(int size) {
  if (power_of_two(floor_log2(size)) <= kMaxComponentPorts) return;
  fatal(format("ERROR: Transform size %d is too large for the builder: at most %lld points. Aborting.\n",
               size, kMaxComponentPorts));
}

// Reads -parts, -tol, -totalbal and -metis5 into `partition`; ends the run on a bad value, before
// anything is written. A value option given last has no value, which the parser does not tell apart
// from its absence, so that case is found here.
void read_partition_command_line(AnyOption& options, int argc, char** argv, PartitionOptions* partition) {
  for (const char* name : {"parts", "tol"}) {
    std::string last = argc > 1 ? argv[argc - 1] : "";
    if (last == std::string("-") + name || last == std::string("--") + name) {
      fatal_with_detail(std::string("ERROR: -") + name + " needs a value. Aborting.\n",
                        std::string("give it as the next word, e.g. -") + name + (name[0] == 'p' ? " 4" : " 5"));
    }
  }
  PartitionOptionTexts texts;
  texts.parts = options.getValue("parts");
  texts.tolerance = options.getValue("tol");
  texts.total_balance = options.getFlag("totalbal");
  texts.metis5 = options.getFlag("metis5");
  std::string message, detail;
  if (!read_partition_options(texts, partition, &message, &detail)) fatal_with_detail(message, detail);
}

// The size series: only its first size, 16, is ever built, and only when the
// -size bound (a 16-bit number) reaches it; the pipeline then ends the process.
void run_size_series(const RunConfig& config) {
  short bound = static_cast<short>(config.size);
  const int size = 16;
  if (bound < 16) return;
  if (config.type == nullptr) {
    fatal("The size series needs a formulation type: known types are CT, GS, S, TS, P. Aborting.\n");
  }
  require_known_type(config.type);
  std::printf("===> Building formulation for size %d\n", size);
  prepare_topology_mapping(config.topology, config.partition.parts);
  expression_to_component(config, build_formulation(config.type, size));
}

}  // namespace

RunConfig read_command_line(int argc, char** argv) {
  RunConfig config;
  const char* size_text = nullptr;
  {
    AnyOption options;
    options.noPOSIX();
    for (const char* name : {"exp", "name", "top", "type", "size", "d", "tm", "cf", "tsteps", "stop", "pert",
                             "gadelta", "gaavg", "res"}) {
      options.setOption(name);
    }
    for (const char* name : {"glut", "sa", "sr", "rnd", "pre"}) options.setFlag(name);
    options.setFlag("nofig");
    options.setOption("weights");
    for (const char* name : {"h", "help", "version", "q"}) options.setFlag(name);
    options.setOption("parts");
    options.setOption("tol");
    options.setFlag("totalbal");
    options.setFlag("metis5");
    options.processCommandArgs(argc, argv);

    // Help and version answer at once, whatever else the line holds.
    if (options.getFlag("h") || options.getFlag("help")) {
      out(help_text());
      end_process(0);
    }
    if (options.getFlag("version")) {
      out(version_text());
      end_process(0);
    }
    if (const char* v = options.getValue("weights")) config.weights_file = v;
    config.quiet = options.getFlag("q");
    read_partition_command_line(options, argc, argv, &config.partition);

    // Value texts outlive the parser, so the configuration may point at them.
    config.expression = options.getValue("exp");
    config.name = options.getValue("name");
    config.topology.topology_file = options.getValue("top");
    config.type = options.getValue("type");
    size_text = options.getValue("size");
    if (const char* v = options.getValue("d")) config.trace_level = read_int(v);
    if (const char* v = options.getValue("tm")) config.start_temperature = static_cast<float>(read_double(v));
    if (const char* v = options.getValue("cf")) config.cooling_factor = static_cast<float>(read_double(v));
    if (const char* v = options.getValue("tsteps")) config.temperature_steps = read_int(v);
    if (const char* v = options.getValue("stop")) config.stop_steps = read_int(v);
    if (const char* v = options.getValue("pert")) config.move_kind = read_int(v);
    if (const char* v = options.getValue("gadelta")) config.ga_delta = static_cast<float>(read_double(v));
    if (const char* v = options.getValue("gaavg")) config.ga_avg_length = static_cast<short>(read_int(v));
    if (const char* v = options.getValue("res")) config.resource_file = v;
    config.glut = options.getFlag("glut");
    config.topology.anneal = options.getFlag("sa");
    config.size_series = options.getFlag("sr");
    config.topology.random_start = options.getFlag("rnd");
    config.pre_schedule = options.getFlag("pre");
    config.no_drawing = options.getFlag("nofig");

    // The annealing options' own texts, checked strictly once annealing is known to run.
    config.topology.annealing = {options.getValue("tm"), options.getValue("cf"), options.getValue("tsteps"),
                                 options.getValue("stop"), options.getValue("pert")};
  }
  debug = config.trace_level;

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
    fatal("Usage: ./vexa_gl -exp expression -name name\n");
  }
  if (config.name == nullptr) {
    fatal("Must specify a name for the output files. Run again with -name option. Aborting\n");
  }
  if (size_text != nullptr) {
    config.size = read_int(size_text);
    if (config.size <= 0 && config.expression == nullptr) fatal("Only positive values accepted. Exiting.\n");
  }
  return config;
}

double seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

namespace {

// The steps of a run, in order; ends the process (the pipeline never returns).
int run_steps(int argc, char** argv) {
  set_run_phase("reading the command line");
  const RunConfig config = read_command_line(argc, argv);
  // Traces share the terminal with the progress lines and would tear them apart.
  progress_enable(!config.quiet && !tracing());
  double total_seconds = 0 - seconds();
  trace_line("Finished parsing command line parameters");

  if (config.size_series) {
    set_run_phase("building the formula");
    run_size_series(config);
    total_seconds = total_seconds + seconds();
    std::printf("Total time:          \t\t %7.3f\n", total_seconds);
    return 0;
  }

  std::string formula;
  if (config.expression != nullptr) {
    formula = config.expression;
    if (tracing()) {
      std::printf("AN EXPRESSION PROVIDED\nTHE LENGTH OF THIS EXPRESSION IS: %zu\n", std::strlen(config.expression));
    }
  } else {
    trace_line("NO EXPRESSION PROVIDED");
    if (config.type == nullptr || config.size < 2) {
      fatal("Neither an expression nor a formulation type were correctly specified. Aborting.\n");
    }
    require_known_type(config.type);
    require_buildable_size(config.size);
    set_run_phase("building the formula");
    formula = build_formulation(config.type, config.size);
    out("HERE g_expression_st:");
    out(formula);
    out("\n");
  }
  trace_line("calling expression_to_component..");
  prepare_topology_mapping(config.topology, config.partition.parts);
  expression_to_component(config, std::move(formula));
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
