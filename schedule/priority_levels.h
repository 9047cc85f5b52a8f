// The priority levels of a pass: every operation's priority turned into a small whole number within
// its pool (higher first), as the pass's lists want them. Equal priorities share a level; a pool with
// more than kMaxPriorityLevels distinct priorities has neighbouring ones merged, evenly by rank.
#ifndef VEXA_SCHEDULE_PRIORITY_LEVELS_H_
#define VEXA_SCHEDULE_PRIORITY_LEVELS_H_

#include <cstdint>
#include <vector>

#include "schedule/list_pass.h"
#include "schedule/operation_graph.h"

/// Levels from a figure per vertex: a larger figure, a higher level. Fills the level of every vertex
/// (0 for the root) and the number of levels of every pool.
void levels_from_figures(const SchedulingProblem& problem, const std::vector<int64_t>& figure,
                         std::vector<uint16_t>* level, std::vector<int32_t>* level_count);

/// Sets the level in every vertex's state from `level`.
void set_levels(const std::vector<uint16_t>& level, std::vector<OperationState>* state);

/// Levels from a pass that recorded its order: an operation that started later there gets a higher
/// level. The states hold that pass's start cycles and get the new levels.
void levels_from_pass_order(const SchedulingProblem& problem, const std::vector<int32_t>& order,
                            std::vector<OperationState>* state, std::vector<int32_t>* level_count);

#endif  // VEXA_SCHEDULE_PRIORITY_LEVELS_H_
