// How fast each processing element of a resource file runs each kind of work of a graph, for the
// partitioning engines, which give a faster element a larger share of the load.
#ifndef VEXA_SCHEDULE_ELEMENT_CAPACITY_H_
#define VEXA_SCHEDULE_ELEMENT_CAPACITY_H_

#include <cstdint>

#include "partition/load_limits.h"
#include "partition/partition_graph.h"
#include "schedule/resources.h"

/// For every kind (and block size) of the vertices of `graph` with a weight above 0 (the root left out),
/// the capacity of elements 0 .. element_count - 1: their units of that kind over the cycles one
/// operation keeps a unit busy (one on a pipelined unit, the latency on a blocking one); 0 for an
/// element without such units.
ElementCapacities element_capacities(const Resources& resources, const PartitionGraph& graph, int32_t element_count);

#endif  // VEXA_SCHEDULE_ELEMENT_CAPACITY_H_
