// The scheduler's place in a run: the pipeline's cleaned graph in, NAME.sch and the report out.
#ifndef VEXA_SCHEDULE_RUN_SCHEDULE_H_
#define VEXA_SCHEDULE_RUN_SCHEDULE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "partition/partition_graph.h"
#include "schedule/scheduler.h"

/// A run's schedule, carried from the cleaned graph to the writing of the files.
struct ScheduledRun {
  /// Whether a resource file was given (nothing is scheduled or written otherwise).
  bool requested = false;
  Schedule schedule;
};

/// Without `resource_file`, nothing. Otherwise reads it and schedules `graph` with each operation on its
/// `element` (all on element 0 when empty) and transfers priced by `distance` (channel costs between
/// elements; one figure for every transfer when null), as `options` say (-pre, -stream). Any problem
/// ends the run with one line on standard output and a detail on standard error; called before the
/// first output file is written, so that such a run leaves no file behind.
ScheduledRun schedule_cleaned_graph(const std::string& resource_file, const ScheduleOptions& options,
                                    const PartitionGraph& graph,
                                    const std::vector<int32_t>& element = {},
                                    const std::vector<std::vector<int>>* distance = nullptr);

/// Writes the report and `name`.sch for a scheduled run; nothing for a run without a resource file.
void write_schedule(const ScheduledRun& run, const std::string& name);

#endif  // VEXA_SCHEDULE_RUN_SCHEDULE_H_
