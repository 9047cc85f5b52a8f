// What a scheduled run writes: the schedule file NAME.sch and the report on standard output.
#ifndef VEXA_SCHEDULE_SCHEDULE_REPORT_H_
#define VEXA_SCHEDULE_SCHEDULE_REPORT_H_

#include <string>

#include "schedule/scheduler.h"

/// The text of NAME.sch: one line "element unit start finish" per vertex, in vertex order (the order
/// of NAME.gph); the root, which does no work, has the line "-1 -1 -1 -1".
std::string schedule_file_text(const Schedule& schedule);

/// The report: makespan, the two lower bounds, the makespan over the larger bound, the makespans
/// with and without pre-scheduling when it ran, and the utilisation of every element.
std::string schedule_report_text(const Schedule& schedule);

#endif  // VEXA_SCHEDULE_SCHEDULE_REPORT_H_
