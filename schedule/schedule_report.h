// What a scheduled run writes: the schedule file NAME.sch and the report on standard output.
#ifndef VEXA_SCHEDULE_SCHEDULE_REPORT_H_
#define VEXA_SCHEDULE_SCHEDULE_REPORT_H_

#include <string>

#include "output/output_file.h"
#include "schedule/scheduler.h"

/// Writes NAME.sch into `file`: one line "element unit start finish" per vertex, in vertex order (the
/// order of NAME.gph); the root, which does no work, has the line "-1 -1 -1 -1". A streamed schedule
/// begins with the line "period P" and gives each vertex's cycle within the period (start modulo P),
/// finish as start plus latency, and a fifth number, the periods from its transform's first input to
/// its start: transform k runs the vertex at cycle (k + that) * P + start.
void write_schedule_file(OutputFile& file, const Schedule& schedule);

/// The text write_schedule_file writes, for tests.
std::string schedule_file_text(const Schedule& schedule);

/// The report: makespan, the two lower bounds, the makespan over the larger bound, the makespans
/// with and without pre-scheduling when it ran, the utilisation of every element and the pressure;
/// for a streamed schedule its period, bound, latency, utilisation and pressure.
std::string schedule_report_text(const Schedule& schedule);

#endif  // VEXA_SCHEDULE_SCHEDULE_REPORT_H_
