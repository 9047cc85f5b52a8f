// An independent check of a schedule: written apart from the scheduler, it knows only what a
// schedule must satisfy (dependences, transfer latencies, unit limits per cycle, the bounds).
#ifndef VEXA_TESTS_SCHEDULE_VALIDATOR_H_
#define VEXA_TESTS_SCHEDULE_VALIDATOR_H_

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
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
};

/// Bounds recomputed by the check.
struct CheckedBounds {
  long long makespan = 0;
  long long critical_path = 0;
  long long work = 0;
};

inline bool is_block_kind(int kind) { return kind == 2 || kind == 3 || kind == 4; }

/// "" when `slots` is a valid schedule of `g` on `machine`, else the first violation found; fills
/// `bounds` with the makespan and both lower bounds computed afresh.
inline std::string check_schedule(const CheckedGraph& g, const CheckedMachine& machine,
                                  const std::vector<CheckedSlot>& slots, CheckedBounds* bounds) {
  const int n = static_cast<int>(g.kind.size());
  if (static_cast<int>(slots.size()) != n) return "slot count differs from vertex count";
  auto units_of = [&](int v) {
    int e = machine.element[v];
    return machine.units(e, g.kind[v], is_block_kind(g.kind[v]) ? g.size[v] : 0);
  };
  // Busy cycles per (element, kind, size, unit), checked for overlap below.
  std::map<std::tuple<int, int, int, long long>, std::vector<std::pair<long long, long long>>> busy;
  std::map<std::tuple<int, int, int>, long long> pool_work;
  *bounds = CheckedBounds();
  for (int v = 0; v < n; ++v) {
    const CheckedSlot& s = slots[v];
    std::string at = "vertex " + std::to_string(v) + ": ";
    if (v == g.root) {
      if (s.element != -1 || s.unit != -1 || s.start != -1 || s.finish != -1) return at + "root is scheduled";
      continue;
    }
    if (s.element != machine.element[v]) return at + "wrong element";
    CheckedUnits u = units_of(v);
    if (s.unit < 0 || s.unit >= u.count) return at + "no such unit";
    if (s.start < 0) return at + "negative start";
    if (s.finish != s.start + u.latency) return at + "finish is not start plus latency";
    long long taken = u.pipelined ? 1 : u.latency;
    int size_key = is_block_kind(g.kind[v]) ? g.size[v] : 0;
    busy[{machine.element[v], g.kind[v], size_key, s.unit}].push_back({s.start, s.start + taken});
    pool_work[{machine.element[v], g.kind[v], size_key}] += taken;
    bounds->makespan = std::max(bounds->makespan, s.finish);
    for (int c : g.children[v]) {
      if (c == g.root) continue;
      long long arrives = s.finish;
      if (machine.element[c] != machine.element[v]) arrives += machine.transfer(machine.element[v], machine.element[c]);
      if (slots[c].start < arrives) {
        return at + "child " + std::to_string(c) + " starts at " + std::to_string(slots[c].start) +
               " before its operand arrives at " + std::to_string(arrives);
      }
    }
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
  for (auto& [pool, work] : pool_work) {
    long long count = machine.units(std::get<0>(pool), std::get<1>(pool), std::get<2>(pool)).count;
    bounds->work = std::max(bounds->work, (work + count - 1) / count);
  }
  // Longest path by memoised depth-first search from every vertex (the graph is acyclic).
  std::vector<long long> tail(n, -1);
  std::function<long long(int)> longest = [&](int v) -> long long {
    if (tail[v] >= 0) return tail[v];
    long long best = 0;
    for (int c : g.children[v]) {
      if (c == g.root) continue;
      long long hop = machine.element[c] != machine.element[v] ? machine.transfer(machine.element[v], machine.element[c]) : 0;
      best = std::max(best, hop + longest(c));
    }
    return tail[v] = units_of(v).latency + best;
  };
  for (int v = 0; v < n; ++v) {
    if (v != g.root) bounds->critical_path = std::max(bounds->critical_path, longest(v));
  }
  return "";
}

}  // namespace vexa_test

#endif  // VEXA_TESTS_SCHEDULE_VALIDATOR_H_
