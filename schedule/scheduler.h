// Resource-constrained scheduling of the cleaned data-flow graph on processing elements.
//
// Every vertex but the root is an operation: it runs on its element (given by the partition), on one
// unit of its kind (and block size) there, for the kind's latency. An operation starts once every
// operand has arrived: at the producer's finish cycle on the same element, or that plus the transfer
// latency (times the channel distance) when the producer sits on another element. A pipelined unit
// starts at most one operation per cycle; a blocking unit one per latency. With an input rate, input
// i (in vertex order) cannot start before its value arrives; with a channel capacity, at most that
// many values start across one channel per cycle.
//
// Priorities come from the graph's structure under the resources, not from the vertex numbers. A list
// pass over the graph turned round, ordered by the heads of the bounds (how late an operation can be
// reached from the inputs, contention for units included), gives every operation the work that must
// still follow it once the units are counted: a pool that is the bottleneck, such as a single output
// unit, is scheduled first there, so that the forward pass, ordered by those figures, feeds it as
// early as its inputs allow. Pre-scheduling (-pre) adds passes: the plain longest-path order, and one
// more round of backward and forward passes ordered by the forward schedule's finish cycles; the
// shortest schedule is kept, so it is never longer. Every pass takes time linear in the graph.
//
// Streaming (-stream) overlaps transforms that follow each other: see modulo_schedule.h.
//
// Cycle figures are exact: a schedule whose cycles exceed kLargestCycle is refused.
#ifndef VEXA_SCHEDULE_SCHEDULER_H_
#define VEXA_SCHEDULE_SCHEDULER_H_

#include <cstdint>
#include <vector>

#include "partition/partition_graph.h"
#include "schedule/list_pass.h"
#include "schedule/resources.h"

/// How to schedule.
struct ScheduleOptions {
  /// Run the extra passes of pre-scheduling and keep the shortest (-pre).
  bool pre_schedule = false;
  /// Overlap successive transforms in a modulo schedule (-stream).
  bool streaming = false;
};

/// The steady state of transforms streaming through the graph, one every `period` cycles.
struct StreamingSchedule {
  /// Initiation interval: cycles between two transforms' first inputs.
  int64_t period = 0;
  /// Its lower bound, and what sets it: the busiest pool (kind, block size, element) or the input
  /// stream (kind 0) or a channel (kind -1, from `element` to `size`).
  int64_t period_bound = 0;
  int32_t bound_kind = 0, bound_size = 0, bound_element = 0;
  /// Cycles from a transform's first input arriving to its last result.
  int64_t latency = 0;
  /// Per element: the most values held at once in the steady state.
  std::vector<int64_t> held;
  ChannelPeak in_flight;
};

/// A schedule of every vertex of a graph, with its bounds. The root (and any vertex that is not an
/// operation) has element, unit, start and finish -1.
struct Schedule {
  /// Number of elements: one more than the largest element of a vertex (at least 1).
  int32_t element_count = 1;
  /// Element, unit (numbered from 0 among that element's units of the vertex's kind and size),
  /// start cycle and finish cycle (start plus latency: the cycle its result is ready) per vertex.
  std::vector<int32_t> element;
  std::vector<int32_t> unit;
  std::vector<int64_t> start;
  std::vector<int64_t> finish;
  /// The cycle at which the last result is ready.
  int64_t makespan = 0;
  /// Longest chain of latencies and transfers (from an input's arrival).
  int64_t critical_path_bound = 0;
  /// The largest pool bound (see bounds.h) and its pool: kind, block size (0 but for blocks), element.
  int64_t pool_bound = 0;
  int32_t pool_bound_kind = 0, pool_bound_size = 0, pool_bound_element = 0;
  /// Per element: busy unit-cycles over (its units of the kinds it runs) × makespan.
  std::vector<double> utilisation;
  /// Makespan without the passes of pre-scheduling (equal to makespan without pre-scheduling).
  int64_t longest_path_makespan = 0;
  /// Makespan with pre-scheduling, or -1 without it.
  int64_t pre_scheduled_makespan = -1;
  /// Per element: the most values held at once (operands waiting for their operation, values
  /// waiting for a channel, and with an input rate inputs waiting for an input unit).
  std::vector<int64_t> held;
  /// The most values in flight at once on one channel (from one element to another).
  ChannelPeak in_flight;
  /// Whether `streaming` holds the steady state of -stream; the cycles above are then transform 0's
  /// in the stream, and the makespan its latency.
  bool streamed = false;
  StreamingSchedule streaming;
};

/// Schedules `graph` with vertex v on element `element_of[v]` (all on element 0 when empty), the
/// units of `resources`, and the transfer latency `resources.transfer_latency` times
/// `(*distance)[a][b]` between elements a and b, or times 1 when `distance` is null. Returns false
/// with `error` filled when the element list does not match the graph or holds a number outside 0 to
/// 2^24 - 1, the resources lack a kind the graph needs, a value crosses elements without a transfer
/// line, the distance matrix is too small, the graph has a cycle or the cycles exceed kLargestCycle.
/// A function of its arguments alone: calls may run at once on several threads.
bool schedule_graph(const PartitionGraph& graph, const std::vector<int32_t>& element_of,
                    const std::vector<std::vector<int>>* distance, const Resources& resources,
                    const ScheduleOptions& options, Schedule* out, ResourceError* error);

/// What a search over placements needs of a schedule: its makespan and the most values held at once
/// per element.
struct ScheduleSummary {
  int64_t makespan = 0;
  std::vector<int64_t> held;
};

/// The makespan and pressure of the schedule schedule_graph makes without pre-scheduling, without
/// its bounds and per-vertex arrays; false with `error` filled as there.
bool summarize_schedule(const PartitionGraph& graph, const std::vector<int32_t>& element_of,
                        const std::vector<std::vector<int>>* distance, const Resources& resources,
                        ScheduleSummary* out, ResourceError* error);

#endif  // VEXA_SCHEDULE_SCHEDULER_H_
