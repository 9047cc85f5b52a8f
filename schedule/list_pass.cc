#include "schedule/list_pass.h"

#include <algorithm>
#include <cassert>
#include <functional>
#include <optional>
#include <queue>
#include <unordered_map>
#include <utility>

#include "components/device_kind.h"
#include "schedule/cycle_math.h"

namespace {

enum : uint8_t {
  kQueued = 1,          // in its level's list (or started)
  kPromoted = 2,        // a consumer of it has another operand started
  kOperandStarted = 4,  // one of its operands has started (its other operands are promoted)
};

/// The ready operations of one level: a list, and a list of the promoted ones, which go first.
struct LevelLists {
  int32_t head = -1, tail = -1;
  int32_t promoted_head = -1, promoted_tail = -1;
};

/// For every pool, a set of levels with the highest member found quickly: a bit per level and a
/// summary bit per word of levels.
class LevelSets {
 public:
  explicit LevelSets(const std::vector<int32_t>& level_count) {
    word_begin_.assign(level_count.size() + 1, 0);
    summary_begin_.assign(level_count.size() + 1, 0);
    for (size_t p = 0; p < level_count.size(); ++p) {
      size_t words = (static_cast<size_t>(level_count[p]) + 63) / 64;
      word_begin_[p + 1] = word_begin_[p] + words;
      summary_begin_[p + 1] = summary_begin_[p] + (words + 63) / 64;
    }
    words_.assign(word_begin_.back(), 0);
    summary_.assign(summary_begin_.back(), 0);
  }
  void insert(size_t pool, int32_t level) {
    size_t w = static_cast<size_t>(level) / 64;
    words_[word_begin_[pool] + w] |= uint64_t{1} << (level % 64);
    summary_[summary_begin_[pool] + w / 64] |= uint64_t{1} << (w % 64);
  }
  void erase(size_t pool, int32_t level) {
    size_t w = static_cast<size_t>(level) / 64;
    uint64_t& word = words_[word_begin_[pool] + w];
    word &= ~(uint64_t{1} << (level % 64));
    if (word == 0) summary_[summary_begin_[pool] + w / 64] &= ~(uint64_t{1} << (w % 64));
  }
  /// The highest level in the set of `pool`, or -1.
  int32_t highest(size_t pool) const {
    for (size_t s = summary_begin_[pool + 1]; s > summary_begin_[pool]; --s) {
      uint64_t bits = summary_[s - 1];
      if (bits == 0) continue;
      size_t w = (s - 1 - summary_begin_[pool]) * 64 + static_cast<size_t>(63 - __builtin_clzll(bits));
      uint64_t word = words_[word_begin_[pool] + w];
      return static_cast<int32_t>(w * 64 + static_cast<size_t>(63 - __builtin_clzll(word)));
    }
    return -1;
  }

 private:
  std::vector<size_t> word_begin_, summary_begin_;
  std::vector<uint64_t> words_, summary_;
};

/// A first-in first-out queue that reuses its storage.
template <typename T>
class Fifo {
 public:
  bool empty() const { return head_ == items_.size(); }
  const T& front() const { return items_[head_]; }
  void push(const T& item) { items_.push_back(item); }
  void pop() {
    if (++head_ == items_.size()) {
      items_.clear();
      head_ = 0;
    } else if (head_ >= 4096 && head_ * 2 >= items_.size()) {
      items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_));
      head_ = 0;
    }
  }

 private:
  std::vector<T> items_;
  size_t head_ = 0;
};

/// Counts the values held on every element and in flight on every channel as the pass goes, and
/// keeps the largest counts. Changes between two cycles of the pass come as events in time order,
/// decreases before increases at one cycle; a count at the pass's current cycle is taken only after
/// the operations starting then have taken their operands.
class PressureMeter {
 public:
  PressureMeter(const SchedulingProblem& p) : p_(p), held_(static_cast<size_t>(p.element_count), 0),
                                               held_peak_(static_cast<size_t>(p.element_count), 0),
                                               local_(p.pools.size()), touched_at_(static_cast<size_t>(p.element_count), -1) {}

  /// `count` values of an operation of `pool` ready at `cycle` for consumers on the same element.
  void local(int32_t pool, int64_t cycle, int32_t count) {
    Fifo<std::pair<int64_t, int32_t>>& q = local_[static_cast<size_t>(pool)];
    if (q.empty()) local_heads_.push({cycle, pool});
    q.push({cycle, count});
  }
  /// A value ready at `ready` on element `from` that waits there for a channel.
  void waits(int32_t from, int64_t ready) { events_.push({ready, kHeldUp, from}); }
  /// A value that starts across the channel from `from` to `to` at `send` and arrives at `arrival`;
  /// `waited` when it waited for the channel on `from` until then.
  void crosses(int32_t from, int32_t to, int64_t send, int64_t arrival, bool waited) {
    int32_t channel = channel_of(from, to);
    if (waited) events_.push({send, kHeldDown, from});
    events_.push({send, kFlightUp, channel});
    events_.push({arrival, kFlightDown, channel});
    events_.push({arrival, kHeldUp, to});
  }
  /// An input value that arrives at `cycle` on `element` and waits there for an input unit.
  void arrives(int32_t element, int64_t cycle) { events_.push({cycle, kHeldUp, element}); }
  /// Applies every change up to cycle `now`.
  void advance(int64_t now) {
    for (;;) {
      int64_t t = kCycleOverflow;
      bool any = false;
      if (!events_.empty()) t = events_.top().time, any = true;
      if (!local_heads_.empty() && (!any || local_heads_.top().first < t)) t = local_heads_.top().first, any = true;
      if (!any || t > now) return;
      while (!events_.empty() && events_.top().time == t && events_.top().kind < kHeldUp) {
        apply(events_.top(), now);
        events_.pop();
      }
      while (!local_heads_.empty() && local_heads_.top().first == t) {
        int32_t pool = local_heads_.top().second;
        local_heads_.pop();
        Fifo<std::pair<int64_t, int32_t>>& q = local_[static_cast<size_t>(pool)];
        int32_t element = p_.pools[static_cast<size_t>(pool)].element;
        while (!q.empty() && q.front().first == t) {
          raise(element, q.front().second, t, now);
          q.pop();
        }
        if (!q.empty()) local_heads_.push({q.front().first, pool});
      }
      while (!events_.empty() && events_.top().time == t) {
        apply(events_.top(), now);
        events_.pop();
      }
    }
  }
  /// An operation on `element` starts now and takes `count` values held there.
  void consume(int32_t element, int64_t count) { held_[static_cast<size_t>(element)] -= count; }
  /// Takes the counts of the current cycle, once its operations have started.
  void settle() {
    for (int32_t e : touched_) {
      held_peak_[static_cast<size_t>(e)] = std::max(held_peak_[static_cast<size_t>(e)], held_[static_cast<size_t>(e)]);
    }
    touched_.clear();
  }
  void finish(PassResult* r) {
    advance(kCycleOverflow);
    settle();
    r->held = std::move(held_peak_);
    for (size_t c = 0; c < flight_peak_.size(); ++c) {
      if (flight_peak_[c] > r->in_flight.values) r->in_flight = {flight_peak_[c], channel_from_[c], channel_to_[c]};
    }
  }

 private:
  enum Kind : uint8_t { kHeldDown, kFlightDown, kHeldUp, kFlightUp };
  struct Event {
    int64_t time;
    Kind kind;
    int32_t index;  // element or channel
    bool operator>(const Event& o) const { return time != o.time ? time > o.time : kind > o.kind; }
  };

  int32_t channel_of(int32_t from, int32_t to) {
    uint64_t key = static_cast<uint64_t>(static_cast<uint32_t>(from)) << 32 | static_cast<uint32_t>(to);
    auto [it, added] = channels_.emplace(key, static_cast<int32_t>(flight_.size()));
    if (added) {
      flight_.push_back(0);
      flight_peak_.push_back(0);
      channel_from_.push_back(from);
      channel_to_.push_back(to);
    }
    return it->second;
  }
  void raise(int32_t element, int64_t count, int64_t t, int64_t now) {
    size_t e = static_cast<size_t>(element);
    held_[e] += count;
    if (t < now) {
      held_peak_[e] = std::max(held_peak_[e], held_[e]);
    } else if (touched_at_[e] != now) {
      touched_at_[e] = now;
      touched_.push_back(element);
    }
  }
  void apply(const Event& ev, int64_t now) {
    size_t i = static_cast<size_t>(ev.index);
    switch (ev.kind) {
      case kHeldDown: held_[i] -= 1; break;
      case kFlightDown: flight_[i] -= 1; break;
      case kHeldUp: raise(ev.index, 1, ev.time, now); break;
      case kFlightUp: flight_peak_[i] = std::max(flight_peak_[i], ++flight_[i]); break;
    }
  }

  const SchedulingProblem& p_;
  std::vector<int64_t> held_, held_peak_;
  std::vector<Fifo<std::pair<int64_t, int32_t>>> local_;
  std::priority_queue<std::pair<int64_t, int32_t>, std::vector<std::pair<int64_t, int32_t>>, std::greater<>> local_heads_;
  std::priority_queue<Event, std::vector<Event>, std::greater<>> events_;
  std::unordered_map<uint64_t, int32_t> channels_;
  std::vector<int64_t> flight_, flight_peak_;
  std::vector<int32_t> channel_from_, channel_to_;
  std::vector<int64_t> touched_at_;
  std::vector<int32_t> touched_;
};

/// The units of one pool during a pass.
struct PoolRun {
  /// Pipelined: the cycle of the latest start and how many units started then.
  int64_t cycle = -1;
  int32_t used = 0;
  /// Blocking: units never used so far (those used wait in `busy`).
  int32_t fresh = 0;
  std::priority_queue<std::pair<int64_t, int32_t>, std::vector<std::pair<int64_t, int32_t>>, std::greater<>> busy;
  int64_t ready = 0;
  int64_t wake_at = -1;
  bool queued = false;
  size_t first_level = 0;
};

/// A value waiting for a channel: the channel takes values in the order they are ready, those ready
/// at once in the order of their producers' and then their consumers' vertex numbers.
struct QueuedValue {
  int64_t ready;
  int32_t producer;
  int32_t consumer;
  bool operator>(const QueuedValue& o) const {
    if (ready != o.ready) return ready > o.ready;
    if (producer != o.producer) return producer > o.producer;
    return consumer > o.consumer;
  }
};

/// A channel from one element to another under a capacity: a queue that lets at most that many
/// values start across per cycle.
struct ChannelRun {
  int32_t from = 0, to = 0;
  int64_t delay = 0;
  std::priority_queue<QueuedValue, std::vector<QueuedValue>, std::greater<>> queue;
  int64_t cycle = -1;
  int32_t sent = 0;
  int64_t wake_at = -1;
};

/// An operation whose last operand's arrival is known; the earliest arrival first, then the earliest known.
struct Pending {
  int64_t time;
  int64_t sequence;
  int32_t vertex;
  bool operator>(const Pending& o) const { return time != o.time ? time > o.time : sequence > o.sequence; }
};

int32_t pool_of(const std::vector<OperationState>& state, int32_t v) { return state[static_cast<size_t>(v)].pool; }
int32_t pool_of(const std::vector<int32_t>& pools, int32_t v) { return pools[static_cast<size_t>(v)]; }

// The successors of v in a pass of direction D (operations only): `pools` gives each vertex's pool,
// in a pass its state, in the cache line the pass reads next anyway.
template <PassDirection D, typename Pools, typename F>
void successors(const SchedulingProblem& p, const Pools& pools, int32_t v, F f) {
  size_t sv = static_cast<size_t>(v);
  if constexpr (D == PassDirection::kForward) {
    const PartitionGraph& g = *p.graph;
    for (int64_t k = g.child_begin[sv]; k < g.child_begin[sv + 1]; ++k) {
      int32_t c = g.child[static_cast<size_t>(k)];
      if (pool_of(pools, c) >= 0) f(c);
    }
  } else {
    for (int64_t k = p.parent_begin[sv]; k < p.parent_begin[sv + 1]; ++k) f(p.parent[static_cast<size_t>(k)]);
  }
}

// The predecessors of v in a pass of direction D (operations only).
template <PassDirection D, typename F>
void predecessors(const SchedulingProblem& p, int32_t v, F f) {
  size_t sv = static_cast<size_t>(v);
  if constexpr (D == PassDirection::kForward) {
    for (int64_t k = p.parent_begin[sv]; k < p.parent_begin[sv + 1]; ++k) f(p.parent[static_cast<size_t>(k)]);
  } else {
    const PartitionGraph& g = *p.graph;
    for (int64_t k = g.child_begin[sv]; k < g.child_begin[sv + 1]; ++k) {
      int32_t c = g.child[static_cast<size_t>(k)];
      if (p.pool_of[static_cast<size_t>(c)] >= 0) f(c);
    }
  }
}

// The first operations of direction D in the preorder of a spanning forest that hangs every operation
// under its first successor (the last operations are the roots): operations that share consumers,
// and consumers' consumers, lie in one subtree and so come together. Sizes are summed with the edges
// and places handed out against them, so both sweeps read the arrays in `order`'s few streams.
template <PassDirection D>
std::vector<int32_t> tree_first(const SchedulingProblem& p, const std::vector<int32_t>& order) {
  const size_t n = static_cast<size_t>(p.vertex_count);
  std::vector<int32_t> up(n, -1);  // the first successor
  std::vector<int32_t> size(n, 0);
  auto along = [&](size_t i) { return static_cast<size_t>(D == PassDirection::kForward ? order[i] : order[order.size() - 1 - i]); };
  for (size_t i = 0; i < order.size(); ++i) {
    size_t v = along(i);
    bool found = false;
    successors<D>(p, p.pool_of, static_cast<int32_t>(v), [&](int32_t c) {
      if (!found) up[v] = c, found = true;
    });
    size[v] += 1;
    if (up[v] >= 0) size[static_cast<size_t>(up[v])] += size[v];
  }
  std::vector<int32_t> place(n, -1);
  int32_t next_root = 0;
  for (size_t i = order.size(); i-- > 0;) {
    size_t v = along(i);
    if (place[v] < 0) {
      place[v] = next_root;
      next_root += size[v];
    }
    int32_t next = place[v] + 1;
    predecessors<D>(p, static_cast<int32_t>(v), [&](int32_t u) {
      if (up[static_cast<size_t>(u)] == static_cast<int32_t>(v) && place[static_cast<size_t>(u)] < 0) {
        place[static_cast<size_t>(u)] = next;
        next += size[static_cast<size_t>(u)];
      }
    });
  }
  std::vector<int32_t>().swap(size);
  std::vector<int32_t>& by_place = up;  // reused: the first operation at each place, or -1
  std::fill(by_place.begin(), by_place.end(), -1);
  for (size_t i = 0; i < order.size(); ++i) {
    size_t v = along(i);
    bool has_predecessor = false;
    predecessors<D>(p, static_cast<int32_t>(v), [&](int32_t) { has_predecessor = true; });
    if (!has_predecessor) by_place[static_cast<size_t>(place[v])] = static_cast<int32_t>(v);
  }
  std::vector<int32_t> first;
  for (int32_t v : by_place) {
    if (v >= 0) first.push_back(v);
  }
  return first;
}

template <PassDirection kDirection>
class Pass {
 public:
  Pass(const SchedulingProblem& p, const PassSetup& setup, std::vector<OperationState>& st)
      : p_(p), g_(*p.graph), setup_(setup), st_(st), levels_(*setup.level_count), runs_(p.pools.size()),
        capacity_(kDirection == PassDirection::kForward ? p.channel_capacity : 0) {
    size_t lists = 0;
    for (size_t q = 0; q < p.pools.size(); ++q) {
      runs_[q].first_level = lists;
      lists += static_cast<size_t>((*setup.level_count)[q]);
    }
    lists_.assign(lists, LevelLists());
    measure_ = setup.measure_pressure && kDirection == PassDirection::kForward;
    if (measure_) meter_.emplace(p);
    if (setup.record_order) {
      result_.order.resize(static_cast<size_t>(p.operation_count));
      order_fill_.assign(p.pools.size(), 0);
      for (size_t q = 1; q < p.pools.size(); ++q) order_fill_[q] = order_fill_[q - 1] + p.pools[q - 1].operations;
    }
  }

  PassResult run() {
    const size_t n = static_cast<size_t>(p_.vertex_count);
    bool releases = kDirection == PassDirection::kForward && !p_.release.empty();
    for (size_t v = 0; v < n; ++v) {
      OperationState& s = st_[v];
      s.pool = p_.pool_of[v];
      s.next = s.next_promoted = -1;
      s.flags = 0;
      if (s.pool < 0) continue;
      s.start = releases ? p_.release[v] : 0;
      int32_t operands = 0;
      s.partners = 0;
      for_each_predecessor(static_cast<int32_t>(v), [&](int32_t u) {
        ++operands;
        s.partners ^= u;
      });
      s.count = operands;
      s.operands = static_cast<uint8_t>(std::min<int32_t>(operands, OperationState::kManyOperands));
      if (measure_ && releases && g_.kind[v] == DEV_INPUT) meter_->arrives(p_.pools[static_cast<size_t>(s.pool)].element, s.start);
    }
    // The first operations wait in their own queue, by arrival (stable, so in search order among
    // equals), rather than all at once in the heap of pending operations.
    std::vector<int32_t> first = *setup_.first;
    if (releases) {
      std::stable_sort(first.begin(), first.end(), [&](int32_t a, int32_t b) {
        return st_[static_cast<size_t>(a)].start < st_[static_cast<size_t>(b)].start;
      });
    }
    size_t next_first = 0;
    for (;;) {
      int64_t now = kCycleOverflow;
      bool any = false;
      if (next_first < first.size()) now = st_[static_cast<size_t>(first[next_first])].start, any = true;
      if (!pending_.empty() && (!any || pending_.top().time < now)) now = pending_.top().time, any = true;
      if (!wakes_.empty() && (!any || wakes_.top().first < now)) now = wakes_.top().first, any = true;
      if (!channel_wakes_.empty() && (!any || channel_wakes_.top().first < now)) now = channel_wakes_.top().first, any = true;
      if (!any) break;
      if (now == kCycleOverflow) {  // past every cycle a schedule may have: the caller refuses it
        result_.makespan = kCycleOverflow;
        break;
      }
      send_values(now);
      if (measure_) meter_->advance(now);
      while (next_first < first.size() && st_[static_cast<size_t>(first[next_first])].start <= now) make_ready(first[next_first++]);
      while (!pending_.empty() && pending_.top().time <= now) {
        make_ready(pending_.top().vertex);
        pending_.pop();
      }
      while (!wakes_.empty() && wakes_.top().first <= now) {
        auto [cycle, q] = wakes_.top();
        wakes_.pop();
        PoolRun& run = runs_[static_cast<size_t>(q)];
        if (run.wake_at != cycle) continue;  // superseded by a later wake-up
        run.wake_at = -1;
        enqueue(q);
      }
      while (!worklist_.empty()) {
        int32_t q = worklist_.back();
        worklist_.pop_back();
        fill_units(q, now);
      }
      if (measure_) meter_->settle();
    }
    if (measure_) meter_->finish(&result_);
    return std::move(result_);
  }

 private:
  template <typename F>
  void for_each_successor(int32_t v, F f) const { successors<kDirection>(p_, st_, v, f); }
  template <typename F>
  void for_each_predecessor(int32_t v, F f) const { predecessors<kDirection>(p_, v, f); }

  void enqueue(int32_t q) {
    PoolRun& run = runs_[static_cast<size_t>(q)];
    if (run.queued) return;
    run.queued = true;
    worklist_.push_back(q);
  }

  // Appends v to the list of its level (the promoted list when promoted).
  void append(int32_t v, bool promoted) {
    OperationState& s = st_[static_cast<size_t>(v)];
    LevelLists& l = lists_[runs_[static_cast<size_t>(s.pool)].first_level + static_cast<size_t>(s.level)];
    if (promoted) {
      if (l.promoted_tail < 0) l.promoted_head = v; else st_[static_cast<size_t>(l.promoted_tail)].next_promoted = v;
      l.promoted_tail = v;
    } else if (setup_.latest_first) {
      st_[static_cast<size_t>(v)].next = l.head;
      l.head = v;
      if (l.tail < 0) l.tail = v;
    } else {
      if (l.tail < 0) l.head = v; else st_[static_cast<size_t>(l.tail)].next = v;
      l.tail = v;
    }
    levels_.insert(static_cast<size_t>(s.pool), s.level);
  }

  void make_ready(int32_t v) {
    OperationState& s = st_[static_cast<size_t>(v)];
    s.flags |= kQueued;
    append(v, (s.flags & kPromoted) != 0);
    ++runs_[static_cast<size_t>(s.pool)].ready;
    enqueue(s.pool);
  }

  void promote(int32_t v) {
    OperationState& s = st_[static_cast<size_t>(v)];
    if (s.started() || (s.flags & kPromoted) != 0) return;
    s.flags |= kPromoted;
    if ((s.flags & kQueued) != 0) append(v, true);  // its entry in the plain list is skipped later
  }

  // The ready operation of highest level in pool q (promoted first, then the earliest ready).
  int32_t take_best(int32_t q) {
    PoolRun& run = runs_[static_cast<size_t>(q)];
    for (;;) {
      int32_t level = levels_.highest(static_cast<size_t>(q));
      assert(level >= 0 && "a pool with ready operations has a level");
      LevelLists& l = lists_[run.first_level + static_cast<size_t>(level)];
      if (l.promoted_head >= 0) {
        int32_t v = l.promoted_head;
        l.promoted_head = st_[static_cast<size_t>(v)].next_promoted;
        if (l.promoted_head < 0) l.promoted_tail = -1;
        if (l.promoted_head < 0 && l.head < 0) levels_.erase(static_cast<size_t>(q), level);
        return v;
      }
      while (l.head >= 0) {
        int32_t v = l.head;
        l.head = st_[static_cast<size_t>(v)].next;
        if (l.head < 0) l.tail = -1;
        const OperationState& s = st_[static_cast<size_t>(v)];
        if (!s.started() && (s.flags & kPromoted) == 0) {
          if (l.head < 0) levels_.erase(static_cast<size_t>(q), level);
          return v;
        }
      }
      levels_.erase(static_cast<size_t>(q), level);
    }
  }

  // A free unit of pool q at `now`, or -1 (then `wake` is when one frees up).
  int32_t free_unit(int32_t q, int64_t now, int64_t* wake) {
    const Pool& pool = p_.pools[static_cast<size_t>(q)];
    PoolRun& run = runs_[static_cast<size_t>(q)];
    if (pool.pipelined) {
      if (run.cycle != now) run.cycle = now, run.used = 0;
      if (run.used < pool.units) return run.used++;
      *wake = add_cycles(now, 1);
      return -1;
    }
    if (!run.busy.empty() && run.busy.top().first <= now) {
      int32_t unit = run.busy.top().second;
      run.busy.pop();
      run.busy.push({add_cycles(now, pool.occupancy), unit});
      return unit;
    }
    if (run.fresh < pool.units) {
      run.busy.push({add_cycles(now, pool.occupancy), run.fresh});
      return run.fresh++;
    }
    *wake = run.busy.top().first;
    return -1;
  }

  void fill_units(int32_t q, int64_t now) {
    PoolRun& run = runs_[static_cast<size_t>(q)];
    run.queued = false;
    int64_t wake = -1;
    while (run.ready > 0) {
      int32_t unit = free_unit(q, now, &wake);
      if (unit < 0) break;
      start(take_best(q), unit, now);
      --run.ready;
    }
    if (run.ready > 0 && run.wake_at != wake) {
      run.wake_at = wake;
      wakes_.push({wake, q});
    }
  }

  void start(int32_t v, int32_t unit, int64_t now) {
    OperationState& s = st_[static_cast<size_t>(v)];
    const Pool& pool = p_.pools[static_cast<size_t>(s.pool)];
    s.start = now;
    s.count = ~unit;
    int64_t finish = add_cycles(now, pool.latency);
    result_.makespan = std::max(result_.makespan, finish);
    if (setup_.record_order) result_.order[static_cast<size_t>(order_fill_[static_cast<size_t>(s.pool)]++)] = v;
    if (measure_) {  // measured passes run forward: the operands are the parents
      int64_t operands = s.operands < OperationState::kManyOperands
                             ? s.operands
                             : p_.parent_begin[static_cast<size_t>(v) + 1] - p_.parent_begin[static_cast<size_t>(v)];
      if (!p_.release.empty() && g_.kind[static_cast<size_t>(v)] == DEV_INPUT) ++operands;
      meter_->consume(pool.element, operands);
    }
    int32_t local_values = 0;
    for_each_successor(v, [&](int32_t c) {
      OperationState& cs = st_[static_cast<size_t>(c)];
      int32_t to = p_.pools[static_cast<size_t>(cs.pool)].element;
      if (to == pool.element) {
        ++local_values;
        deliver(c, finish);
      } else if (capacity_ > 0) {
        queue_value(pool.element, to, finish, v, c);
      } else {
        int64_t arrival = add_cycles(finish, p_.delay(pool.element, to));
        if (measure_) meter_->crosses(pool.element, to, finish, arrival, false);
        deliver(c, arrival);
      }
      if ((cs.flags & kOperandStarted) == 0) {
        cs.flags |= kOperandStarted;
        if (cs.operands == 2) {
          int32_t partner = cs.partners ^ v;
          if (partner != v) promote(partner);
        } else if (cs.operands > 2) {
          for_each_predecessor(c, [&](int32_t partner) {
            if (partner != v) promote(partner);
          });
        }
      }
    });
    if (measure_ && local_values > 0) meter_->local(s.pool, finish, local_values);
  }

  // An operand of c that arrives at `arrival`.
  void deliver(int32_t c, int64_t arrival) {
    OperationState& cs = st_[static_cast<size_t>(c)];
    cs.start = std::max(cs.start, arrival);
    if (--cs.count == 0) pending_.push({cs.start, sequence_++, c});
  }

  // A value of v for c, ready at `ready`, queued for the channel from `from` to `to`.
  void queue_value(int32_t from, int32_t to, int64_t ready, int32_t v, int32_t c) {
    uint64_t key = static_cast<uint64_t>(static_cast<uint32_t>(from)) << 32 | static_cast<uint32_t>(to);
    auto [it, added] = channel_numbers_.emplace(key, static_cast<int32_t>(channels_.size()));
    if (added) {
      channels_.emplace_back();
      channels_.back().from = from;
      channels_.back().to = to;
      channels_.back().delay = p_.delay(from, to);
    }
    ChannelRun& ch = channels_[static_cast<size_t>(it->second)];
    ch.queue.push({ready, v, c});
    if (measure_) meter_->waits(from, ready);
    if (ch.wake_at < 0 || ready < ch.wake_at) {
      ch.wake_at = ready;
      channel_wakes_.push({ready, it->second});
    }
  }

  // Lets every channel due by `now` send what it can this cycle.
  void send_values(int64_t now) {
    while (!channel_wakes_.empty() && channel_wakes_.top().first <= now) {
      auto [cycle, id] = channel_wakes_.top();
      channel_wakes_.pop();
      ChannelRun& ch = channels_[static_cast<size_t>(id)];
      if (ch.wake_at != cycle) continue;  // superseded
      ch.wake_at = -1;
      if (ch.cycle != now) ch.cycle = now, ch.sent = 0;
      while (!ch.queue.empty() && ch.queue.top().ready <= now && ch.sent < capacity_) {
        QueuedValue value = ch.queue.top();
        ch.queue.pop();
        ++ch.sent;
        int64_t arrival = add_cycles(now, ch.delay);
        if (measure_) meter_->crosses(ch.from, ch.to, now, arrival, true);
        deliver(value.consumer, arrival);
      }
      if (!ch.queue.empty()) {
        ch.wake_at = ch.queue.top().ready <= now ? add_cycles(now, 1) : ch.queue.top().ready;
        channel_wakes_.push({ch.wake_at, id});
      }
    }
  }

  const SchedulingProblem& p_;
  const PartitionGraph& g_;
  const PassSetup& setup_;
  std::vector<OperationState>& st_;
  LevelSets levels_;
  std::vector<PoolRun> runs_;
  std::vector<LevelLists> lists_;
  std::priority_queue<Pending, std::vector<Pending>, std::greater<>> pending_;
  std::priority_queue<std::pair<int64_t, int32_t>, std::vector<std::pair<int64_t, int32_t>>, std::greater<>> wakes_;
  std::vector<int32_t> worklist_;
  int64_t sequence_ = 0;
  bool measure_ = false;
  std::optional<PressureMeter> meter_;
  int32_t capacity_;
  std::vector<ChannelRun> channels_;
  std::unordered_map<uint64_t, int32_t> channel_numbers_;
  std::priority_queue<std::pair<int64_t, int32_t>, std::vector<std::pair<int64_t, int32_t>>, std::greater<>> channel_wakes_;
  std::vector<int64_t> order_fill_;
  PassResult result_;
};

}  // namespace

std::vector<int32_t> first_operations(const SchedulingProblem& problem, const std::vector<int32_t>& order,
                                      PassDirection direction) {
  if (direction == PassDirection::kForward) return tree_first<PassDirection::kForward>(problem, order);
  return tree_first<PassDirection::kBackward>(problem, order);
}

PassResult run_list_pass(const SchedulingProblem& problem, const PassSetup& setup, std::vector<OperationState>* state) {
  state->resize(static_cast<size_t>(problem.vertex_count));
  if (setup.direction == PassDirection::kForward) return Pass<PassDirection::kForward>(problem, setup, *state).run();
  return Pass<PassDirection::kBackward>(problem, setup, *state).run();
}
