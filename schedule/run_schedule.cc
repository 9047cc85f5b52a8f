/*
 * Reads a resource file, schedules the graph with it, and later prints the report and writes the
 * schedule file. The two steps share a ScheduledRun, whose `requested` flag is set only once
 * reading and scheduling have both succeeded; while it is false, writing does nothing.
 */
#include "schedule/run_schedule.h"

#include <cstdio>

#include "util/console.h"
#include "output/output_file.h"
#include "schedule/resources.h"
#include "schedule/schedule_report.h"

ScheduledRun schedule_cleaned_graph(const std::string& resource_file, const ScheduleOptions& options,
                                    const PartitionGraph& graph,
                                    const std::vector<int32_t>& element,
                                    const std::vector<std::vector<int>>* distance) {
  ScheduledRun run;
  if (resource_file.empty()) return run;
  Resources resources;
  ResourceError error;
  if (!read_resource_file(resource_file, &resources, &error)) fatal_with_detail(error.message, error.detail);
  if (!schedule_graph(graph, element, distance, resources, options, &run.schedule, &error)) {
    fatal_with_detail(error.message, error.detail);
  }
  run.requested = true;
  return run;
}

void write_schedule(const ScheduledRun& run, const std::string& name) {
  if (!run.requested) return;
  std::string report = schedule_report_text(run.schedule);
  // Written as plain data, not as a printf format, because the report contains percent signs.
  std::fwrite(report.data(), 1, report.size(), stdout);
  std::string file_name = name + ".sch";
  OutputFile file(file_name);
  write_schedule_file(file, run.schedule);
  file.commit();
  std::printf("Created file: %s\n", file_name.c_str());
}
