/*
 * Turns a finished Schedule into the text of the schedule file and into the report for standard
 * output, without changing it. The vertex lines come from one template, used both for the blocks
 * of the real file and for the in-memory copy, so the two cannot drift apart. The `streamed` flag
 * picks the form in each case: a leading period line and a fifth field in the file, and a separate
 * set of opening lines in the report.
 */
#include "schedule/schedule_report.h"

#include <algorithm>
#include <cstdio>

#include "output/block_writer.h"
#include "schedule/resources.h"

namespace {

// `format` must hold exactly one conversion for a double; text beyond 63 characters is cut off.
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
  // A period of 0 stands for a schedule that is not streamed and selects the four-field lines
  // below.
  const int64_t period = s.streamed ? s.streaming.period : 0;
  for (uint64_t v = first; v < last; ++v) {
    TextCursor out = sink.cursor();
    out.number(s.element[v]);
    out.field(s.unit[v]);
    // A vertex without work has start -1 and must skip this branch: -1 / period is 0 in C++, which
    // would look like a real period number.
    if (period > 0 && s.start[v] >= 0) {
      int64_t cycle = s.start[v] % period;
      out.field(cycle);
      // The finish is not wrapped, so it can reach past the period. With period 10, start 28 and
      // finish 33, the fields are 8, 13 and 2.
      out.field(cycle + (s.finish[v] - s.start[v]));
      out.field(s.start[v] / period);
    } else {
      out.field(s.start[v]);
      out.field(s.finish[v]);
      // Keeps five fields on each line of a streamed file, also for a vertex that does no work.
      if (period > 0) out.field(-1);
    }
    out.text('\n');
    sink.advance(out);
  }
}

// Gives "DFT 4 on element 2" for a sized kind and "T on element 0" for one whose size is 0.
std::string pool_text(int32_t kind, int32_t size, int32_t element) {
  std::string text = resource_kind_word(kind);
  if (size > 0) text += " " + std::to_string(size);
  return text + " on element " + std::to_string(element);
}

// Both values become doubles before the division, so 7 over 6 prints as 1.167 and not as 1.000.
std::string ratio(int64_t value, int64_t bound) {
  return printed("%.3f", static_cast<double>(value) / static_cast<double>(bound));
}

// The lines every report ends with: utilisation and pressure of every element, the busiest channel.
std::string element_lines(const std::vector<double>& utilisation, const std::vector<int64_t>& held,
                          const ChannelPeak& in_flight) {
  std::string text;
  for (size_t e = 0; e < utilisation.size(); ++e) {
    text += "Utilisation of element " + std::to_string(e) + ": " + printed("%.1f", 100.0 * utilisation[e]) + "%\n";
  }
  for (size_t e = 0; e < held.size(); ++e) {
    text += "Values held at once on element " + std::to_string(e) + ": at most " + std::to_string(held[e]) + "\n";
  }
  if (in_flight.values > 0) {
    text += "Values in flight at once on one channel: at most " + std::to_string(in_flight.values) + " (element " +
            std::to_string(in_flight.from) + " to element " + std::to_string(in_flight.to) + ")\n";
  }
  return text;
}

std::string streaming_report(const Schedule& schedule) {
  const StreamingSchedule& s = schedule.streaming;
  std::string what;
  // The sign of `bound_kind` tells what limits the period: positive is the kind of a pool, 0 the
  // input stream, negative a channel. For a channel, `bound_size` is no size but the number of the
  // receiving element.
  if (s.bound_kind > 0) {
    what = pool_text(s.bound_kind, s.bound_size, s.bound_element);
  } else if (s.bound_kind == 0) {
    what = "the input stream";
  } else {
    what = "channel from element " + std::to_string(s.bound_element) + " to element " + std::to_string(s.bound_size);
  }
  std::string text = "Streaming: a transform every " + std::to_string(s.period) + " cycles, latency " +
                     std::to_string(s.latency) + " cycles\n";
  text += "Lower bound, initiation interval: " + std::to_string(s.period_bound) + " cycles (" + what + ")\n";
  text += "Interval over bound: " + ratio(s.period, s.period_bound) + "\n";
  // Held values and values in flight come from the streaming part, since the fields of the same
  // names in `schedule` describe the schedule before streaming.
  return text + element_lines(schedule.utilisation, s.held, s.in_flight);
}

}  // namespace

void write_schedule_file(OutputFile& file, const Schedule& schedule) {
  if (schedule.streamed) file.append("period " + std::to_string(schedule.streaming.period) + "\n");
  // The line of a vertex depends on that vertex and the period alone, so any split into ranges
  // gives the same text.
  write_records(file, schedule.start.size(), kScheduleLineBytes, [&](auto& sink, uint64_t first, uint64_t last) {
    write_schedule_lines(sink, schedule, first, last);
  });
}

std::string schedule_file_text(const Schedule& schedule) {
  TextBlock block;
  if (schedule.streamed) {
    TextCursor out = block.cursor();
    // Has to produce the same header as the one appended in write_schedule_file, which builds it
    // separately.
    out.text("period");
    out.field(schedule.streaming.period);
    out.text('\n');
    block.advance(out);
  }
  write_schedule_lines(block, schedule, 0, schedule.start.size());
  return std::string(block.text());
}

std::string schedule_report_text(const Schedule& schedule) {
  if (schedule.streamed) return streaming_report(schedule);
  std::string text = "Schedule makespan: " + std::to_string(schedule.makespan) + " cycles\n";
  text += "Lower bound, critical path: " + std::to_string(schedule.critical_path_bound) + " cycles\n";
  text += "Lower bound, busiest pool: " + std::to_string(schedule.pool_bound) + " cycles (" +
          pool_text(schedule.pool_bound_kind, schedule.pool_bound_size, schedule.pool_bound_element) + ")\n";
  int64_t larger = std::max(schedule.critical_path_bound, schedule.pool_bound);
  // Left out when both bounds are 0, which would divide by zero. With bounds of 90 and 100 and a
  // makespan of 120, the line reads 1.200.
  if (larger > 0) text += "Makespan over larger bound: " + ratio(schedule.makespan, larger) + "\n";
  // A negative makespan means that pre-scheduling did not run.
  if (schedule.pre_scheduled_makespan >= 0) {
    text += "Pre-scheduling: " + std::to_string(schedule.longest_path_makespan) + " cycles without, " +
            std::to_string(schedule.pre_scheduled_makespan) + " cycles with\n";
  }
  return text + element_lines(schedule.utilisation, schedule.held, schedule.in_flight);
}
