#include "driver/vexa_gl.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <ctime>
#include <string>
#include <utility>

#include "components/ccomp.h"
#include "driver/anyoption.h"
#include "util/console.h"
#include "driver/help.h"
#include "util/progress.h"
#include "pipeline/run_pipeline.h"
#include "util/string_funcs.h"
#include "formulation/build_formulation.h"
#include "partition/topology_step.h"
#include "util/trace.h"

const char* g_expression = nullptr;
const char* g_name = nullptr;
const char* g_top = nullptr;
const char* g_type = nullptr;
int g_size = 0;
float g_Tmelting = 0;
float g_cooling_factor = 0;
int g_tsteps = 0;
int g_stop_iter = 0;
int g_pert = 0;
float g_ga_delta = 1.0f;
short g_ga_avg_length = 100;
std::string g_res_file_name;
bool g_glut = false;
bool g_sa = false;
bool g_sa_recursive = false;
bool g_rand_init_part = false;
bool g_presched = false;
bool g_no_drawing = false;
double TOTALTmr = 0;
std::string g_weights_file = "weight.def";
bool g_quiet = false;
PartitionOptions g_partition;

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
  if (power(my_log2(size)) <= kMaxComponentPorts) return;
  fatal(format("ERROR: Transform size %d is too large for the builder: at most %lld points. Aborting.\n",
               size, kMaxComponentPorts));
}

// Reads -parts, -tol, -totalbal and -metis5 into g_partition; ends the run on a bad value, before
// anything is written. A value option given last has no value, which the parser does not tell apart
// from its absence, so that case is found here.
void read_partition_command_line(AnyOption& options, int argc, char** argv) {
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
  if (!read_partition_options(texts, &g_partition, &message, &detail)) fatal_with_detail(message, detail);
}

// The size series: only its first size, 16, is ever built, and only when the
// -size bound (a 16-bit number) reaches it; the pipeline then ends the process.
void run_size_series() {
  short bound = static_cast<short>(g_size);
  g_size = 16;
  if (bound < 16) return;
  if (g_type == nullptr) {
    fatal("The size series needs a formulation type: known types are CT, GS, S, TS, P. Aborting.\n");
  }
  require_known_type(g_type);
  std::printf("===> Building formulation for size %d\n", g_size);
  prepare_topology_mapping(g_partition.parts);
  expression_to_component(build_formulation());
}

}  // namespace

void proc_command_line_parameters(int argc, char** argv) {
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
    if (const char* v = options.getValue("weights")) g_weights_file = v;
    g_quiet = options.getFlag("q");
    read_partition_command_line(options, argc, argv);

    // Value texts outlive the parser, so the globals may point at them.
    g_expression = options.getValue("exp");
    if (const char* v = options.getValue("name")) g_name = v;
    g_top = options.getValue("top");
    if (const char* v = options.getValue("type")) g_type = v;
    size_text = options.getValue("size");
    if (const char* v = options.getValue("d")) debug = read_int(v);
    if (const char* v = options.getValue("tm")) g_Tmelting = static_cast<float>(read_double(v));
    if (const char* v = options.getValue("cf")) g_cooling_factor = static_cast<float>(read_double(v));
    if (const char* v = options.getValue("tsteps")) g_tsteps = read_int(v);
    if (const char* v = options.getValue("stop")) g_stop_iter = read_int(v);
    if (const char* v = options.getValue("pert")) g_pert = read_int(v);
    if (const char* v = options.getValue("gadelta")) g_ga_delta = static_cast<float>(read_double(v));
    if (const char* v = options.getValue("gaavg")) g_ga_avg_length = static_cast<short>(read_int(v));
    if (const char* v = options.getValue("res")) g_res_file_name = v;
    g_glut = options.getFlag("glut");
    g_sa = options.getFlag("sa");
    g_sa_recursive = options.getFlag("sr");
    g_rand_init_part = options.getFlag("rnd");
    g_presched = options.getFlag("pre");
    g_no_drawing = options.getFlag("nofig");

    // The annealing options' own texts, checked strictly once annealing is known to run.
    g_annealing_option_texts = {options.getValue("tm"), options.getValue("cf"), options.getValue("tsteps"),
                                options.getValue("stop"), options.getValue("pert")};
  }

  if (debug != 0) {
    std::string trace;
    if (g_expression != nullptr) {
      trace += std::string("PROC_COMMAND_LINE1: g_expression = ") + g_expression + "\n";
    } else {
      trace += "PROC_COMMAND_LINE: g_expression = NULL. Will build formulation\n";
    }
    if (g_name != nullptr) {
      trace += std::string("PROC_COMMAND_LINE: g_name = ") + g_name + "\n";
    } else {
      trace += "PROC_COMMAND_LINE: g_name not specified.\n";
    }
    if (g_top != nullptr) {
      trace += std::string("PROC_COMMAND_LINE: g_top = ") + g_top + "\n";
    } else {
      trace += "PROC_COMMAND_LINE: g_top = NULL. Will not partition.\n";
    }
    trace += "here\n";
    if (g_type != nullptr) trace += std::string("PROC_COMMAND_LINE: g_type = ") + g_type + "\n";
    if (size_text != nullptr) trace += std::string("PROC_COMMAND_LINE: g_size = ") + size_text + "\n";
    out(trace);
  }

  if (g_expression == nullptr && size_text == nullptr && g_type == nullptr) {
    fatal("Usage: ./vexa_gl -exp expression -name name\n");
  }
  if (g_name == nullptr) {
    fatal("Must specify a name for the output files. Run again with -name option. Aborting\n");
  }
  if (size_text != nullptr) {
    g_size = read_int(size_text);
    if (g_size <= 0 && g_expression == nullptr) fatal("Only positive values accepted. Exiting.\n");
  }
}

double seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

namespace {

// The steps of a run, in order; ends the process (the pipeline never returns).
int run_steps(int argc, char** argv) {
  set_run_phase("reading the command line");
  proc_command_line_parameters(argc, argv);
  // Traces share the terminal with the progress lines and would tear them apart.
  progress_enable(!g_quiet && debug == 0);
  TOTALTmr = 0 - seconds();
  if (debug != 0) std::fputs("Finished parsing command line parameters\n", stdout);

  if (g_sa_recursive) {
    set_run_phase("building the formula");
    run_size_series();
    TOTALTmr = TOTALTmr + seconds();
    std::printf("Total time:          \t\t %7.3f\n", TOTALTmr);
    return 0;
  }

  std::string formula;
  if (g_expression != nullptr) {
    formula = g_expression;
    if (debug != 0) {
      std::printf("AN EXPRESSION PROVIDED\nTHE LENGTH OF THIS EXPRESSION IS: %zu\n", std::strlen(g_expression));
    }
  } else {
    if (debug != 0) std::fputs("NO EXPRESSION PROVIDED\n", stdout);
    if (g_type == nullptr || g_size < 2) {
      fatal("Neither an expression nor a formulation type were correctly specified. Aborting.\n");
    }
    require_known_type(g_type);
    require_buildable_size(g_size);
    set_run_phase("building the formula");
    formula = build_formulation();
    out("HERE g_expression_st:");
    out(formula);
    out("\n");
  }
  if (debug != 0) std::fputs("calling expression_to_component..\n", stdout);
  prepare_topology_mapping(g_partition.parts);
  expression_to_component(std::move(formula));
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
