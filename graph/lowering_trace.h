// The trace lines of lowering a traced run's component tree and cleaning up its graph. The graph is
// lowered once more with a vertex for every device (Lowering::kEveryDevice): the lines name those
// vertices as the nodes of the lowering and tell how the clean-up bypasses the routing-only ones, in
// the order it does so.
#ifndef VEXA_GRAPH_LOWERING_TRACE_H_
#define VEXA_GRAPH_LOWERING_TRACE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "components/part_arena.h"
#include "graph/data_flow_graph.h"

/// The lines of lowering `top`: one for every component entered, depth first, and the lines of
/// finishing every composite one.
void trace_lowering_walk(const PartArena& parts, int32_t top);

/// Writes the begin line and returns the table of `top` with the node bound to each port, from the
/// graph `every_device` of every device.
std::string bound_nodes_info(const PartArena& parts, int32_t top, const DataFlowGraph& every_device);

/// The lines of adding the `inputs` input and `outputs` output terminals of the graph `every_device`.
void trace_terminals(const DataFlowGraph& every_device, int32_t inputs, int32_t outputs);

/// The lines of the clean-up of the graph `every_device`, whose output terminals stand at
/// `output_stage`: every node considered and each routing-only one bypassed, then the stages renumbered.
void trace_cleanup(const DataFlowGraph& every_device, int64_t output_stage);

/// Gives every vertex of `every_device` its trace identity, and returns those of the vertices that
/// stay after the clean-up, in the order of the cleaned graph.
std::vector<uint64_t> name_vertices(DataFlowGraph& every_device);

#endif  // VEXA_GRAPH_LOWERING_TRACE_H_
