// Streaming: transforms follow each other through the graph, transform k starting k * period cycles
// after transform 0, and every transform runs the same schedule (a modulo schedule).
//
// Transform k's input i (in vertex order) arrives at k * period + its arrival cycle from the input
// rate, and its outputs are due in vertex order, after all outputs of transform k - 1. Every
// operation keeps its unit from one transform to the next, so a unit runs one operation of each
// transform per period: the cycles of one period are slots, taken once per operation (a blocking
// unit's slots are `latency` cycles long and begin at multiples of it within the period).
//
// The period's lower bound is the largest of the busiest pool's work (occupancy times the operations
// per unit, rounded up), the cycles over which one transform's inputs arrive, and, with a channel
// capacity, a channel's values over its capacity. The scheduler places the operations, in the
// order of a list schedule of one transform, each in the first free slot at or after the cycle its
// operands allow; it tries the bound first and larger periods until the outputs fit in order.
#ifndef VEXA_SCHEDULE_MODULO_SCHEDULE_H_
#define VEXA_SCHEDULE_MODULO_SCHEDULE_H_

#include <vector>

#include "schedule/list_pass.h"
#include "schedule/operation_graph.h"
#include "schedule/scheduler.h"

/// Makes the modulo schedule of `problem`. `state` holds a forward list schedule of one transform,
/// whose start cycles order the placement; on return it holds transform 0's start cycles and units.
/// Fills `out`; false with `error` filled when the outputs cannot leave in vertex order or the cycles
/// exceed kLargestCycle.
bool schedule_stream(const SchedulingProblem& problem, std::vector<OperationState>* state, StreamingSchedule* out,
                     ResourceError* error);

#endif  // VEXA_SCHEDULE_MODULO_SCHEDULE_H_
