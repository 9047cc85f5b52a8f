#include "schedule/modulo_schedule.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <queue>
#include <unordered_map>
#include <utility>

#include "components/device_kind.h"
#include "schedule/cycle_math.h"

namespace {

/// The slots of one period of a pool or a channel, each taken at most `capacity` times. A full slot
/// links on towards a later one (round the end of the period), and the links are halved as they are
/// followed, so that finding the first slot with room takes about constant time. Slots are kept in
/// arrays when they are not many more than their uses, in hash tables otherwise.
class SlotTable {
 public:
  SlotTable(int64_t slots, int32_t capacity, int64_t uses)
      : slots_(slots), capacity_(capacity), dense_(slots <= 4 * uses + 4096) {
    if (dense_) {
      link_.resize(static_cast<size_t>(slots));
      for (int64_t s = 0; s < slots; ++s) link_[static_cast<size_t>(s)] = s;
      used_.assign(static_cast<size_t>(slots), 0);
    }
  }
  /// The first slot with room at or after `from`, going round the period; the table has room.
  int64_t find(int64_t from) {
    int64_t s = from;
    for (;;) {
      int64_t next = link(s);
      if (next == s) return s;
      int64_t further = link(next);
      set_link(s, further);  // halve the path
      s = further;
    }
  }
  /// Takes a place in `slot`, which has room; returns how many places were taken there before.
  int32_t take(int64_t slot) {
    int32_t before = used(slot);
    set_used(slot, before + 1);
    if (before + 1 == capacity_) set_link(slot, slot + 1 == slots_ ? 0 : slot + 1);
    return before;
  }

 private:
  int64_t link(int64_t s) const {
    if (dense_) return link_[static_cast<size_t>(s)];
    auto it = sparse_link_.find(s);
    return it == sparse_link_.end() ? s : it->second;
  }
  void set_link(int64_t s, int64_t to) {
    if (dense_) link_[static_cast<size_t>(s)] = to; else sparse_link_[s] = to;
  }
  int32_t used(int64_t s) const {
    if (dense_) return used_[static_cast<size_t>(s)];
    auto it = sparse_used_.find(s);
    return it == sparse_used_.end() ? 0 : it->second;
  }
  void set_used(int64_t s, int32_t n) {
    if (dense_) used_[static_cast<size_t>(s)] = n; else sparse_used_[s] = n;
  }

  int64_t slots_;
  int32_t capacity_;
  bool dense_;
  std::vector<int64_t> link_;
  std::vector<int32_t> used_;
  std::unordered_map<int64_t, int64_t> sparse_link_;
  std::unordered_map<int64_t, int32_t> sparse_used_;
};

uint64_t channel_key(int32_t from, int32_t to) {
  return static_cast<uint64_t>(static_cast<uint32_t>(from)) << 32 | static_cast<uint32_t>(to);
}

/// One transform's operations in the order they are placed, and the order the outputs leave in.
struct PlacementOrder {
  std::vector<int32_t> order;
  /// The output after each output in vertex order, or -1.
  std::vector<int32_t> next_output;
  int32_t first_output = -1, last_output = -1;
};

// The operations in an order where every edge runs forward, and every output comes after the one
// before it in vertex order; among those free to come, the earliest start in the list schedule
// first. Fewer than all when the outputs cannot leave in vertex order.
PlacementOrder placement_order(const SchedulingProblem& p, const std::vector<OperationState>& st) {
  const PartitionGraph& g = *p.graph;
  const size_t n = static_cast<size_t>(p.vertex_count);
  PlacementOrder o;
  o.next_output.assign(n, -1);
  std::vector<int32_t> waiting(n, 0);
  for (size_t v = 0; v < n; ++v) {
    if (p.pool_of[v] < 0) continue;
    waiting[v] = static_cast<int32_t>(p.parent_begin[v + 1] - p.parent_begin[v]);
    if (g.kind[v] != DEV_OUTPUT) continue;
    if (o.last_output >= 0) {
      o.next_output[static_cast<size_t>(o.last_output)] = static_cast<int32_t>(v);
      ++waiting[v];
    } else {
      o.first_output = static_cast<int32_t>(v);
    }
    o.last_output = static_cast<int32_t>(v);
  }
  using Key = std::pair<int64_t, int32_t>;
  std::priority_queue<Key, std::vector<Key>, std::greater<>> free;
  for (size_t v = 0; v < n; ++v) {
    if (p.pool_of[v] >= 0 && waiting[v] == 0) free.push({st[v].start, static_cast<int32_t>(v)});
  }
  auto release = [&](int32_t c) {
    if (--waiting[static_cast<size_t>(c)] == 0) free.push({st[static_cast<size_t>(c)].start, c});
  };
  while (!free.empty()) {
    int32_t v = free.top().second;
    free.pop();
    o.order.push_back(v);
    for (int64_t k = g.child_begin[static_cast<size_t>(v)]; k < g.child_begin[static_cast<size_t>(v) + 1]; ++k) {
      int32_t c = g.child[static_cast<size_t>(k)];
      if (p.pool_of[static_cast<size_t>(c)] >= 0) release(c);
    }
    if (o.next_output[static_cast<size_t>(v)] >= 0) release(o.next_output[static_cast<size_t>(v)]);
  }
  return o;
}

/// What one placement at a given period made.
struct Placement {
  std::vector<int64_t> start;
  std::vector<int32_t> unit;
  /// Per edge in child-list order of its producer: the cycle its value starts across a channel (the
  /// producer's finish on one element).
  std::vector<int64_t> send;
  bool outputs_fit = true;
};

class ModuloPlacer {
 public:
  ModuloPlacer(const SchedulingProblem& p, const PlacementOrder& order) : p_(p), g_(*p.graph), order_(order) {}

  Placement place(int64_t period) {
    const size_t n = static_cast<size_t>(p_.vertex_count);
    Placement r;
    r.start.assign(n, -1);
    r.unit.assign(n, -1);
    r.send.assign(g_.child.size(), -1);
    std::vector<int64_t> earliest(n, 0);
    if (!p_.release.empty()) earliest = p_.release;
    std::vector<std::unique_ptr<SlotTable>> pools(p_.pools.size());
    for (size_t q = 0; q < p_.pools.size(); ++q) {
      const Pool& pool = p_.pools[q];
      pools[q] = std::make_unique<SlotTable>(period / pool.occupancy, pool.units, pool.operations);
    }
    std::unordered_map<uint64_t, std::unique_ptr<SlotTable>> channels;
    for (int32_t v : order_.order) {
      size_t sv = static_cast<size_t>(v);
      const Pool& pool = p_.pool(v);
      SlotTable& slots = *pools[static_cast<size_t>(p_.pool_of[sv])];
      // The first frame of the pool at or after the earliest cycle.
      int64_t e = earliest[sv];
      int64_t frames = period / pool.occupancy;
      int64_t base = e / period * period;
      int64_t frame = divide_up(e - base, pool.occupancy);
      if (frame >= frames) base = add_cycles(base, period), frame = 0;
      int64_t found = slots.find(frame);
      if (found < frame) base = add_cycles(base, period);
      int64_t start = add_cycles(base, found * pool.occupancy);
      r.start[sv] = start;
      r.unit[sv] = slots.take(found);
      int64_t finish = add_cycles(start, pool.latency);
      for (int64_t k = g_.child_begin[sv]; k < g_.child_begin[sv + 1]; ++k) {
        size_t c = static_cast<size_t>(g_.child[static_cast<size_t>(k)]);
        if (p_.pool_of[c] < 0) continue;
        int32_t to = p_.pools[static_cast<size_t>(p_.pool_of[c])].element;
        int64_t send = finish;
        if (to != pool.element && p_.channel_capacity > 0) {
          std::unique_ptr<SlotTable>& table = channels[channel_key(pool.element, to)];
          if (!table) table = std::make_unique<SlotTable>(period, p_.channel_capacity, p_.operation_count);
          int64_t slot = table->find(finish % period);
          send = add_cycles(finish - finish % period + (slot < finish % period ? period : 0), slot);
          table->take(slot);
        }
        r.send[static_cast<size_t>(k)] = send;
        earliest[c] = std::max(earliest[c], add_cycles(send, p_.delay(pool.element, to)));
      }
      int32_t next = order_.next_output[sv];
      if (next >= 0) earliest[static_cast<size_t>(next)] = std::max(earliest[static_cast<size_t>(next)], start);
    }
    if (order_.first_output >= 0) {
      r.outputs_fit = r.start[static_cast<size_t>(order_.last_output)] - r.start[static_cast<size_t>(order_.first_output)] <= period;
    }
    return r;
  }

 private:
  const SchedulingProblem& p_;
  const PartitionGraph& g_;
  const PlacementOrder& order_;
};

/// The lower bound of the period and what sets it.
struct PeriodBound {
  int64_t cycles = 1;
  int32_t kind = 0, size = 0, element = 0;
};

PeriodBound period_bound(const SchedulingProblem& p) {
  PeriodBound b;
  for (const Pool& pool : p.pools) {
    int64_t work = multiply_cycles(pool.occupancy, divide_up(pool.operations, pool.units));
    if (work > b.cycles) b = {work, pool.kind, pool.size, pool.element};
  }
  if (!p.release.empty()) {
    int64_t last = 0;
    for (size_t v = 0; v < p.release.size(); ++v) {
      if (p.pool_of[v] >= 0 && p.graph->kind[v] == DEV_INPUT) last = std::max(last, p.release[v]);
    }
    if (last + 1 > b.cycles) b = {last + 1, 0, 0, 0};
  }
  if (p.channel_capacity > 0) {
    std::unordered_map<uint64_t, int64_t> values;
    const PartitionGraph& g = *p.graph;
    for (size_t u = 0; u < static_cast<size_t>(p.vertex_count); ++u) {
      if (p.pool_of[u] < 0) continue;
      int32_t from = p.element_of(static_cast<int32_t>(u));
      for (int64_t k = g.child_begin[u]; k < g.child_begin[u + 1]; ++k) {
        int32_t c = g.child[static_cast<size_t>(k)];
        if (p.is_operation(c) && p.element_of(c) != from) ++values[channel_key(from, p.element_of(c))];
      }
    }
    for (auto& [key, count] : values) {
      int64_t need = divide_up(count, p.channel_capacity);
      if (need > b.cycles) b = {need, -1, static_cast<int32_t>(key & 0xffffffffu), static_cast<int32_t>(key >> 32)};
    }
  }
  return b;
}

/// Most of the steady state's counts over the cycles of one period: intervals of cycles [from, to)
/// of every transform, added per element (or channel), then the largest count of each.
class CyclicPeaks {
 public:
  explicit CyclicPeaks(int64_t period) : period_(period) {}
  void add(int32_t index, int64_t from, int64_t to) {
    if (to <= from) return;
    if (static_cast<size_t>(index) >= whole_.size()) whole_.resize(static_cast<size_t>(index) + 1, 0);
    int64_t length = to - from;
    whole_[static_cast<size_t>(index)] += length / period_;
    int64_t rest = length % period_;
    if (rest == 0) return;
    int64_t at = from % period_;
    events_.push_back({index, at, 1});
    if (at + rest <= period_) {
      events_.push_back({index, at + rest, -1});
    } else {
      events_.push_back({index, period_, -1});
      events_.push_back({index, 0, 1});
      events_.push_back({index, at + rest - period_, -1});
    }
  }
  /// The largest count of every index from 0 to count - 1.
  std::vector<int64_t> peaks(size_t count) {
    whole_.resize(std::max(whole_.size(), count), 0);
    std::vector<int64_t> peak(whole_.begin(), whole_.end());
    std::sort(events_.begin(), events_.end(), [](const Event& a, const Event& b) {
      if (a.index != b.index) return a.index < b.index;
      if (a.at != b.at) return a.at < b.at;
      return a.delta < b.delta;  // an interval that ends where another begins does not overlap it
    });
    int64_t running = 0;
    for (size_t i = 0; i < events_.size(); ++i) {
      if (i == 0 || events_[i].index != events_[i - 1].index) running = 0;
      running += events_[i].delta;
      size_t e = static_cast<size_t>(events_[i].index);
      peak[e] = std::max(peak[e], whole_[e] + running);
    }
    peak.resize(count);
    return peak;
  }

 private:
  struct Event {
    int32_t index;
    int64_t at;
    int32_t delta;
  };
  int64_t period_;
  std::vector<int64_t> whole_;
  std::vector<Event> events_;
};

// The values held per element and in flight per channel in the steady state of `r`.
void measure_stream(const SchedulingProblem& p, const Placement& r, int64_t period, StreamingSchedule* out) {
  const PartitionGraph& g = *p.graph;
  CyclicPeaks held(period), flight(period);
  std::unordered_map<uint64_t, int32_t> channel_number;
  std::vector<std::pair<int32_t, int32_t>> channel_ends;
  for (size_t u = 0; u < static_cast<size_t>(p.vertex_count); ++u) {
    if (p.pool_of[u] < 0) continue;
    const Pool& pool = p.pool(static_cast<int32_t>(u));
    if (!p.release.empty() && g.kind[u] == DEV_INPUT) held.add(pool.element, p.release[u], r.start[u]);
    int64_t finish = r.start[u] + pool.latency;
    for (int64_t k = g.child_begin[u]; k < g.child_begin[u + 1]; ++k) {
      size_t c = static_cast<size_t>(g.child[static_cast<size_t>(k)]);
      if (p.pool_of[c] < 0) continue;
      int32_t to = p.pools[static_cast<size_t>(p.pool_of[c])].element;
      if (to == pool.element) {
        held.add(to, finish, r.start[c]);
        continue;
      }
      int64_t send = r.send[static_cast<size_t>(k)];
      int64_t arrival = send + p.delay(pool.element, to);
      auto [it, added] = channel_number.emplace(channel_key(pool.element, to), static_cast<int32_t>(channel_ends.size()));
      if (added) channel_ends.push_back({pool.element, to});
      held.add(pool.element, finish, send);
      flight.add(it->second, send, arrival);
      held.add(to, arrival, r.start[c]);
    }
  }
  out->held = held.peaks(static_cast<size_t>(p.element_count));
  std::vector<int64_t> in_flight = flight.peaks(channel_ends.size());
  out->in_flight = ChannelPeak();
  for (size_t c = 0; c < in_flight.size(); ++c) {
    if (in_flight[c] > out->in_flight.values) {
      out->in_flight = {in_flight[c], channel_ends[c].first, channel_ends[c].second};
    }
  }
}

}  // namespace

bool schedule_stream(const SchedulingProblem& p, std::vector<OperationState>* state, StreamingSchedule* out,
                     ResourceError* error) {
  PlacementOrder order = placement_order(p, *state);
  if (static_cast<int64_t>(order.order.size()) != p.operation_count) {
    return schedule_failure(error, "The outputs cannot leave in vertex order: a later output feeds an earlier one",
                            "streamed outputs are due in vertex order");
  }
  PeriodBound bound = period_bound(p);
  ModuloPlacer placer(p, order);
  // Grow the period from its bound until the outputs fit in order, then look back for the shortest
  // period between the last that failed and the first that fitted.
  int64_t failed = bound.cycles - 1;
  int64_t period = bound.cycles;
  Placement fitted = placer.place(period);
  while (!fitted.outputs_fit) {
    failed = period;
    period = add_cycles(period, std::max<int64_t>(1, period / 16));
    if (period == kCycleOverflow) break;
    fitted = placer.place(period);
  }
  while (fitted.outputs_fit && period - failed > 1) {
    int64_t middle = failed + (period - failed) / 2;
    Placement tried = placer.place(middle);
    if (tried.outputs_fit) {
      period = middle;
      fitted = std::move(tried);
    } else {
      failed = middle;
    }
  }
  int64_t latency = 0;
  for (size_t v = 0; v < fitted.start.size(); ++v) {
    if (p.pool_of[v] >= 0) latency = std::max(latency, add_cycles(fitted.start[v], p.pool(static_cast<int32_t>(v)).latency));
  }
  if (!fitted.outputs_fit || latency == kCycleOverflow) {
    return schedule_failure(error, "The streamed schedule needs more than " + std::to_string(kLargestCycle) + " cycles",
                            "latencies, transfers and channel distances add up past 2^63 - 1");
  }
  out->period = period;
  out->period_bound = bound.cycles;
  out->bound_kind = bound.kind;
  out->bound_size = bound.size;
  out->bound_element = bound.element;
  out->latency = latency;
  measure_stream(p, fitted, period, out);
  for (size_t v = 0; v < fitted.start.size(); ++v) {
    if (p.pool_of[v] < 0) continue;
    (*state)[v].start = fitted.start[v];
    (*state)[v].count = ~fitted.unit[v];
  }
  return true;
}
