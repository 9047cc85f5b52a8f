#include "schedule/scheduler.h"

#include <algorithm>
#include <exception>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>

#include "schedule/bounds.h"
#include "schedule/cycle_math.h"
#include "schedule/modulo_schedule.h"
#include "schedule/operation_graph.h"
#include "schedule/priority_levels.h"

namespace {

/// The first operations of both directions, found once for every pass.
struct FirstOperations {
  std::vector<int32_t> forward, backward;
};

FirstOperations first_of(const SchedulingProblem& p, const std::vector<int32_t>& order) {
  return {first_operations(p, order, PassDirection::kForward), first_operations(p, order, PassDirection::kBackward)};
}

// A forward pass ordered by the levels in `st`.
PassResult forward_pass(const SchedulingProblem& p, const FirstOperations& first, std::vector<OperationState>* st,
                        const std::vector<int32_t>& level_count, bool record) {
  PassSetup forward;
  forward.level_count = &level_count;
  forward.first = &first.forward;
  forward.measure_pressure = true;
  forward.record_order = record;
  return run_list_pass(p, forward, st);
}

// A backward pass ordered by the levels in `st` (among equals the first ready first, or with
// `latest_first` the last), then a forward pass ordered by what it found.
PassResult backward_then_forward(const SchedulingProblem& p, const FirstOperations& first,
                                 std::vector<OperationState>* st, std::vector<int32_t>* level_count,
                                 bool record_forward, bool latest_first = false) {
  PassSetup backward;
  backward.direction = PassDirection::kBackward;
  backward.level_count = level_count;
  backward.first = &first.backward;
  backward.record_order = true;
  backward.latest_first = latest_first;
  PassResult turned = run_list_pass(p, backward, st);
  levels_from_pass_order(p, turned.order, st, level_count);
  return forward_pass(p, first, st, *level_count, record_forward);
}

/// Priority levels of every vertex and the level count of every pool.
struct Levels {
  std::vector<uint16_t> level;
  std::vector<int32_t> count;
};

/// A schedule made by one sequence of passes, with the state that holds it.
struct Candidate {
  std::vector<OperationState> state;
  PassResult result;
};

// The backward pass by `levels` (the last ready first among equals with `latest_first`), then the
// forward pass.
Candidate turned_round(const SchedulingProblem& p, const FirstOperations& first, const Levels& levels,
                       bool latest_first) {
  Candidate c;
  std::vector<int32_t> count = levels.count;
  set_levels(levels.level, &c.state);
  c.result = backward_then_forward(p, first, &c.state, &count, true, latest_first);
  return c;
}

// Pre-scheduling: the default passes and three more sequences, the shortest schedule kept (the
// default's on a tie, so that it is never longer). The backward pass that takes the last ready of
// equals first, and the forward pass in the plain order of the tails, need nothing of the default
// and run on threads of their own beside it; one more round, ordered by the default's finish
// cycles (what ends late there starts early turned round), follows it. Fills the state of the kept
// schedule and the two makespans of `s`.
PassResult pre_schedule(const SchedulingProblem& p, const FirstOperations& first, const Levels& by_head,
                        const Levels& by_tail, std::vector<OperationState>* st, Schedule* s) {
  Candidate latest, plain;
  // A failure on a helper (memory running out) is carried back and thrown here, where the run's
  // own handler reports it.
  std::exception_ptr failed[2];
  auto run_latest = [&] {
    try {
      latest = turned_round(p, first, by_head, true);
    } catch (...) {
      failed[0] = std::current_exception();
    }
  };
  auto run_plain = [&] {
    try {
      set_levels(by_tail.level, &plain.state);
      plain.result = forward_pass(p, first, &plain.state, by_tail.count, false);
    } catch (...) {
      failed[1] = std::current_exception();
    }
  };
  std::vector<std::thread> helpers;
  try {
    if (std::thread::hardware_concurrency() >= 3) {
      helpers.emplace_back(run_latest);
      helpers.emplace_back(run_plain);
    }
  } catch (const std::system_error&) {  // no thread to be had: the passes run here, one by one
  }
  Candidate standard;
  try {
    standard = turned_round(p, first, by_head, false);
  } catch (...) {
    for (std::thread& t : helpers) t.join();
    throw;
  }
  if (helpers.size() < 2) {
    if (helpers.empty()) run_latest();
    run_plain();
  }
  for (std::thread& t : helpers) t.join();
  for (const std::exception_ptr& e : failed) {
    if (e) std::rethrow_exception(e);
  }
  s->longest_path_makespan = standard.result.makespan;
  // One more round from the default schedule, in a state of its own.
  Candidate again;
  again.state = standard.state;
  std::vector<int32_t> count;
  levels_from_pass_order(p, standard.result.order, &again.state, &count);
  again.result = backward_then_forward(p, first, &again.state, &count, false);

  Candidate* kept = &standard;
  for (Candidate* c : {&latest, &plain, &again}) {
    if (s->pre_scheduled_makespan < 0 || c->result.makespan < s->pre_scheduled_makespan) {
      s->pre_scheduled_makespan = c->result.makespan;
    }
    if (c->result.makespan < kept->result.makespan) kept = c;
  }
  st->swap(kept->state);
  return std::move(kept->result);
}

bool too_many_cycles(const Resources& resources, ResourceError* error) {
  return schedule_failure(error,
                          resources.file_name + ": the schedule needs more than " + std::to_string(kLargestCycle) +
                              " cycles, more than a schedule file holds",
                          resources.file_name + ": latencies, transfers and channel distances add up past 2^63 - 1");
}

}  // namespace

bool schedule_graph(const PartitionGraph& graph, const std::vector<int32_t>& element_of,
                    const std::vector<std::vector<int>>* distance, const Resources& resources,
                    const ScheduleOptions& options, Schedule* out, ResourceError* error) {
  SchedulingProblem p;
  std::vector<int32_t> order;
  if (!build_scheduling_problem(graph, element_of, distance, resources, &p, &order, error)) return false;
  Schedule s;
  std::vector<int64_t> head, tail;
  compute_heads(p, order, &head);
  s.critical_path_bound = compute_tails(p, order, &tail);
  PoolBound bound = pool_bound(p, head, tail);
  const FirstOperations first = first_of(p, order);
  std::vector<int32_t>().swap(order);
  s.pool_bound = bound.cycles;
  if (bound.pool >= 0) {
    const Pool& pool = p.pools[static_cast<size_t>(bound.pool)];
    s.pool_bound_kind = pool.kind;
    s.pool_bound_size = pool.size;
    s.pool_bound_element = pool.element;
  }

  // The levels of the backward pass are the heads'; pre-scheduling also orders by the tails.
  Levels by_head, by_tail;
  levels_from_figures(p, head, &by_head.level, &by_head.count);
  std::vector<int64_t>().swap(head);
  if (options.pre_schedule) levels_from_figures(p, tail, &by_tail.level, &by_tail.count);
  std::vector<int64_t>().swap(tail);

  std::vector<OperationState> st;
  PassResult best;
  if (!options.pre_schedule) {
    std::vector<int32_t> level_count = by_head.count;
    set_levels(by_head.level, &st);
    if (!options.streaming) std::vector<uint16_t>().swap(by_head.level);
    best = backward_then_forward(p, first, &st, &level_count, false);
    s.longest_path_makespan = best.makespan;
  } else {
    best = pre_schedule(p, first, by_head, by_tail, &st, &s);
  }
  s.makespan = best.makespan;
  if (s.makespan == kCycleOverflow || s.critical_path_bound == kCycleOverflow || s.pool_bound == kCycleOverflow) {
    return too_many_cycles(resources, error);
  }
  s.held = std::move(best.held);
  s.in_flight = best.in_flight;
  if (options.streaming) {
    // Streamed outputs are due in vertex order. The modulo schedule places the operations in the
    // order of a schedule whose backward pass took the last output first, and in the order of the
    // schedule above; the shorter period is kept, then the shorter latency.
    FirstOperations in_order = first;
    std::sort(in_order.backward.begin(), in_order.backward.end(), std::greater<>());
    Candidate ordered = turned_round(p, in_order, by_head, false);
    StreamingSchedule other;
    if (!schedule_stream(p, &ordered.state, &s.streaming, error) || !schedule_stream(p, &st, &other, error)) return false;
    if (std::tie(other.period, other.latency) < std::tie(s.streaming.period, s.streaming.latency)) {
      s.streaming = std::move(other);
    } else {
      st.swap(ordered.state);
    }
    s.makespan = s.streaming.latency;  // the cycles below are transform 0's in the stream
  }
  s.streamed = options.streaming;

  // The per-vertex arrays of the result, made as the pass's state is given up, so that the step
  // never holds both whole.
  const size_t n = static_cast<size_t>(p.vertex_count);
  std::vector<int64_t>().swap(p.parent_begin);
  std::vector<int32_t>().swap(p.parent);
  s.element_count = p.element_count;
  s.unit.assign(n, -1);
  s.start.assign(n, -1);
  for (size_t v = 0; v < n; ++v) {
    if (p.pool_of[v] < 0) continue;
    s.unit[v] = st[v].unit();
    s.start[v] = st[v].start;
  }
  std::vector<OperationState>().swap(st);
  s.element.assign(n, -1);
  s.finish.assign(n, -1);
  for (size_t v = 0; v < n; ++v) {
    if (p.pool_of[v] < 0) continue;
    const Pool& pool = p.pools[static_cast<size_t>(p.pool_of[v])];
    s.element[v] = pool.element;
    s.finish[v] = s.start[v] + pool.latency;
  }
  std::vector<int64_t> element_busy(static_cast<size_t>(p.element_count), 0);
  std::vector<int64_t> element_units(static_cast<size_t>(p.element_count), 0);
  for (const Pool& pool : p.pools) {
    element_busy[static_cast<size_t>(pool.element)] += pool.operations * pool.occupancy;
    element_units[static_cast<size_t>(pool.element)] += pool.unit_count;
  }
  // A stream keeps the units busy once per period, a single transform once per makespan.
  const int64_t span = s.streamed ? s.streaming.period : s.makespan;
  s.utilisation.assign(static_cast<size_t>(p.element_count), 0.0);
  for (size_t e = 0; e < static_cast<size_t>(p.element_count); ++e) {
    if (element_units[e] > 0 && span > 0) {
      s.utilisation[e] = static_cast<double>(element_busy[e]) /
                         (static_cast<double>(element_units[e]) * static_cast<double>(span));
    }
  }
  *out = std::move(s);
  return true;
}

bool summarize_schedule(const PartitionGraph& graph, const std::vector<int32_t>& element_of,
                        const std::vector<std::vector<int>>* distance, const Resources& resources,
                        ScheduleSummary* out, ResourceError* error) {
  SchedulingProblem p;
  std::vector<int32_t> order;
  if (!build_scheduling_problem(graph, element_of, distance, resources, &p, &order, error)) return false;
  std::vector<OperationState> st;
  std::vector<int32_t> level_count;
  FirstOperations first = first_of(p, order);
  {
    std::vector<int64_t> head;
    compute_heads(p, order, &head);
    std::vector<int32_t>().swap(order);
    std::vector<uint16_t> level;
    levels_from_figures(p, head, &level, &level_count);
    std::vector<int64_t>().swap(head);
    set_levels(level, &st);
  }
  PassResult r = backward_then_forward(p, first, &st, &level_count, false);
  if (r.makespan == kCycleOverflow) return too_many_cycles(resources, error);
  out->makespan = r.makespan;
  out->held = std::move(r.held);
  return true;
}
