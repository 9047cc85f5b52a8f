// The run pipeline: from a formula to the drawing and the METIS files.
#ifndef VEXA_PIPELINE_RUN_PIPELINE_H_
#define VEXA_PIPELINE_RUN_PIPELINE_H_

#include <string>

#include "graph/data_flow_graph.h"
#include "pipeline/run_config.h"
#include "util/phase_times.h"

/// The cleaned graph of `formula` (graph/formula_graph.h); ends the run on a bad formula. The phases it
/// takes are added to `times` when given.
DataFlowGraph build_cleaned_graph(const std::string& formula, PhaseTimes* times = nullptr);

/// Evaluates `formula`, runs every later stage as `config` asks and ends the process (status 0 when
/// every file is written). `times` holds the phases before it (reading or building the formula) and
/// when the run began, for the report.
[[noreturn]] void expression_to_component(const RunConfig& config, std::string formula,
                                          PhaseTimes times = PhaseTimes());

#endif  // VEXA_PIPELINE_RUN_PIPELINE_H_
