#include "schedule/scheduler.h"

#include <algorithm>
#include <queue>
#include <string>
#include <unordered_map>
#include <utility>

#include "components/device_kind.h"

namespace {

/// Directed graph of the operations, out-edges in CSR form with the delay each edge adds.
struct OperationGraph {
  int32_t vertex_count = 0;
  std::vector<int64_t> begin;  // vertex_count + 1 offsets
  std::vector<int32_t> to;
  std::vector<int64_t> delay;
};

/// The same edges, turned round.
OperationGraph reversed(const OperationGraph& g) {
  OperationGraph r;
  r.vertex_count = g.vertex_count;
  r.begin.assign(static_cast<size_t>(g.vertex_count) + 1, 0);
  for (int32_t head : g.to) ++r.begin[static_cast<size_t>(head) + 1];
  for (size_t v = 0; v < static_cast<size_t>(g.vertex_count); ++v) r.begin[v + 1] += r.begin[v];
  r.to.resize(g.to.size());
  r.delay.resize(g.delay.size());
  std::vector<int64_t> fill(r.begin.begin(), r.begin.end() - 1);
  for (int32_t u = 0; u < g.vertex_count; ++u) {
    for (int64_t k = g.begin[static_cast<size_t>(u)]; k < g.begin[static_cast<size_t>(u) + 1]; ++k) {
      size_t slot = static_cast<size_t>(fill[static_cast<size_t>(g.to[static_cast<size_t>(k)])]++);
      r.to[slot] = u;
      r.delay[slot] = g.delay[static_cast<size_t>(k)];
    }
  }
  return r;
}

/// The units of one kind (and block size) on one element.
struct Pool {
  int32_t element = 0;
  UnitSpec spec;
};

/// Cycles a unit of `spec` is taken by one operation.
int64_t occupancy(const UnitSpec& spec) { return spec.pipelined ? 1 : spec.latency; }

/// Vertices in an order where every edge goes forward; fewer than the operations on a cycle.
std::vector<int32_t> topological_order(const OperationGraph& g, const std::vector<int32_t>& pool_of) {
  std::vector<int32_t> waiting(static_cast<size_t>(g.vertex_count), 0);
  for (int32_t head : g.to) ++waiting[static_cast<size_t>(head)];
  std::vector<int32_t> order;
  order.reserve(static_cast<size_t>(g.vertex_count));
  for (int32_t v = 0; v < g.vertex_count; ++v) {
    if (pool_of[static_cast<size_t>(v)] >= 0 && waiting[static_cast<size_t>(v)] == 0) order.push_back(v);
  }
  for (size_t i = 0; i < order.size(); ++i) {
    int32_t u = order[i];
    for (int64_t k = g.begin[static_cast<size_t>(u)]; k < g.begin[static_cast<size_t>(u) + 1]; ++k) {
      int32_t v = g.to[static_cast<size_t>(k)];
      if (--waiting[static_cast<size_t>(v)] == 0) order.push_back(v);
    }
  }
  return order;
}

/// Per vertex: its latency plus the longest path of delays and latencies after it.
std::vector<int64_t> longest_path_after(const OperationGraph& g, const std::vector<int32_t>& order,
                                        const std::vector<int64_t>& latency) {
  std::vector<int64_t> length(static_cast<size_t>(g.vertex_count), 0);
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    int32_t u = *it;
    int64_t tail = 0;
    for (int64_t k = g.begin[static_cast<size_t>(u)]; k < g.begin[static_cast<size_t>(u) + 1]; ++k) {
      tail = std::max(tail, g.delay[static_cast<size_t>(k)] + length[static_cast<size_t>(g.to[static_cast<size_t>(k)])]);
    }
    length[static_cast<size_t>(u)] = latency[static_cast<size_t>(u)] + tail;
  }
  return length;
}

/// Start cycle and unit of every operation of a list schedule.
struct ListResult {
  std::vector<int64_t> start;
  std::vector<int32_t> unit;
  int64_t makespan = 0;
};

/// An operation waiting for a unit; the largest goes first.
struct Ready {
  int64_t priority = 0;
  /// Another operand of one of its consumers has already started: running this one completes
  /// that consumer's operands sooner, so it goes ahead of its equals.
  bool partner_started = false;
  int32_t vertex = 0;
  bool operator<(const Ready& o) const {
    if (priority != o.priority) return priority < o.priority;
    if (partner_started != o.partner_started) return !partner_started;
    return vertex > o.vertex;
  }
};

/// List-schedules the operations of `g` (those with pool_of >= 0; `back` holds the same edges turned
/// round) on `pools`, highest `priority` first, then those whose partners have started, then the
/// lower vertex number; it walks only the cycles at which something happens.
ListResult list_schedule(const OperationGraph& g, const OperationGraph& back, const std::vector<int32_t>& pool_of,
                         const std::vector<Pool>& pools, const std::vector<int64_t>& latency,
                         const std::vector<int64_t>& priority) {
  using Timed = std::pair<int64_t, int32_t>;  // (cycle, vertex or pool or unit): smallest first
  using MinHeap = std::priority_queue<Timed, std::vector<Timed>, std::greater<Timed>>;

  const size_t n = static_cast<size_t>(g.vertex_count);
  struct PoolState {
    std::priority_queue<Ready> ready;
    MinHeap units;  // (cycle the unit is next free, unit)
    int64_t wake_at = -1;
    bool queued = false;
  };
  std::vector<PoolState> state(pools.size());
  // A pool never needs more units than it has operations, however many the resource file gives.
  std::vector<int64_t> operations(pools.size(), 0);
  for (int32_t p : pool_of) {
    if (p >= 0) ++operations[static_cast<size_t>(p)];
  }
  for (size_t p = 0; p < pools.size(); ++p) {
    int64_t units = std::min<int64_t>(pools[p].spec.count, operations[p]);
    for (int32_t u = 0; u < units; ++u) state[p].units.push({0, u});
  }

  ListResult result;
  result.start.assign(n, -1);
  result.unit.assign(n, -1);
  std::vector<int32_t> waiting(n, 0);
  for (int32_t head : g.to) ++waiting[static_cast<size_t>(head)];
  std::vector<int64_t> arrival(n, 0);
  std::vector<bool> partner_started(n, false);
  std::vector<bool> is_ready(n, false);
  // Whether a consumer's operands have been flagged; done at its first started operand, so that
  // every operand list is walked once.
  std::vector<bool> partners_flagged(n, false);

  MinHeap pending;  // (arrival of the last operand, vertex)
  MinHeap wakes;    // (cycle a unit of a busy pool frees up, pool)
  std::vector<int32_t> worklist;
  auto make_ready = [&](int32_t v) {
    int32_t p = pool_of[static_cast<size_t>(v)];
    is_ready[static_cast<size_t>(v)] = true;
    state[static_cast<size_t>(p)].ready.push({priority[static_cast<size_t>(v)], partner_started[static_cast<size_t>(v)], v});
    if (!state[static_cast<size_t>(p)].queued) {
      state[static_cast<size_t>(p)].queued = true;
      worklist.push_back(p);
    }
  };
  for (size_t v = 0; v < n; ++v) {
    if (pool_of[v] >= 0 && waiting[v] == 0) pending.push({0, static_cast<int32_t>(v)});
  }

  while (!pending.empty() || !wakes.empty()) {
    int64_t now = pending.empty() ? wakes.top().first
                                  : wakes.empty() ? pending.top().first
                                                  : std::min(pending.top().first, wakes.top().first);
    while (!pending.empty() && pending.top().first <= now) {
      make_ready(pending.top().second);
      pending.pop();
    }
    while (!wakes.empty() && wakes.top().first <= now) {
      auto [cycle, p] = wakes.top();
      wakes.pop();
      PoolState& s = state[static_cast<size_t>(p)];
      if (s.wake_at != cycle) continue;  // superseded by a later wake-up
      s.wake_at = -1;
      if (!s.queued) {
        s.queued = true;
        worklist.push_back(p);
      }
    }
    while (!worklist.empty()) {
      int32_t p = worklist.back();
      worklist.pop_back();
      PoolState& s = state[static_cast<size_t>(p)];
      s.queued = false;
      const UnitSpec& spec = pools[static_cast<size_t>(p)].spec;
      while (!s.ready.empty() && s.units.top().first <= now) {
        int32_t v = s.ready.top().vertex;
        s.ready.pop();
        if (result.start[static_cast<size_t>(v)] >= 0) continue;  // queued again with its partner flag
        int32_t unit = s.units.top().second;
        s.units.pop();
        s.units.push({now + occupancy(spec), unit});
        result.start[static_cast<size_t>(v)] = now;
        result.unit[static_cast<size_t>(v)] = unit;
        int64_t finish = now + latency[static_cast<size_t>(v)];
        result.makespan = std::max(result.makespan, finish);
        for (int64_t k = g.begin[static_cast<size_t>(v)]; k < g.begin[static_cast<size_t>(v) + 1]; ++k) {
          size_t c = static_cast<size_t>(g.to[static_cast<size_t>(k)]);
          arrival[c] = std::max(arrival[c], finish + g.delay[static_cast<size_t>(k)]);
          if (--waiting[c] == 0) pending.push({arrival[c], static_cast<int32_t>(c)});
          if (partners_flagged[c]) continue;
          partners_flagged[c] = true;
          for (int64_t j = back.begin[c]; j < back.begin[c + 1]; ++j) {
            size_t partner = static_cast<size_t>(back.to[static_cast<size_t>(j)]);
            if (partner_started[partner] || result.start[partner] >= 0) continue;
            partner_started[partner] = true;
            if (is_ready[partner]) {
              int32_t q = pool_of[partner];
              state[static_cast<size_t>(q)].ready.push({priority[partner], true, static_cast<int32_t>(partner)});
              if (!state[static_cast<size_t>(q)].queued) {
                state[static_cast<size_t>(q)].queued = true;
                worklist.push_back(q);
              }
            }
          }
        }
      }
      if (!s.ready.empty() && s.wake_at != s.units.top().first) {
        s.wake_at = s.units.top().first;
        wakes.push({s.wake_at, p});
      }
    }
  }
  return result;
}

/// Pool key of a kind and block size on one element: every element number and size keeps its own.
std::pair<int32_t, uint64_t> pool_key(int32_t element, int32_t kind, int32_t size) {
  return {element, (static_cast<uint64_t>(static_cast<uint32_t>(kind)) << 32) | static_cast<uint32_t>(size)};
}

struct PoolKeyHash {
  size_t operator()(const std::pair<int32_t, uint64_t>& k) const {
    return std::hash<uint64_t>()(k.second * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(k.first));
  }
};

/// Per-element tables are sized by the largest element number, which therefore has a limit.
constexpr int32_t kLargestElement = (1 << 24) - 1;

bool is_block(int32_t kind) { return device_kind_info(kind) != nullptr && device_kind_info(kind)->sized; }

bool fail(ResourceError* error, const std::string& message, const std::string& detail) {
  error->message = "ERROR: " + message + ". Aborting.\n";
  error->detail = detail;
  return false;
}

}  // namespace

bool schedule_graph(const PartitionGraph& graph, const std::vector<int32_t>& element_of,
                    const std::vector<std::vector<int>>* distance, const Resources& resources,
                    const ScheduleOptions& options, Schedule* out, ResourceError* error) {
  const size_t n = static_cast<size_t>(graph.vertex_count);
  if (!element_of.empty() && element_of.size() != n) {
    return fail(error, "The partition does not cover the graph",
                std::to_string(element_of.size()) + " elements given for " + std::to_string(n) + " vertices");
  }
  auto element = [&](size_t v) { return element_of.empty() ? 0 : element_of[v]; };

  // One pool per element and kind that the operations use, in order of first use.
  std::vector<Pool> pools;
  std::vector<int32_t> pool_of(n, -1);
  std::vector<int64_t> latency(n, 0);
  std::unordered_map<std::pair<int32_t, uint64_t>, int32_t, PoolKeyHash> pool_number;
  int32_t element_count = 1;
  for (size_t v = 0; v < n; ++v) {
    if (static_cast<int32_t>(v) == graph.root) continue;
    int32_t e = element(v);
    if (e < 0 || e > kLargestElement) {
      return fail(error, "Vertex " + std::to_string(v + 1) + " has no valid processing element",
                  "element numbers run from 0 to " + std::to_string(kLargestElement) + ", not " + std::to_string(e));
    }
    element_count = std::max(element_count, e + 1);
    int32_t kind = graph.kind[v];
    int32_t size = is_block(kind) ? graph.size[v] : 0;
    auto [it, added] = pool_number.emplace(pool_key(e, kind, size), static_cast<int32_t>(pools.size()));
    if (added) {
      const UnitSpec* spec = find_units(resources, e, kind, size);
      if (spec == nullptr || spec->count == 0) {
        std::string word = resource_kind_word(kind);
        std::string what = word.empty() ? "operation kind " + std::to_string(kind) : word;
        if (is_block(kind)) what += " " + std::to_string(size);
        std::string form = word.empty() ? std::string("(this kind cannot be scheduled)")
                                        : "add a line such as \"" + what + " 1 1\" (units latency)";
        return fail(error,
                    resources.file_name + ": no " + what + " units on element " + std::to_string(e) +
                        ", which the graph needs",
                    resources.file_name + ": " + form);
      }
      pools.push_back({e, *spec});
    }
    pool_of[v] = it->second;
    latency[v] = pools[static_cast<size_t>(it->second)].spec.latency;
  }
  if (distance != nullptr) {
    bool square = distance->size() >= static_cast<size_t>(element_count);
    for (size_t a = 0; square && a < static_cast<size_t>(element_count); ++a) {
      square = (*distance)[a].size() >= static_cast<size_t>(element_count);
    }
    if (!square) {
      return fail(error, "The channel distances cover fewer elements than the partition uses",
                  "the schedule uses " + std::to_string(element_count) + " elements");
    }
  }

  // The operations' edges (the root's are left out), each with its transfer delay.
  OperationGraph ops;
  ops.vertex_count = graph.vertex_count;
  ops.begin.assign(n + 1, 0);
  for (size_t u = 0; u < n; ++u) {
    ops.begin[u + 1] = ops.begin[u];
    if (pool_of[u] < 0) continue;
    for (int64_t k = graph.child_begin[u]; k < graph.child_begin[u + 1]; ++k) {
      size_t v = static_cast<size_t>(graph.child[static_cast<size_t>(k)]);
      if (pool_of[v] < 0) continue;
      int64_t delay = 0;
      if (element(u) != element(v)) {
        if (!resources.has_transfer) {
          return fail(error,
                      resources.file_name + ": no transfer latency, and values cross between elements",
                      resources.file_name + ": add a line such as \"transfer 1\"");
        }
        int64_t cost = distance == nullptr ? 1 : (*distance)[static_cast<size_t>(element(u))][static_cast<size_t>(element(v))];
        if (cost < 0) {
          return fail(error, "The channel distance between elements " + std::to_string(element(u)) + " and " +
                                 std::to_string(element(v)) + " is negative",
                      "channel costs are 0 or more");
        }
        delay = cost * resources.transfer_latency;
      }
      ops.to.push_back(static_cast<int32_t>(v));
      ops.delay.push_back(delay);
      ++ops.begin[u + 1];
    }
  }

  std::vector<int32_t> order = topological_order(ops, pool_of);
  size_t operations = 0;
  for (int32_t p : pool_of) operations += p >= 0 ? 1 : 0;
  if (order.size() != operations) {
    return fail(error, "The graph has a cycle and cannot be scheduled",
                std::to_string(operations - order.size()) + " operations lie on or after a cycle");
  }

  std::vector<int64_t> path = longest_path_after(ops, order, latency);
  OperationGraph back = reversed(ops);
  ListResult best = list_schedule(ops, back, pool_of, pools, latency, path);
  Schedule s;
  s.longest_path_makespan = best.makespan;
  if (options.pre_schedule) {
    // Two backward schedules: one ordered by the reversed graph's own longest paths, one by the
    // finish cycles of the forward schedule (what ends late there starts early once turned round).
    // The finish cycles of each order a forward schedule; the shortest of all is kept.
    auto finish_cycles = [&](const ListResult& r) {
      std::vector<int64_t> finish(n, 0);
      for (size_t v = 0; v < n; ++v) finish[v] = pool_of[v] >= 0 ? r.start[v] + latency[v] : 0;
      return finish;
    };
    std::vector<int32_t> back_order(order.rbegin(), order.rend());
    const std::vector<int64_t> back_priorities[] = {longest_path_after(back, back_order, latency), finish_cycles(best)};
    for (const std::vector<int64_t>& back_priority : back_priorities) {
      ListResult backward = list_schedule(back, ops, pool_of, pools, latency, back_priority);
      ListResult forward = list_schedule(ops, back, pool_of, pools, latency, finish_cycles(backward));
      if (s.pre_scheduled_makespan < 0 || forward.makespan < s.pre_scheduled_makespan) {
        s.pre_scheduled_makespan = forward.makespan;
      }
      if (forward.makespan < best.makespan) best = std::move(forward);
    }
  }

  s.element_count = element_count;
  s.element.assign(n, -1);
  s.unit = std::move(best.unit);
  s.start = std::move(best.start);
  s.finish.assign(n, -1);
  s.makespan = best.makespan;
  std::vector<int64_t> busy(pools.size(), 0);
  for (size_t v = 0; v < n; ++v) {
    if (pool_of[v] < 0) continue;
    s.element[v] = element(v);
    s.finish[v] = s.start[v] + latency[v];
    s.critical_path_bound = std::max(s.critical_path_bound, path[v]);
    busy[static_cast<size_t>(pool_of[v])] += occupancy(pools[static_cast<size_t>(pool_of[v])].spec);
  }
  std::vector<int64_t> element_busy(static_cast<size_t>(element_count), 0);
  std::vector<int64_t> element_units(static_cast<size_t>(element_count), 0);
  for (size_t p = 0; p < pools.size(); ++p) {
    int64_t units = pools[p].spec.count;
    s.work_bound = std::max(s.work_bound, (busy[p] + units - 1) / units);
    element_busy[static_cast<size_t>(pools[p].element)] += busy[p];
    element_units[static_cast<size_t>(pools[p].element)] += units;
  }
  s.utilisation.assign(static_cast<size_t>(element_count), 0.0);
  for (size_t e = 0; e < static_cast<size_t>(element_count); ++e) {
    if (element_units[e] > 0 && s.makespan > 0) {
      s.utilisation[e] = static_cast<double>(element_busy[e]) /
                         (static_cast<double>(element_units[e]) * static_cast<double>(s.makespan));
    }
  }
  *out = std::move(s);
  return true;
}
