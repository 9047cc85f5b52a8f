/*
 * Takes a formula through evaluation into a part arena, a size check and the lowering to a graph,
 * passing on the first failure. An untraced run lowers once, forwarding values past routing-only
 * devices. A traced run lowers twice: first with a vertex for every device, which serves the trace
 * lines, then in the forwarding mode for the graph it returns.
 */
#include "graph/formula_graph.h"

#include <cstdio>

#include "components/component_trace.h"
#include "components/evaluate.h"
#include "components/part_arena.h"
#include "graph/forward_lowering.h"
#include "graph/lowering_trace.h"
#include "util/console.h"
#include "util/progress.h"
#include "util/trace.h"

namespace {

// A traced run: the lines of the tree's levels, of its lowering with a node for every device, and of
// the clean-up; then the cleaned graph, each vertex named as its node was.
Result<DataFlowGraph> traced_graph(const PartArena& parts, int32_t top) {
  // Needs a non-null trace; formula_to_graph checks this before calling.
  const ComponentTrace& trace = *parts.trace();
  trace_banner("Finished comp evaluation");
  pause_for_input();
  trace_banner("Now converting to nodes");
  set_run_phase("assigning stages and levels");
  trace.level_lines(parts.instance(top), 0);
  set_run_phase("building the graph");
  Result<DataFlowGraph> every_device = lower_to_graph(parts, top, Lowering::kEveryDevice);
  if (!every_device) return every_device;
  std::vector<uint64_t> kept_ids = name_vertices(*every_device);
  trace_lowering_walk(parts, top);

  trace_banner("Finished conversion to nodes");
  pause_for_input();
  std::string info = bound_nodes_info(parts, top, *every_device);
  std::printf("THE FINAL CCOMP IS: %s\n", info.c_str());
  pause_for_input();
  pause_for_input();
  std::printf("The total number of ccomps created: %d\n", trace.created);
  trace_banner("Connecting I/O");
  const Part& t = parts.part(top);
  trace_terminals(*every_device, t.in_count, t.out_count);
  std::printf("Total of accumulated ccomps to delete: %d\n", trace.kept);
  pause_for_input();
  trace_banner("Assigning Depth");
  trace_banner("Deleting REs");
  trace_banner("Setting visible");
  set_run_phase("cleaning up the graph");
  trace_banner("Hiding Weightless");
  trace_cleanup(*every_device, output_stage_of(parts, top));

  // Both lowerings number vertices depth first, so leaving out the routing-only devices keeps the
  // order of the rest and kept_ids lines up with this graph.
  Result<DataFlowGraph> graph = lower_to_graph(parts, top);
  if (graph) graph->trace_id = std::move(kept_ids);
  return graph;
}

}  // namespace

Result<DataFlowGraph> formula_to_graph(const std::string& formula, PhaseTimes* times) {
  PartArena parts;
  set_run_phase("reading the formula");
  PhaseTimer evaluation(times, "evaluation");
  Result<int32_t> top = evaluate_formula(parts, formula);
  if (!top) return top.failure();
  // Must come before lowering, which sizes its vertex arrays at the start and uses 32-bit vertex
  // numbers.
  if (Status fits = check_lowering_fits(estimate_lowering(parts, *top)); !fits) return fits.failure();
  // Ended here so that the time of the two phases does not overlap.
  evaluation.end();
  PhaseTimer lowering(times, "lowering");
  if (parts.trace() != nullptr) return traced_graph(parts, *top);
  set_run_phase("building the graph");
  progress_begin("lowering");
  Result<DataFlowGraph> graph = lower_to_graph(parts, *top);
  progress_end();
  return graph;
}
