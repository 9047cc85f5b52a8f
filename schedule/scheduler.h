// Resource-constrained list scheduling of the cleaned data-flow graph on processing elements.
//
// Every vertex but the root is an operation: it runs on its element (given by the partition), on one
// unit of its kind (and block size) there, for the kind's latency. An operation starts once every
// operand has arrived: at the producer's finish cycle on the same element, or that plus the transfer
// latency when the producer sits on another element. Channels carry any number of values at once.
// A pipelined unit starts at most one operation per cycle; a blocking unit one per latency.
//
// The list scheduler walks the cycles from 0 and, on every element and kind, gives the free units to
// the ready operations of highest priority: the longest latency-weighted path (transfers included)
// from the operation to the end of the graph. Among equals, an operation one of whose consumers
// already has another operand goes first, so that consumers get their operands together.
// Pre-scheduling (-pre) also schedules the reversed graph under the same resources, twice: ordered by
// its own longest paths, and ordered by the finish cycles of the forward schedule. The cycle at which
// an operation finishes in a reversed schedule is the work that must still follow it once resources
// are counted; it orders one more forward schedule each time. The shortest forward schedule is kept,
// so -pre never makes a schedule longer. Every pass takes O((V + E) log V) time.
#ifndef VEXA_SCHEDULE_SCHEDULER_H_
#define VEXA_SCHEDULE_SCHEDULER_H_

#include <cstdint>
#include <vector>

#include "partition/partition_graph.h"
#include "schedule/resources.h"

/// How to schedule.
struct ScheduleOptions {
  /// Schedule the reversed graph first and use it for the priorities (-pre).
  bool pre_schedule = false;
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
  /// Longest latency-weighted path, with the transfers that the element assignment makes.
  int64_t critical_path_bound = 0;
  /// Largest, over every element and kind, of its units' busy cycles divided by its unit count,
  /// rounded up (a unit is busy one cycle per operation when pipelined, the latency when blocking).
  int64_t work_bound = 0;
  /// Per element: busy unit-cycles over (its units of the kinds it runs) × makespan.
  std::vector<double> utilisation;
  /// Makespan of the plain longest-path schedule (equal to makespan without pre-scheduling).
  int64_t longest_path_makespan = 0;
  /// Makespan of the shorter schedule with pre-scheduled priorities, or -1 without pre-scheduling.
  int64_t pre_scheduled_makespan = -1;
};

/// Schedules `graph` with vertex v on element `element_of[v]` (all on element 0 when empty), the
/// units of `resources`, and the transfer latency `resources.transfer_latency` times
/// `(*distance)[a][b]` between elements a and b, or times 1 when `distance` is null. Returns false
/// with `error` filled when the element list does not match the graph or holds a number outside 0 to
/// 2^24 - 1, the resources lack a kind the graph needs, a value crosses elements without a transfer
/// line, the distance matrix is too small or the graph has a cycle.
bool schedule_graph(const PartitionGraph& graph, const std::vector<int32_t>& element_of,
                    const std::vector<std::vector<int>>* distance, const Resources& resources,
                    const ScheduleOptions& options, Schedule* out, ResourceError* error);

#endif  // VEXA_SCHEDULE_SCHEDULER_H_
