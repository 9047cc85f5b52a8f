// The configuration of one run: every option of the command line, filled by the driver and handed
// to the pipeline, which passes each step only what it reads.
#ifndef VEXA_PIPELINE_RUN_CONFIG_H_
#define VEXA_PIPELINE_RUN_CONFIG_H_

#include <string>

#include "partition/metis_partition.h"
#include "partition/topology_step.h"

/// What the command line asked for. Texts point into the command line, which outlives the run.
struct RunConfig {
  /// -exp: the formula, or null.
  const char* expression = nullptr;
  /// -name: base name of the output files, or null.
  const char* name = nullptr;
  /// -type: the algorithm the formula builder writes, or null.
  const char* type = nullptr;
  /// -size: transform size of -type, 0 when absent.
  int size = 0;
  /// -sr: build the size series instead of one formula.
  bool size_series = false;
  /// -d: the trace level (any value but 0 traces); the driver sets the process's level from it.
  int trace_level = 0;

  /// -weights: the weight table to read.
  std::string weights_file = "weight.def";
  /// -q: no progress lines on standard error.
  bool quiet = false;
  /// -s: standard output keeps only the files' lines, the reports and the errors.
  bool silent = false;
  /// -nofig: skip the drawing, for graphs far too large to look at.
  bool no_drawing = false;
  /// -glut: also write the interactive view NAME.html.
  bool glut = false;

  /// -parts, -tol, -totalbal, -metis5.
  PartitionOptions partition;
  /// -top, -sa, -rnd and the annealing options' texts.
  TopologyOptions topology;
  /// -res: the resource file of the scheduler, empty when absent.
  std::string resource_file;
  /// -pre: pre-schedule the reversed graph for the priorities.
  bool pre_schedule = false;
  /// -stream: overlap successive transforms in a modulo schedule.
  bool streaming = false;

  /// The annealing options read leniently as numbers (-tm, -cf, -tsteps, -stop, -pert); stored only,
  /// the mapping reads their texts strictly.
  float start_temperature = 0;
  float cooling_factor = 0;
  int temperature_steps = 0;
  int stop_steps = 0;
  int move_kind = 0;
  /// -gadelta and -gaavg (kept in 16 bits): settings of an engine this pipeline does not have; stored only.
  float ga_delta = 1.0f;
  short ga_avg_length = 100;
};

#endif  // VEXA_PIPELINE_RUN_CONFIG_H_
