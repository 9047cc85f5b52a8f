#include "schedule/schedule_report.h"

#include <algorithm>
#include <cstdio>

#include "output/block_writer.h"
#include "schedule/resources.h"

namespace {

std::string printed(const char* format, double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

// About how long a line of NAME.sch is, for splitting the file into blocks.
constexpr uint64_t kScheduleLineBytes = 24;

// The lines of vertices [first, last).
template <typename Sink>
void write_schedule_lines(Sink& sink, const Schedule& s, uint64_t first, uint64_t last) {
  const int64_t period = s.streamed ? s.streaming.period : 0;
  for (uint64_t v = first; v < last; ++v) {
    TextCursor out = sink.cursor();
    out.number(s.element[v]);
    out.field(s.unit[v]);
    if (period > 0 && s.start[v] >= 0) {
      int64_t cycle = s.start[v] % period;
      out.field(cycle);
      out.field(cycle + (s.finish[v] - s.start[v]));
      out.field(s.start[v] / period);
    } else {
      out.field(s.start[v]);
      out.field(s.finish[v]);
      if (period > 0) out.field(-1);
    }
    out.text('\n');
    sink.advance(out);
  }
}

std::string pool_text(int32_t kind, int32_t size, int32_t element) {
  std::string text = resource_kind_word(kind);
  if (size > 0) text += " " + std::to_string(size);
  return text + " on element " + std::to_string(element);
}

double ratio(int64_t value, int64_t bound) { return static_cast<double>(value) / static_cast<double>(bound); }

// The lines every report ends with: utilisation and pressure of every element, the busiest channel.
std::string element_lines(const ScheduleFigures& f) {
  std::string text;
  for (size_t e = 0; e < f.utilisation.size(); ++e) {
    text += "Utilisation of element " + std::to_string(e) + ": " + printed("%.1f", 100.0 * f.utilisation[e]) + "%\n";
  }
  for (size_t e = 0; e < f.held.size(); ++e) {
    text += "Values held at once on element " + std::to_string(e) + ": at most " + std::to_string(f.held[e]) + "\n";
  }
  if (f.in_flight.values > 0) {
    text += "Values in flight at once on one channel: at most " + std::to_string(f.in_flight.values) + " (element " +
            std::to_string(f.in_flight.from) + " to element " + std::to_string(f.in_flight.to) + ")\n";
  }
  return text;
}

std::string streaming_text(const ScheduleFigures& f) {
  std::string text = "Streaming: a transform every " + std::to_string(f.period) + " cycles, latency " +
                     std::to_string(f.latency) + " cycles\n";
  text += "Lower bound, initiation interval: " + std::to_string(f.period_bound) + " cycles (" + f.period_limit.text + ")\n";
  text += "Interval over bound: " + printed("%.3f", f.period_over_bound) + "\n";
  return text + element_lines(f);
}

}  // namespace

void write_schedule_file(OutputFile& file, const Schedule& schedule) {
  if (schedule.streamed) file.append("period " + std::to_string(schedule.streaming.period) + "\n");
  write_records(file, schedule.start.size(), kScheduleLineBytes, [&](auto& sink, uint64_t first, uint64_t last) {
    write_schedule_lines(sink, schedule, first, last);
  });
}

std::string schedule_file_text(const Schedule& schedule) {
  TextBlock block;
  if (schedule.streamed) {
    TextCursor out = block.cursor();
    out.text("period");
    out.field(schedule.streaming.period);
    out.text('\n');
    block.advance(out);
  }
  write_schedule_lines(block, schedule, 0, schedule.start.size());
  return std::string(block.text());
}

ScheduleFigures schedule_figures(const Schedule& schedule) {
  ScheduleFigures f;
  f.utilisation = schedule.utilisation;
  if (schedule.streamed) {
    const StreamingSchedule& s = schedule.streaming;
    f.streamed = true;
    f.period = s.period;
    f.period_bound = s.period_bound;
    f.period_limit.kind = s.bound_kind;
    f.period_limit.size = s.bound_size;
    f.period_limit.element = s.bound_element;
    if (s.bound_kind > 0) {
      f.period_limit.kind_word = resource_kind_word(s.bound_kind);
      f.period_limit.text = pool_text(s.bound_kind, s.bound_size, s.bound_element);
    } else if (s.bound_kind == 0) {
      f.period_limit.text = "the input stream";
    } else {
      f.period_limit.text =
          "channel from element " + std::to_string(s.bound_element) + " to element " + std::to_string(s.bound_size);
    }
    f.period_over_bound = ratio(s.period, s.period_bound);
    f.latency = s.latency;
    f.makespan = schedule.makespan;
    f.held = s.held;
    f.in_flight = s.in_flight;
    return f;
  }
  f.makespan = schedule.makespan;
  f.critical_path_bound = schedule.critical_path_bound;
  f.pool_bound = schedule.pool_bound;
  f.pool.kind = schedule.pool_bound_kind;
  f.pool.size = schedule.pool_bound_size;
  f.pool.element = schedule.pool_bound_element;
  f.pool.kind_word = resource_kind_word(schedule.pool_bound_kind);
  f.pool.text = pool_text(schedule.pool_bound_kind, schedule.pool_bound_size, schedule.pool_bound_element);
  const int64_t larger = std::max(schedule.critical_path_bound, schedule.pool_bound);
  f.has_bound_ratio = larger > 0;
  if (f.has_bound_ratio) f.makespan_over_bound = ratio(schedule.makespan, larger);
  if (schedule.pre_scheduled_makespan >= 0) {
    f.without_pre_scheduling = schedule.longest_path_makespan;
    f.with_pre_scheduling = schedule.pre_scheduled_makespan;
  }
  f.held = schedule.held;
  f.in_flight = schedule.in_flight;
  return f;
}

std::string schedule_figures_text(const ScheduleFigures& f) {
  if (f.streamed) return streaming_text(f);
  std::string text = "Schedule makespan: " + std::to_string(f.makespan) + " cycles\n";
  text += "Lower bound, critical path: " + std::to_string(f.critical_path_bound) + " cycles\n";
  text += "Lower bound, busiest pool: " + std::to_string(f.pool_bound) + " cycles (" + f.pool.text + ")\n";
  if (f.has_bound_ratio) text += "Makespan over larger bound: " + printed("%.3f", f.makespan_over_bound) + "\n";
  if (f.with_pre_scheduling >= 0) {
    text += "Pre-scheduling: " + std::to_string(f.without_pre_scheduling) + " cycles without, " +
            std::to_string(f.with_pre_scheduling) + " cycles with\n";
  }
  return text + element_lines(f);
}
