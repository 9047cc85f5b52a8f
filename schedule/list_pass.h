// One list-scheduling pass over a scheduling problem, forward or over the graph turned round.
//
// The pass visits only the cycles at which something happens. At each, every pool with free units
// and ready operations starts the ready operation of highest priority level; among equals, one whose
// consumer already has another operand started goes first (so that consumers get their operands
// together), then the one that became ready first. Levels are small whole numbers per pool, so the
// ready operations sit in one first-in first-out list per level and the highest non-empty level is
// found in a bit set: a pass takes time linear in the graph, without a heap over the ready operations.
// (A pass may instead take the equal operation that became ready last: a variant that pre-scheduling
// tries.)
//
// A forward pass also honours the inputs' arrival cycles and the channel capacity, and measures the
// pressure of its schedule: the most values held at once on each element (operands that have arrived
// and wait for their operation to start, and values waiting for a channel; with an input rate, inputs
// waiting for an input unit) and the most values in flight at once on each channel (from one element
// to another).
#ifndef VEXA_SCHEDULE_LIST_PASS_H_
#define VEXA_SCHEDULE_LIST_PASS_H_

#include <cstdint>
#include <vector>

#include "schedule/operation_graph.h"

/// Which way a pass runs: over the graph, or over the graph turned round (children first).
enum class PassDirection { kForward, kBackward };

/// Most priority levels a pool has; finer priorities are merged into this many levels.
constexpr int32_t kMaxPriorityLevels = 65536;

/// The operations without predecessors in `direction`, ordered so that operations that feed the same
/// consumers, and the same consumers' consumers, come together (the preorder of a forest that hangs
/// every operation under its first successor); a pass that takes equal ones in this order completes
/// whole cones of the graph early, whatever the vertex numbers. `order` runs every edge forward.
std::vector<int32_t> first_operations(const SchedulingProblem& problem, const std::vector<int32_t>& order,
                                      PassDirection direction);

/// The state of one vertex during a pass, and its place in the schedule after it.
struct OperationState {
  /// Until the operation starts, the earliest cycle its operands allow so far; then its start cycle.
  int64_t start = 0;
  /// Its pool, -1 for the root.
  int32_t pool = -1;
  /// Until it starts, the operands still to come (0 or more); then ~unit (below 0).
  int32_t count = 0;
  /// Next operation in its level's list and in its level's list of promoted operations.
  int32_t next = -1;
  int32_t next_promoted = -1;
  /// Its predecessors in the pass's direction XORed: with two operands, the other one's number is
  /// this XOR the one's, without a look at the lists.
  int32_t partners = 0;
  /// Its priority level within its pool (higher first); set before the pass.
  uint16_t level = 0;
  uint8_t flags = 0;
  /// Operands it takes in the pass's direction (edges from operations); kManyOperands when more.
  uint8_t operands = 0;
  static constexpr uint8_t kManyOperands = 255;

  bool started() const { return count < 0; }
  int32_t unit() const { return ~count; }
};

/// How one pass orders and what it records.
struct PassSetup {
  PassDirection direction = PassDirection::kForward;
  /// Levels of every pool (each operation's own level is in its state).
  const std::vector<int32_t>* level_count = nullptr;
  /// first_operations of the pass's direction.
  const std::vector<int32_t>* first = nullptr;
  /// Measure the values held and in flight (forward passes only).
  bool measure_pressure = false;
  /// Keep every pool's operations in the order they started.
  bool record_order = false;
  /// Among equal operations, take the one that became ready last (not first).
  bool latest_first = false;
};

/// The most values in flight at once on one channel, and which channel.
struct ChannelPeak {
  int64_t values = 0;
  int32_t from = -1;
  int32_t to = -1;
};

/// What a pass found besides the start cycles and units in the states.
struct PassResult {
  int64_t makespan = 0;
  /// Per element: the most values held at once (measured passes only).
  std::vector<int64_t> held;
  ChannelPeak in_flight;
  /// Per pool, its operations in the order they started, laid out as pool_members (recorded passes only).
  std::vector<int32_t> order;
};

/// Runs one pass. `state` holds every vertex's level; on return it holds every operation's start
/// cycle and unit, in the direction of the pass (a backward pass's cycles run from the end).
PassResult run_list_pass(const SchedulingProblem& problem, const PassSetup& setup, std::vector<OperationState>* state);

#endif  // VEXA_SCHEDULE_LIST_PASS_H_
