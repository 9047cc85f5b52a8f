// An independent check of a schedule: written apart from the scheduler, from what the README says a
// schedule must satisfy and what its figures mean. It knows the graph, the placement and the units,
// checks every dependence (transfer times distance, channel capacity), every unit (pipelined and
// blocking occupancy) and every input's arrival, and recomputes each printed figure by its definition
// (slowly and plainly: subsets, cycles and transforms are counted one by one).
#ifndef VEXA_TESTS_SCHEDULE_VALIDATOR_H_
#define VEXA_TESTS_SCHEDULE_VALIDATOR_H_

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace vexa_test {

/// The graph as the check sees it: vertex kinds, sizes and directed child lists; `root` does no work.
struct CheckedGraph {
  int root = -1;
  std::vector<int> kind;
  std::vector<int> size;
  std::vector<std::vector<int>> children;
};

/// What one vertex was given.
struct CheckedSlot {
  long long element = 0, unit = 0, start = 0, finish = 0;
};

/// Units of one kind on one element, as the check needs them.
struct CheckedUnits {
  int count = 0;
  int latency = 1;
  bool pipelined = true;
};

/// What a schedule must respect.
struct CheckedMachine {
  /// Element each vertex must be on.
  std::vector<int> element;
  /// Units of (element, kind, size); count 0 when there are none. Size is 0 except for DFT/DHT/DCT.
  std::function<CheckedUnits(int element, int kind, int size)> units;
  /// Cycles for a value from element a to element b (a != b).
  std::function<long long(int a, int b)> transfer;
  /// Input rate: `input_values` inputs every `input_cycles` cycles, in vertex order; 0: all at cycle 0.
  long long input_values = 0, input_cycles = 1;
  /// Values that may start across one channel per cycle; 0 for no limit.
  long long channel_capacity = 0;
};

/// Figures recomputed by the check.
struct CheckedFigures {
  long long makespan = 0;
  long long critical_path = 0;
  long long pool_bound = 0;
  /// Per element (one more than the largest element): the most values held at once.
  std::vector<long long> held;
  /// The most values in flight at once on one channel.
  long long in_flight = 0;
  /// Streamed schedules: the period's lower bound and one transform's latency.
  long long period_bound = 0;
  long long latency = 0;
};

inline bool is_block_kind(int kind) { return kind == 2 || kind == 3 || kind == 4; }

namespace validator_detail {

constexpr int kInput = 7, kOutput = 8;

struct Model {
  const CheckedGraph& g;
  const CheckedMachine& m;
  int n;
  std::vector<CheckedUnits> units;     // per vertex
  std::vector<long long> release;      // per vertex
  std::map<std::tuple<int, int, int>, std::vector<int>> pools;  // (element, kind, size) -> members
  std::vector<std::tuple<int, int, int>> pool_of;
  int elements = 1;

  Model(const CheckedGraph& graph, const CheckedMachine& machine)
      : g(graph), m(machine), n(static_cast<int>(graph.kind.size())) {
    units.resize(n);
    release.assign(n, 0);
    pool_of.resize(n);
    long long inputs = 0;
    for (int v = 0; v < n; ++v) {
      if (v == g.root) continue;
      int size = is_block_kind(g.kind[v]) ? g.size[v] : 0;
      units[v] = m.units(m.element[v], g.kind[v], size);
      pool_of[v] = {m.element[v], g.kind[v], size};
      pools[pool_of[v]].push_back(v);
      elements = std::max(elements, m.element[v] + 1);
      if (g.kind[v] == kInput && m.input_values > 0) release[v] = inputs++ * m.input_cycles / m.input_values;
    }
  }
  bool op(int v) const { return v != g.root; }
  long long delay(int u, int c) const { return m.element[u] == m.element[c] ? 0 : m.transfer(m.element[u], m.element[c]); }
  long long occupancy(int v) const { return units[v].pipelined ? 1 : units[v].latency; }
  /// Units a pool can use: no more than it has operations.
  long long usable(int v) const {
    return std::min<long long>(units[v].count, static_cast<long long>(pools.at(pool_of[v]).size()));
  }
  std::vector<std::pair<int, int>> edges() const {
    std::vector<std::pair<int, int>> e;
    for (int u = 0; u < n; ++u) {
      if (!op(u)) continue;
      for (int c : g.children[u]) {
        if (op(c)) e.push_back({u, c});
      }
    }
    return e;
  }
  // Operations by depth-first search, children after parents.
  std::vector<int> topological() const {
    std::vector<int> state(n, 0), order;
    std::function<void(int)> visit = [&](int v) {
      if (state[v] != 0) return;
      state[v] = 1;
      for (int c : g.children[v]) {
        if (op(c)) visit(c);
      }
      order.push_back(v);
    };
    for (int v = 0; v < n; ++v) {
      if (op(v)) visit(v);
    }
    std::reverse(order.begin(), order.end());
    return order;
  }
  std::vector<std::vector<int>> parents() const {
    std::vector<std::vector<int>> p(n);
    for (auto [u, c] : edges()) p[c].push_back(u);
    return p;
  }
};

inline long long ceil_div(long long a, long long b) { return (a + b - 1) / b; }

// max over k of (k-th largest distinct figure + (ceil(k / m) - 1) * occ) for neighbours in one pool.
inline long long contention(std::vector<std::pair<long long, int>> figures, long long m, long long occ) {
  std::sort(figures.begin(), figures.end());
  figures.erase(std::unique(figures.begin(), figures.end()), figures.end());
  std::sort(figures.begin(), figures.end(), [](auto a, auto b) { return a.first > b.first; });
  long long best = 0;
  for (size_t k = 1; k <= figures.size(); ++k) {
    best = std::max(best, figures[k - 1].first + (ceil_div(static_cast<long long>(k), m) - 1) * occ);
  }
  return best;
}

// Heads, tails and the pool bound by their definitions.
inline long long pool_bound(const Model& md, long long* critical_path) {
  std::vector<int> order = md.topological();
  std::vector<std::vector<int>> parents = md.parents();
  std::vector<long long> head(md.n, 0), tail(md.n, 0), chain(md.n, 0);
  for (int v : order) {
    std::map<std::tuple<int, int, int>, std::vector<std::pair<long long, int>>> by_pool;
    for (int u : parents[v]) by_pool[md.pool_of[u]].push_back({head[u], u});
    long long h = md.release[v];
    for (auto& [pool, list] : by_pool) {
      int u = list[0].second;
      h = std::max(h, contention(list, md.usable(u), md.occupancy(u)) + md.units[u].latency + md.delay(u, v));
    }
    head[v] = h;
  }
  *critical_path = 0;
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    int v = *it;
    std::map<std::tuple<int, int, int>, std::vector<std::pair<long long, int>>> by_pool;
    long long longest = 0;
    for (int c : md.g.children[v]) {
      if (!md.op(c)) continue;
      by_pool[md.pool_of[c]].push_back({tail[c], c});
      longest = std::max(longest, chain[c] + md.delay(v, c));
    }
    long long after = 0;
    for (auto& [pool, list] : by_pool) {
      int c = list[0].second;
      after = std::max(after, contention(list, md.usable(c), md.occupancy(c)) + md.delay(v, c));
    }
    tail[v] = md.units[v].latency + after;
    chain[v] = md.units[v].latency + longest;
    *critical_path = std::max(*critical_path, md.release[v] + chain[v]);
  }
  long long bound = 0;
  for (auto& [pool, members] : md.pools) {
    long long m = md.usable(members[0]), occ = md.occupancy(members[0]);
    std::set<long long> heads, tails;
    for (int v : members) heads.insert(head[v]), tails.insert(tail[v]);
    for (long long a : heads) {
      for (long long b : tails) {
        long long count = 0;
        for (int v : members) count += head[v] >= a && tail[v] >= b ? 1 : 0;
        if (count > 0) bound = std::max(bound, a + ceil_div(count * occ, m) - occ + b);
      }
    }
  }
  return bound;
}

/// A value from u to c, and when it starts across its channel (the producer's finish on one element).
struct Value {
  int u, c;
  long long ready, send;
};

// Every value with its send cycle: across a channel with a capacity, values go in the order they are
// ready (then producer, then consumer number), at most `capacity` per cycle.
inline std::vector<Value> values_of(const Model& md, const std::vector<CheckedSlot>& s) {
  std::vector<Value> values;
  for (auto [u, c] : md.edges()) values.push_back({u, c, s[u].finish, s[u].finish});
  if (md.m.channel_capacity <= 0) return values;
  std::map<std::pair<int, int>, std::vector<Value*>> channels;
  for (Value& v : values) {
    if (md.m.element[v.u] != md.m.element[v.c]) channels[{md.m.element[v.u], md.m.element[v.c]}].push_back(&v);
  }
  for (auto& [channel, list] : channels) {
    std::sort(list.begin(), list.end(), [](const Value* a, const Value* b) {
      return std::tie(a->ready, a->u, a->c) < std::tie(b->ready, b->u, b->c);
    });
    long long cycle = -1, used = 0;
    for (Value* v : list) {
      long long send = std::max(v->ready, cycle);
      if (send == cycle && used == md.m.channel_capacity) ++send;
      if (send != cycle) cycle = send, used = 0;
      ++used;
      v->send = send;
    }
  }
  return values;
}

// The most intervals [from, to) that hold one cycle, per index.
inline std::map<long long, long long> most_at_once(const std::vector<std::tuple<long long, long long, long long>>& spans) {
  std::map<long long, std::vector<std::pair<long long, int>>> events;
  for (auto [index, from, to] : spans) {
    if (to <= from) continue;
    events[index].push_back({from, 1});
    events[index].push_back({to, -1});
  }
  std::map<long long, long long> most;
  for (auto& [index, list] : events) {
    std::sort(list.begin(), list.end());  // an interval ending at t is gone before one starting at t
    long long now = 0;
    for (auto [at, delta] : list) most[index] = std::max(most[index], now += delta);
  }
  return most;
}

}  // namespace validator_detail

/// "" when `slots` is a valid schedule of `g` on `machine`, else the first violation found; fills
/// `figures` with the makespan, both lower bounds and the pressure computed afresh.
inline std::string check_schedule(const CheckedGraph& g, const CheckedMachine& machine,
                                  const std::vector<CheckedSlot>& slots, CheckedFigures* figures) {
  using namespace validator_detail;
  const int n = static_cast<int>(g.kind.size());
  if (static_cast<int>(slots.size()) != n) return "slot count differs from vertex count";
  Model md(g, machine);
  *figures = CheckedFigures();
  std::map<std::tuple<int, int, int, long long>, std::vector<std::pair<long long, long long>>> busy;
  for (int v = 0; v < n; ++v) {
    const CheckedSlot& s = slots[v];
    std::string at = "vertex " + std::to_string(v) + ": ";
    if (v == g.root) {
      if (s.element != -1 || s.unit != -1 || s.start != -1 || s.finish != -1) return at + "root is scheduled";
      continue;
    }
    if (s.element != machine.element[v]) return at + "wrong element";
    if (s.unit < 0 || s.unit >= md.units[v].count) return at + "no such unit";
    if (s.start < md.release[v]) return at + "starts at " + std::to_string(s.start) + " before its value arrives";
    if (s.finish != s.start + md.units[v].latency) return at + "finish is not start plus latency";
    auto [e, kind, size] = md.pool_of[v];
    busy[{e, kind, size, s.unit}].push_back({s.start, s.start + md.occupancy(v)});
    figures->makespan = std::max(figures->makespan, s.finish);
  }
  for (auto& [unit, spans] : busy) {
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i) {
      if (spans[i].first < spans[i - 1].second) {
        return "unit " + std::to_string(std::get<3>(unit)) + " of kind " + std::to_string(std::get<1>(unit)) +
               " on element " + std::to_string(std::get<0>(unit)) + " takes two operations at cycle " +
               std::to_string(spans[i].first);
      }
    }
  }
  std::vector<Value> values = values_of(md, slots);
  std::vector<std::tuple<long long, long long, long long>> held, flight;
  std::map<std::pair<int, int>, long long> channel_number;
  for (const Value& v : values) {
    int from = machine.element[v.u], to = machine.element[v.c];
    long long arrives = v.send + md.delay(v.u, v.c);
    if (slots[v.c].start < arrives) {
      return "vertex " + std::to_string(v.u) + ": child " + std::to_string(v.c) + " starts at " +
             std::to_string(slots[v.c].start) + " before its operand arrives at " + std::to_string(arrives);
    }
    held.push_back({to, arrives, slots[v.c].start});
    if (from != to) {
      held.push_back({from, v.ready, v.send});
      auto it = channel_number.emplace(std::make_pair(from, to), static_cast<long long>(channel_number.size())).first;
      flight.push_back({it->second, v.send, arrives});
    }
  }
  if (machine.input_values > 0) {
    for (int v = 0; v < n; ++v) {
      if (v != g.root && g.kind[v] == kInput) held.push_back({machine.element[v], md.release[v], slots[v].start});
    }
  }
  figures->held.assign(static_cast<size_t>(md.elements), 0);
  for (auto [e, most] : most_at_once(held)) figures->held[static_cast<size_t>(e)] = most;
  for (auto [c, most] : most_at_once(flight)) figures->in_flight = std::max(figures->in_flight, most);
  figures->pool_bound = pool_bound(md, &figures->critical_path);
  return "";
}

/// "" when `slots` (transform 0's cycles) is a valid modulo schedule of period `period`: transform k
/// runs every vertex `k * period` cycles later on the same unit. Also checks the inputs' arrival and
/// the outputs' order (in vertex order, and all before the next transform's); fills `figures` with
/// the period's lower bound, the latency and the steady state's pressure (without a channel
/// capacity; with one, that an order of the values across each channel meets every consumer).
inline std::string check_stream(const CheckedGraph& g, const CheckedMachine& machine,
                                const std::vector<CheckedSlot>& slots, long long period, CheckedFigures* figures) {
  using namespace validator_detail;
  const int n = static_cast<int>(g.kind.size());
  if (static_cast<int>(slots.size()) != n) return "slot count differs from vertex count";
  if (period < 1) return "period below 1";
  Model md(g, machine);
  *figures = CheckedFigures();
  std::map<std::tuple<int, int, int, long long>, std::vector<bool>> taken;
  std::vector<int> outputs;
  for (int v = 0; v < n; ++v) {
    const CheckedSlot& s = slots[v];
    std::string at = "vertex " + std::to_string(v) + ": ";
    if (v == g.root) {
      if (s.element != -1 || s.unit != -1) return at + "root is scheduled";
      continue;
    }
    if (s.element != machine.element[v]) return at + "wrong element";
    if (s.unit < 0 || s.unit >= md.units[v].count) return at + "no such unit";
    if (s.start < md.release[v]) return at + "starts before its value arrives";
    if (s.finish != s.start + md.units[v].latency) return at + "finish is not start plus latency";
    if (md.occupancy(v) > period) return at + "its unit is busy longer than a period";
    auto [e, kind, size] = md.pool_of[v];
    std::vector<bool>& cycles = taken[{e, kind, size, s.unit}];
    cycles.resize(static_cast<size_t>(period), false);
    for (long long t = s.start; t < s.start + md.occupancy(v); ++t) {
      if (cycles[static_cast<size_t>(t % period)]) return at + "its unit is taken at cycle " + std::to_string(t % period) + " of the period";
      cycles[static_cast<size_t>(t % period)] = true;
    }
    figures->latency = std::max(figures->latency, s.finish);
    if (g.kind[v] == kOutput) outputs.push_back(v);
  }
  for (size_t i = 1; i < outputs.size(); ++i) {
    if (slots[outputs[i]].start < slots[outputs[i - 1]].start) return "output " + std::to_string(outputs[i]) + " leaves before the one before it";
  }
  if (!outputs.empty() && slots[outputs.back()].start > slots[outputs.front()].start + period) {
    return "the last output leaves after the next transform's first";
  }
  std::vector<std::tuple<long long, long long, long long>> held, flight;
  std::map<std::pair<int, int>, long long> channel_number;
  std::map<long long, long long> crossing;
  for (auto [u, c] : md.edges()) {
    long long arrives = slots[u].finish + md.delay(u, c);
    int from = machine.element[u], to = machine.element[c];
    if (from != to) ++crossing[channel_number.emplace(std::make_pair(from, to), static_cast<long long>(channel_number.size())).first->second];
    if (machine.channel_capacity > 0 && from != to) continue;  // checked below
    if (slots[c].start < arrives) return "vertex " + std::to_string(c) + " starts before its operand from " + std::to_string(u) + " arrives";
    held.push_back({to, arrives, slots[c].start});
    if (from != to) flight.push_back({channel_number[{from, to}], slots[u].finish, arrives});
  }
  if (machine.input_values > 0) {
    for (int v = 0; v < n; ++v) {
      if (v != g.root && g.kind[v] == kInput) held.push_back({machine.element[v], md.release[v], slots[v].start});
    }
  }
  if (machine.channel_capacity > 0) {
    // Enough transforms that one is in its steady state: every channel's values, earliest deadline
    // first, at most the capacity per cycle.
    long long transforms = figures->latency / period + 3;
    for (auto& [channel, number] : channel_number) {
      std::vector<std::pair<long long, long long>> due;  // (ready, latest send)
      for (auto [u, c] : md.edges()) {
        if (std::make_pair(machine.element[u], machine.element[c]) != channel) continue;
        for (long long k = 0; k < transforms; ++k) {
          due.push_back({slots[u].finish + k * period, slots[c].start - md.delay(u, c) + k * period});
        }
      }
      std::sort(due.begin(), due.end());
      std::multiset<long long> waiting;
      size_t next = 0;
      for (long long t = due.empty() ? 0 : due[0].first; next < due.size() || !waiting.empty(); ++t) {
        while (next < due.size() && due[next].first <= t) waiting.insert(due[next++].second);
        for (long long sent = 0; sent < machine.channel_capacity && !waiting.empty(); ++sent) {
          if (*waiting.begin() < t) return "a value misses its consumer on a channel with a capacity";
          waiting.erase(waiting.begin());
        }
      }
    }
  }
  // The steady state: every transform's intervals, counted at each cycle of one period.
  auto periodic = [&](const std::vector<std::tuple<long long, long long, long long>>& spans) {
    std::map<long long, long long> most;
    for (long long t = 0; t < period; ++t) {
      std::map<long long, long long> count;
      for (auto [index, from, to] : spans) {
        for (long long k = (from - t) / period - 1; t + k * period < to; ++k) {
          if (t + k * period >= from) ++count[index];
        }
      }
      for (auto [index, c] : count) most[index] = std::max(most[index], c);
    }
    return most;
  };
  figures->held.assign(static_cast<size_t>(md.elements), 0);
  for (auto [e, most] : periodic(held)) figures->held[static_cast<size_t>(e)] = most;
  for (auto [c, most] : periodic(flight)) figures->in_flight = std::max(figures->in_flight, most);
  // The bound: the busiest pool's work, one transform's input stream and each channel's values.
  figures->period_bound = 1;
  for (auto& [pool, members] : md.pools) {
    long long work = md.occupancy(members[0]) * ceil_div(static_cast<long long>(members.size()), md.usable(members[0]));
    figures->period_bound = std::max(figures->period_bound, work);
  }
  for (int v = 0; v < n; ++v) {
    if (v != g.root && g.kind[v] == kInput && machine.input_values > 0) {
      figures->period_bound = std::max(figures->period_bound, md.release[v] + 1);
    }
  }
  if (machine.channel_capacity > 0) {
    for (auto [channel, count] : crossing) figures->period_bound = std::max(figures->period_bound, ceil_div(count, machine.channel_capacity));
  }
  return "";
}

}  // namespace vexa_test

#endif  // VEXA_TESTS_SCHEDULE_VALIDATOR_H_
