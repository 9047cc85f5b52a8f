// Lowering of the shared part tree straight into the cleaned data-flow graph.
//
// A node is made only for a device that carries weight: a value that passes identity, permutation
// and trivial twiddle elements is forwarded from the node that makes it to the node that takes it.
// The result is the graph that lowering every device and then bypassing the weightless ones gives,
// with the same vertex order and the same order of every child and parent list.
#ifndef VEXA_GRAPH_FORWARD_LOWERING_H_
#define VEXA_GRAPH_FORWARD_LOWERING_H_

#include <cstdint>
#include <string>

class PartArena;
struct Node;

/// What lowering the part `top` will take: graph size and a memory estimate in bytes.
struct LoweringEstimate {
  uint64_t vertices = 0;
  uint64_t edges = 0;
  uint64_t leaf_devices = 0;
  uint64_t bytes = 0;
};

/// Counts what lowering `top` makes, from the part statistics alone.
LoweringEstimate estimate_lowering(const PartArena& parts, int32_t top);

/// Ends the run with a clear message when the graph of `top` cannot be held: too many devices or
/// vertices for 32-bit numbers, or more memory than the machine has available.
void check_lowering_fits(const LoweringEstimate& estimate);

/// Lowers `top` into g_all_nodes (weighted devices in depth-first device order, then the input and
/// output terminals), every node visible, and returns the root. Sets max_assigned_stage.
Node* lower_forwarding(const PartArena& parts, int32_t top);

#endif  // VEXA_GRAPH_FORWARD_LOWERING_H_
