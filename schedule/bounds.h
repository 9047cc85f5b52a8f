// Lower bounds on the makespan of any schedule of a scheduling problem.
//
// Head of an operation: a cycle before which it cannot start. It is its input's arrival, or, for
// each pool among its parents, the k parents of largest head: on m units that take each for `occ`
// cycles, the last of them starts no sooner than the k-th largest head + (ceil(k / m) - 1) * occ, and
// its value needs the pool's latency and the transfer after that.
// Tail of an operation: cycles from its start to the end that any schedule needs: its latency, then
// for each pool among its children the k of largest tail, the last of which starts no sooner than
// (ceil(k / m) - 1) * occ after the first could, plus the k-th largest tail.
// Pool bound: for every pool and every pair of thresholds (a, b), the N operations of head at least a
// and tail at least b start at a or later on m units, so the last starts at a + ceil(N * occ / m) - occ
// or later and needs b more: makespan >= a + ceil(N * occ / m) - occ + b. The largest over all pools
// and thresholds is the pool bound; with a = its first operation's earliest start and b = the shortest
// tail it is the pool's work over its units between the two.
// Critical path: the longest chain of latencies and transfers (from an input's arrival).
#ifndef VEXA_SCHEDULE_BOUNDS_H_
#define VEXA_SCHEDULE_BOUNDS_H_

#include <cstdint>
#include <vector>

#include "schedule/operation_graph.h"

/// Heads and tails of every vertex (0 for the root); `order` runs every edge forward.
void compute_heads(const SchedulingProblem& problem, const std::vector<int32_t>& order, std::vector<int64_t>* head);
/// Fills the tails and returns the critical path: the longest chain of latencies and transfers,
/// from an input's arrival.
int64_t compute_tails(const SchedulingProblem& problem, const std::vector<int32_t>& order, std::vector<int64_t>* tail);

/// The largest pool bound and the pool that gives it (-1 for a problem without operations).
struct PoolBound {
  int64_t cycles = 0;
  int32_t pool = -1;
};

PoolBound pool_bound(const SchedulingProblem& problem, const std::vector<int64_t>& head,
                     const std::vector<int64_t>& tail);

/// The operations of every pool: those of pool p are members[begin[p] .. begin[p + 1]).
struct PoolMembers {
  std::vector<int64_t> begin;
  std::vector<int32_t> members;
};

PoolMembers pool_members(const SchedulingProblem& problem);

#endif  // VEXA_SCHEDULE_BOUNDS_H_
