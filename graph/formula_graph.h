// The way from a formula to its cleaned data-flow graph.
#ifndef VEXA_GRAPH_FORMULA_GRAPH_H_
#define VEXA_GRAPH_FORMULA_GRAPH_H_

#include <string>

#include "graph/data_flow_graph.h"
#include "util/failure.h"
#include "util/phase_times.h"

/// The cleaned graph of `formula`: parsed and evaluated into the parts of an arena, then lowered with
/// values forwarded past the routing-only devices. A traced run writes every line of the component
/// tree, of its lowering and of the clean-up (pausing where tracing pauses), and its vertices carry
/// the identities those lines show. Fails for a bad formula or a graph too large to hold. The phases
/// (evaluation, lowering) are added to `times` when given.
Result<DataFlowGraph> formula_to_graph(const std::string& formula, PhaseTimes* times = nullptr);

#endif  // VEXA_GRAPH_FORMULA_GRAPH_H_
