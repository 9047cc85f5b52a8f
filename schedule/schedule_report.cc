#include "schedule/schedule_report.h"

#include <algorithm>
#include <cstdio>

#include "output/output_file.h"

namespace {

std::string printed(const char* format, double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

}  // namespace

std::string schedule_file_text(const Schedule& schedule) {
  std::string text;
  text.reserve(24 * schedule.start.size());
  for (size_t v = 0; v < schedule.start.size(); ++v) {
    append_int(text, schedule.element[v]);
    text += ' ';
    append_int(text, schedule.unit[v]);
    text += ' ';
    append_int(text, schedule.start[v]);
    text += ' ';
    append_int(text, schedule.finish[v]);
    text += '\n';
  }
  return text;
}

std::string schedule_report_text(const Schedule& schedule) {
  std::string text = "Schedule makespan: " + std::to_string(schedule.makespan) + " cycles\n";
  text += "Lower bound, critical path: " + std::to_string(schedule.critical_path_bound) + " cycles\n";
  text += "Lower bound, work over units: " + std::to_string(schedule.work_bound) + " cycles\n";
  int64_t larger = std::max(schedule.critical_path_bound, schedule.work_bound);
  if (larger > 0) {
    text += "Makespan over larger bound: " +
            printed("%.3f", static_cast<double>(schedule.makespan) / static_cast<double>(larger)) + "\n";
  }
  if (schedule.pre_scheduled_makespan >= 0) {
    text += "Pre-scheduling: " + std::to_string(schedule.longest_path_makespan) + " cycles without, " +
            std::to_string(schedule.pre_scheduled_makespan) + " cycles with\n";
  }
  for (size_t e = 0; e < schedule.utilisation.size(); ++e) {
    text += "Utilisation of element " + std::to_string(e) + ": " +
            printed("%.1f", 100.0 * schedule.utilisation[e]) + "%\n";
  }
  return text;
}
