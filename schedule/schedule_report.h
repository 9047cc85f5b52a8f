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

/// Everything the report of a schedule states. It is made once; the printed lines and the
/// machine-readable report both read it, so they cannot disagree.
struct ScheduleFigures {
  /// A pool, or what else sets a bound: its kind word (0 for the input stream, -1 for a channel), the
  /// block size (0 but for blocks) and the element (for a channel: from `element` to `size`), and the
  /// report's text for it ("INPUT on element 0").
  struct Limit {
    /// The kind's word in the resource file ("DFT", "INPUT"), "" for the input stream or a channel.
    std::string kind_word;
    int32_t kind = 0;
    int32_t size = 0;
    int32_t element = 0;
    std::string text;
  };
  bool streamed = false;
  /// One transform: its makespan, the two lower bounds and the makespan over the larger one (no
  /// ratio when both bounds are 0); with -pre, the makespans without and with it (else -1).
  int64_t makespan = 0;
  int64_t critical_path_bound = 0;
  int64_t pool_bound = 0;
  Limit pool;
  bool has_bound_ratio = false;
  double makespan_over_bound = 0;
  int64_t without_pre_scheduling = -1;
  int64_t with_pre_scheduling = -1;
  /// A stream: the period, its lower bound and what sets it, the period over the bound, the latency.
  int64_t period = 0;
  int64_t period_bound = 0;
  Limit period_limit;
  double period_over_bound = 0;
  int64_t latency = 0;
  /// Per element: busy unit-cycles over units times the makespan (or the period), and the most values
  /// held at once; the busiest channel's values in flight (no values: none crossed).
  std::vector<double> utilisation;
  std::vector<int64_t> held;
  ChannelPeak in_flight;
};

/// The figures of `schedule`.
ScheduleFigures schedule_figures(const Schedule& schedule);

/// The report: makespan, the two lower bounds, the makespan over the larger bound, the makespans
/// with and without pre-scheduling when it ran, the utilisation of every element and the pressure;
/// for a streamed schedule its period, bound, latency, utilisation and pressure.
std::string schedule_figures_text(const ScheduleFigures& figures);

#endif  // VEXA_SCHEDULE_SCHEDULE_REPORT_H_
