// Lowering of the shared part tree straight into the cleaned data-flow graph.
//
// A vertex is made only for a device that carries weight: a value that passes identity, permutation
// and trivial twiddle elements is forwarded from the vertex that makes it to the vertex that takes it.
// The result is the graph that lowering every device and then bypassing the routing-only ones one by
// one, in depth-first order, gives: the same vertex order and the same order of every child and parent
// list.
#ifndef VEXA_GRAPH_FORWARD_LOWERING_H_
#define VEXA_GRAPH_FORWARD_LOWERING_H_

#include <cstdint>

#include "graph/data_flow_graph.h"
#include "util/failure.h"

class PartArena;

/// What lowering the part `top` will take: graph size and a memory estimate in bytes.
struct LoweringEstimate {
  uint64_t vertices = 0;
  uint64_t edges = 0;
  uint64_t leaf_devices = 0;
  uint64_t bytes = 0;
};

/// Counts what lowering `top` makes, from the part statistics alone.
LoweringEstimate estimate_lowering(const PartArena& parts, int32_t top);

/// Fails with a clear message when the graph of `top` cannot be held: too many devices or vertices for
/// 32-bit numbers, or more memory than the machine has available.
Status check_lowering_fits(const LoweringEstimate& estimate);

/// Which graph lowering makes.
enum class Lowering {
  /// The cleaned graph: values forwarded past the routing-only devices, stages renumbered.
  kCleaned,
  /// The graph before the clean-up, for the traces that tell the clean-up: a vertex for every device,
  /// every edge in the order its ports are joined, stages as they were entered.
  kEveryDevice,
};

/// The graph of `top`: a vertex for each device that carries weight (every device with
/// kEveryDevice) in depth-first device order, then the input terminals, the output terminals and the
/// root; stages renumbered densely from 0 (the root's stays 0). Fails when the edges outgrow 32-bit
/// numbers.
Result<DataFlowGraph> lower_to_graph(const PartArena& parts, int32_t top, Lowering mode = Lowering::kCleaned);

/// The stage the output terminals of `top` take before the stages are renumbered: the one after the
/// last stage of its parts, entered at 1.
int64_t output_stage_of(const PartArena& parts, int32_t top);

#endif  // VEXA_GRAPH_FORWARD_LOWERING_H_
