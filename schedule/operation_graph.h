// What the scheduler schedules: the operations of a graph placed on processing elements, the pools
// of units they share, the edges between them and the cycles a value takes across elements.
//
// Every vertex but the root is an operation. Its pool is the units of its kind (and block size) on its
// element. A value from one element to another takes the transfer latency times the channel distance
// (times 1 without a topology). Arrays are per vertex and the parents of every operation are kept once
// in CSR form (the children are the graph's own lists), so that a pass over the graph touches little
// memory besides its own state.
#ifndef VEXA_SCHEDULE_OPERATION_GRAPH_H_
#define VEXA_SCHEDULE_OPERATION_GRAPH_H_

#include <cstdint>
#include <string>
#include <vector>

#include "partition/partition_graph.h"
#include "schedule/resources.h"

/// The units of one kind (and block size) on one element, and the operations that share them.
struct Pool {
  int32_t element = 0;
  int32_t kind = 0;
  /// Block size of DFT, DHT and DCT; 0 for the other kinds.
  int32_t size = 0;
  /// Units as the resource file gives them.
  int32_t unit_count = 0;
  /// Units the scheduler hands out: never more than the pool has operations.
  int32_t units = 0;
  int64_t latency = 1;
  /// Cycles an operation takes its unit: 1 when pipelined, the latency when blocking.
  int64_t occupancy = 1;
  bool pipelined = true;
  int32_t operations = 0;
};

/// The operations of one graph on one placement under one resource file.
struct SchedulingProblem {
  const PartitionGraph* graph = nullptr;
  int32_t vertex_count = 0;
  /// One more than the largest element of an operation (at least 1).
  int32_t element_count = 1;
  int64_t operation_count = 0;
  /// Pool of every vertex; -1 for the root.
  std::vector<int32_t> pool_of;
  std::vector<Pool> pools;
  /// Parents of each operation (operations only, repeated edges repeated):
  /// parent[parent_begin[v] .. parent_begin[v + 1]).
  std::vector<int64_t> parent_begin;
  std::vector<int32_t> parent;

  /// Cycles of a transfer per unit of channel distance; distances between elements, or null when
  /// every transfer costs the same.
  int64_t transfer = 0;
  const std::vector<std::vector<int>>* distance = nullptr;
  /// Values that may start across one channel per cycle; 0 for no limit.
  int32_t channel_capacity = 0;
  /// Cycle at which each input's value arrives, when the resource file gives an input rate; empty
  /// otherwise (every input is there from cycle 0).
  std::vector<int64_t> release;

  int32_t element_of(int32_t v) const { return pools[static_cast<size_t>(pool_of[static_cast<size_t>(v)])].element; }
  const Pool& pool(int32_t v) const { return pools[static_cast<size_t>(pool_of[static_cast<size_t>(v)])]; }
  bool is_operation(int32_t v) const { return pool_of[static_cast<size_t>(v)] >= 0; }

  /// Cycles a value takes from element `from` to element `to`.
  int64_t delay(int32_t from, int32_t to) const {
    if (from == to) return 0;
    int64_t cost = distance == nullptr ? 1 : (*distance)[static_cast<size_t>(from)][static_cast<size_t>(to)];
    return transfer * cost;  // both at most 2^31, so the product fits
  }
};

/// Fills `out` for `graph` with vertex v on element `element_of[v]` (all on element 0 when empty), the
/// units of `resources` and the channel distances `distance` (null: every transfer costs the
/// transfer latency once), and `order` with the operations in an order where every edge runs forward.
/// Returns false with `error` filled when the element list does not match the graph or holds a number
/// outside 0 to 2^24 - 1, the resources lack a kind the graph needs, a value crosses elements without a
/// transfer line, the distance matrix is too small or negative, or the graph has a cycle.
bool build_scheduling_problem(const PartitionGraph& graph, const std::vector<int32_t>& element_of,
                              const std::vector<std::vector<int>>* distance, const Resources& resources,
                              SchedulingProblem* out, std::vector<int32_t>* order, ResourceError* error);

/// Fills `error` with "ERROR: `message`. Aborting." and `detail`; returns false.
bool schedule_failure(ResourceError* error, const std::string& message, const std::string& detail);

#endif  // VEXA_SCHEDULE_OPERATION_GRAPH_H_
