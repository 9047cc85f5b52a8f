// The run pipeline: from a formula to the drawing and the METIS files.
#ifndef VEXA_PIPELINE_RUN_PIPELINE_H_
#define VEXA_PIPELINE_RUN_PIPELINE_H_

#include <string>

#include "graph/data_flow_graph.h"
#include "pipeline/run_config.h"

/// The cleaned graph of `formula` (graph/formula_graph.h); ends the run on a bad formula.
DataFlowGraph build_cleaned_graph(const std::string& formula);

/// Evaluates `formula`, runs every later stage as `config` asks and ends the process (status 0 when
/// every file is written).
[[noreturn]] void expression_to_component(const RunConfig& config, std::string formula);

#endif  // VEXA_PIPELINE_RUN_PIPELINE_H_
