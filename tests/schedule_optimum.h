// The shortest schedule of a small graph, found by branch and bound, to hold the scheduler against.
//
// Every schedule can be shifted left until no operation can start sooner without moving another
// (an active schedule), and a shortest one is among them. An active schedule is rebuilt exactly when
// its operations are placed one by one in the order of their start cycles, each at the first cycle
// its operands and units allow: so the search places operations one at a time, each at that cycle,
// only in an order of non-decreasing start cycles (of increasing vertex number among equal ones), and
// drops every branch whose lower bound reaches the best makespan known. Twins (operations of one pool
// with the same parents and the same children) can trade places in any schedule, so a twin is placed
// only after the twins of lower number. Nothing here is shared with
// the scheduler; the model of units and transfers is the validator's.
#ifndef VEXA_TESTS_SCHEDULE_OPTIMUM_H_
#define VEXA_TESTS_SCHEDULE_OPTIMUM_H_

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <tuple>
#include <vector>

#include "tests/schedule_validator.h"

namespace vexa_test {

/// The result of a search: the shortest makespan found, and whether the search proved it shortest.
struct Optimum {
  long long makespan = 0;
  bool proven = false;
  long long nodes = 0;
};

/// Searches for a schedule of `g` on `machine` (no input rate or channel capacity) shorter than
/// `known` (the makespan of a schedule at hand), visiting at most `node_limit` nodes.
inline Optimum shortest_schedule(const CheckedGraph& g, const CheckedMachine& machine, long long known,
                                 long long node_limit) {
  const int n = static_cast<int>(g.kind.size());
  std::vector<int> ops;
  std::vector<int> pool(n, -1);
  std::map<std::tuple<int, int, int>, int> pool_number;
  std::vector<long long> capacity, occupancy;
  std::vector<long long> latency(n, 0);
  for (int v = 0; v < n; ++v) {
    if (v == g.root) continue;
    ops.push_back(v);
    int size = is_block_kind(g.kind[v]) ? g.size[v] : 0;
    auto [it, added] = pool_number.emplace(std::make_tuple(machine.element[v], g.kind[v], size), static_cast<int>(capacity.size()));
    CheckedUnits u = machine.units(machine.element[v], g.kind[v], size);
    if (added) {
      capacity.push_back(u.count);
      occupancy.push_back(u.pipelined ? 1 : u.latency);
    }
    pool[v] = it->second;
    latency[v] = u.latency;
  }
  auto delay = [&](int u, int c) { return machine.element[u] == machine.element[c] ? 0LL : machine.transfer(machine.element[u], machine.element[c]); };
  std::vector<std::vector<std::pair<int, long long>>> preds(n);  // (parent, delay)
  for (int u : ops) {
    for (int c : g.children[u]) {
      if (c != g.root) preds[c].push_back({u, delay(u, c)});
    }
  }
  // The twin of next lower number of every operation, or -1.
  std::vector<int> twin_before(n, -1);
  {
    std::map<std::tuple<int, std::vector<int>, std::vector<int>>, int> last_twin;
    for (int v : ops) {
      std::vector<int> parents, children;
      for (auto [u, d] : preds[v]) parents.push_back(u);
      for (int c : g.children[v]) {
        if (c != g.root) children.push_back(c);
      }
      std::sort(parents.begin(), parents.end());
      std::sort(children.begin(), children.end());
      auto [it, added] = last_twin.emplace(std::make_tuple(pool[v], parents, children), v);
      if (!added) {
        twin_before[v] = it->second;
        it->second = v;
      }
    }
  }
  // Longest chain after each operation's start, for the bounds.
  std::vector<long long> tail(n, -1);
  std::function<long long(int)> chain = [&](int v) -> long long {
    if (tail[v] >= 0) return tail[v];
    long long best = 0;
    for (int c : g.children[v]) {
      if (c != g.root) best = std::max(best, delay(v, c) + chain(c));
    }
    return tail[v] = latency[v] + best;
  };
  for (int v : ops) chain(v);
  // Operations with their parents first, for the bound's sweep.
  std::vector<int> forward;
  {
    std::vector<int> state(n, 0);
    std::function<void(int)> visit = [&](int v) {
      if (state[v] != 0) return;
      state[v] = 1;
      for (auto [u, d] : preds[v]) visit(u);
      forward.push_back(v);
    };
    for (int v : ops) visit(v);
  }

  Optimum result;
  result.makespan = known;
  const long long horizon = known + 1;
  // Units taken per pool per cycle (starts for pipelined units, busy ones for blocking).
  std::vector<std::vector<long long>> load(capacity.size(), std::vector<long long>(static_cast<size_t>(horizon) + 1, 0));
  std::vector<long long> start(n, -1);
  std::vector<int> placed_parents(n, 0);
  long long placed = 0;

  // The first cycle from `from` at which v's pool has a unit for it, or horizon.
  auto first_fit = [&](int v, long long from) {
    const std::vector<long long>& l = load[static_cast<size_t>(pool[v])];
    long long occ = occupancy[static_cast<size_t>(pool[v])], cap = capacity[static_cast<size_t>(pool[v])];
    for (long long t = from; t + latency[v] <= known; ++t) {
      bool fits = true;
      for (long long k = t; k < t + occ && fits; ++k) fits = l[static_cast<size_t>(k)] < cap;
      if (fits) return t;
    }
    return horizon;
  };
  // The longest transfer after each operation: a value ready that long before the last start may
  // still hold a consumer back.
  std::vector<long long> longest_transfer(n, 0);
  for (int v : ops) {
    for (int c : g.children[v]) {
      if (c != g.root) longest_transfer[v] = std::max(longest_transfer[v], delay(v, c));
    }
  }
  // States seen, by what decides their future: the last start, the operations placed with the cycles
  // their values are ready (from the last start on), the units taken from then on; with the
  // makespan so far. A state reached again with no shorter makespan so far has nothing new to find.
  std::map<std::vector<long long>, long long> seen;
  std::function<void(long long, int, long long)> search = [&](long long last_start, int last_vertex, long long end) {
    if (++result.nodes > node_limit) return;
    {
      std::vector<long long> key = {last_start, last_vertex};
      for (int v : ops) {
        key.push_back(start[v] < 0 ? -1 - 2 * known : std::max(-longest_transfer[v], start[v] + latency[v] - last_start));
      }
      for (size_t q = 0; q < capacity.size(); ++q) {
        for (long long t = last_start; t < std::min(horizon, last_start + occupancy[q]); ++t) key.push_back(load[q][static_cast<size_t>(t)]);
      }
      auto [it, added] = seen.emplace(std::move(key), end);
      if (!added) {
        if (it->second <= end) return;  // reached before with no longer a makespan so far
        it->second = end;
      }
    }
    if (placed == static_cast<long long>(ops.size())) {
      if (end < result.makespan) result.makespan = end;
      return;
    }
    // Bound: every unplaced operation starts at last_start or later and after its placed operands.
    std::vector<long long> earliest(n, -1), reach(n, -1);
    std::vector<long long> remaining(capacity.size(), 0), pool_from(capacity.size(), horizon), pool_tail(capacity.size(), horizon);
    long long bound = end;
    for (int v : forward) {
      if (start[v] >= 0) continue;
      long long e = last_start, r = last_start;
      for (auto [u, d] : preds[v]) {
        if (start[u] >= 0) {
          e = std::max(e, start[u] + latency[u] + d);
        } else {
          r = std::max(r, reach[u] + latency[u] + d);
        }
      }
      earliest[v] = e;
      reach[v] = std::max(e, r);
      bound = std::max(bound, reach[v] + tail[v]);
      bound = std::max(bound, e + tail[v]);
      size_t q = static_cast<size_t>(pool[v]);
      ++remaining[q];
      pool_from[q] = std::min(pool_from[q], e);
      pool_tail[q] = std::min(pool_tail[q], tail[v]);
    }
    for (size_t q = 0; q < capacity.size(); ++q) {
      if (remaining[q] > 0) {
        long long m = std::min(capacity[q], remaining[q]);
        bound = std::max(bound, pool_from[q] + ((remaining[q] + m - 1) / m - 1) * occupancy[q] + pool_tail[q]);
      }
    }
    if (bound >= result.makespan) return;
    // Candidates: operations whose operands are all placed, earliest fit first.
    std::vector<std::tuple<long long, long long, int>> candidates;  // (start, -tail, vertex)
    for (int v : ops) {
      if (start[v] >= 0 || placed_parents[v] != static_cast<int>(preds[v].size())) continue;
      if (twin_before[v] >= 0 && start[twin_before[v]] < 0) continue;
      long long t = first_fit(v, earliest[v]);
      if (t >= horizon) continue;
      if (t == last_start && v < last_vertex) continue;  // equal starts go by vertex number
      candidates.push_back({t, -tail[v], v});
    }
    std::sort(candidates.begin(), candidates.end());
    for (auto [t, negative_tail, v] : candidates) {
      if (t + tail[v] >= result.makespan) continue;
      size_t q = static_cast<size_t>(pool[v]);
      for (long long k = t; k < t + occupancy[q]; ++k) ++load[q][static_cast<size_t>(k)];
      start[v] = t;
      ++placed;
      for (int c : g.children[v]) {
        if (c != g.root) ++placed_parents[c];
      }
      search(t, v, std::max(end, t + latency[v]));
      for (int c : g.children[v]) {
        if (c != g.root) --placed_parents[c];
      }
      --placed;
      start[v] = -1;
      for (long long k = t; k < t + occupancy[q]; ++k) --load[q][static_cast<size_t>(k)];
      if (result.nodes > node_limit) return;
    }
  };
  search(0, -1, 0);
  result.proven = result.nodes <= node_limit;
  return result;
}

}  // namespace vexa_test

#endif  // VEXA_TESTS_SCHEDULE_OPTIMUM_H_
