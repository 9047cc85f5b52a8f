/*
 * Turns a partition graph, its assignment to elements and a resource table into the
 * SchedulingProblem the schedulers read, along with an order of the operations in which every edge
 * runs forward. Operations are first grouped into pools, one per element, kind and block size;
 * parent lists, the order and the input arrival cycles are then derived from that grouping. The
 * steps depend on each other: pool_of marks the root with -1 so that later passes skip it, and the
 * fallback order counts down from the parent lists. A refusal fills the error and returns false at
 * once, leaving the problem partly built.
 */
#include "schedule/operation_graph.h"

#include <algorithm>
#include <unordered_map>

#include "components/device_kind.h"

namespace {

/// Per-element tables are sized by the largest element number, which therefore has a limit.
constexpr int32_t kLargestElement = (1 << 24) - 1;

// A kind without an entry in the device table counts as unsized.
bool is_block(int32_t kind) { return device_kind_info(kind) != nullptr && device_kind_info(kind)->sized; }

/// One number for an element, a kind and a block size.
uint64_t pool_key(int32_t element, int32_t kind, int32_t size) {
  // The element takes the low 24 bits, which kLargestElement just fills, the kind the next 8 and
  // the size the upper 32. Element 3, kind 2 and size 4 give 0x0000000402000003. Kinds have to
  // differ in their low 8 bits to get separate pools.
  return static_cast<uint64_t>(static_cast<uint32_t>(element)) | static_cast<uint64_t>(kind & 0xff) << 24 |
         static_cast<uint64_t>(static_cast<uint32_t>(size)) << 32;
}

// The refusal for a kind that element `e` has no units of.
bool missing_units(ResourceError* error, const Resources& resources, int32_t e, int32_t kind, int32_t size) {
  std::string word = resource_kind_word(kind);
  std::string what = word.empty() ? "operation kind " + std::to_string(kind) : word;
  if (is_block(kind)) what += " " + std::to_string(size);
  // A kind with no word in the resource file cannot be supplied by adding a line, so the hint says
  // that instead of showing one.
  std::string form = word.empty() ? std::string("(this kind cannot be scheduled)")
                                  : "add a line such as \"" + what + " 1 1\" (units latency)";
  return schedule_failure(error,
                          resources.file_name + ": no " + what + " units on element " + std::to_string(e) +
                              ", which the graph needs",
                          resources.file_name + ": " + form);
}

// Gives every operation its pool; false with `error` filled on a bad element or a missing kind.
bool assign_pools(const PartitionGraph& graph, const std::vector<int32_t>& element_of, const Resources& resources,
                  SchedulingProblem* p, ResourceError* error) {
  const size_t n = static_cast<size_t>(graph.vertex_count);
  p->pool_of.assign(n, -1);
  std::unordered_map<uint64_t, int32_t> pool_number;
  // A real key equals all ones only with a block size of -1. The first operation therefore takes
  // the table path, and last_pool is set before it serves as an index.
  uint64_t last_key = ~uint64_t{0};
  int32_t last_pool = -1;
  for (size_t v = 0; v < n; ++v) {
    if (static_cast<int32_t>(v) == graph.root) continue;
    int32_t e = element_of.empty() ? 0 : element_of[v];
    if (e < 0 || e > kLargestElement) {
      return schedule_failure(error, "Vertex " + std::to_string(v + 1) + " has no valid processing element",
                              "element numbers run from 0 to " + std::to_string(kLargestElement) + ", not " +
                                  std::to_string(e));
    }
    int32_t kind = graph.kind[v];
    // The size of an unsized kind is dropped, so that its operations share one pool whatever the
    // graph stores for them.
    int32_t size = is_block(kind) ? graph.size[v] : 0;
    uint64_t key = pool_key(e, kind, size);
    if (key != last_key) {  // runs of one kind on one element are the rule, and skip the table
      auto [it, added] = pool_number.emplace(key, static_cast<int32_t>(p->pools.size()));
      if (added) {
        const UnitSpec* spec = find_units(resources, e, kind, size);
        // Zero units are refused like a missing entry. Every pool kept here has operations to run,
        // and the period bound divides by its units.
        if (spec == nullptr || spec->count == 0) return missing_units(error, resources, e, kind, size);
        Pool pool;
        pool.element = e;
        pool.kind = kind;
        pool.size = size;
        pool.unit_count = spec->count;
        pool.latency = spec->latency;
        pool.pipelined = spec->pipelined;
        // A pipelined unit can start an operation every cycle, while a blocking one with latency 5
        // is taken for 5 cycles.
        pool.occupancy = spec->pipelined ? 1 : spec->latency;
        p->pools.push_back(pool);
      }
      last_key = key;
      last_pool = it->second;
    }
    p->pool_of[v] = last_pool;
    ++p->pools[static_cast<size_t>(last_pool)].operations;
    // This is the largest element number plus one, not the number of elements in use: elements 0
    // and 5 alone give 6.
    p->element_count = std::max(p->element_count, e + 1);
    ++p->operation_count;
  }
  // Units beyond the number of operations could never be used, so 8 units for 3 operations become
  // 3. This waits for the loop to end because the operation counts are final only then.
  for (Pool& pool : p->pools) pool.units = std::min(pool.unit_count, pool.operations);
  return true;
}

// Checks that every value crossing elements has a price; builds the parent lists.
bool build_parents(const PartitionGraph& graph, const Resources& resources, SchedulingProblem* p,
                   ResourceError* error) {
  const size_t n = static_cast<size_t>(graph.vertex_count);
  p->parent_begin.assign(n + 1, 0);
  for (size_t u = 0; u < n; ++u) {
    if (p->pool_of[u] < 0) continue;
    int32_t from = p->element_of(static_cast<int32_t>(u));
    for (int64_t k = graph.child_begin[u]; k < graph.child_begin[u + 1]; ++k) {
      int32_t c = graph.child[static_cast<size_t>(k)];
      if (p->pool_of[static_cast<size_t>(c)] < 0) continue;
      int32_t to = p->element_of(c);
      if (from != to) {
        if (!resources.has_transfer) {
          return schedule_failure(error,
                                  resources.file_name + ": no transfer latency, and values cross between elements",
                                  resources.file_name + ": add a line such as \"transfer 1\"");
        }
        // Both indices are within the matrix because build_scheduling_problem compares its size
        // with element_count before calling this.
        if (p->distance != nullptr && (*p->distance)[static_cast<size_t>(from)][static_cast<size_t>(to)] < 0) {
          return schedule_failure(error,
                                  "The channel distance between elements " + std::to_string(from) + " and " +
                                      std::to_string(to) + " is negative",
                                  "channel costs are 0 or more");
        }
      }
      // Counting one place further on lets the running sum below turn counts into start offsets:
      // 2, 0 and 1 parents are stored as 0, 2, 0, 1 and become 0, 2, 2, 3.
      ++p->parent_begin[static_cast<size_t>(c) + 1];
    }
  }
  for (size_t v = 0; v < n; ++v) p->parent_begin[v + 1] += p->parent_begin[v];
  p->parent.resize(static_cast<size_t>(p->parent_begin[n]));
  // These are write positions, one per vertex, that advance as parents are stored while
  // parent_begin keeps the starts. Parallel edges give repeated parents, matching the one
  // countdown per edge in forward_order.
  std::vector<int64_t> fill(p->parent_begin.begin(), p->parent_begin.end() - 1);
  for (size_t u = 0; u < n; ++u) {
    if (p->pool_of[u] < 0) continue;
    for (int64_t k = graph.child_begin[u]; k < graph.child_begin[u + 1]; ++k) {
      int32_t c = graph.child[static_cast<size_t>(k)];
      if (p->pool_of[static_cast<size_t>(c)] >= 0) p->parent[static_cast<size_t>(fill[static_cast<size_t>(c)]++)] = static_cast<int32_t>(u);
    }
  }
  return true;
}

// The operations by stage, and by vertex number within a stage, when every edge runs to a later stage
// (as in every graph the pipeline builds): passes in this order read the graph's arrays in a few
// ascending streams. Empty when some edge does not.
std::vector<int32_t> stage_order(const SchedulingProblem& p) {
  const PartitionGraph& graph = *p.graph;
  const size_t n = static_cast<size_t>(p.vertex_count);
  if (graph.stage.size() != n) return {};
  int32_t stages = 0;
  for (size_t v = 0; v < n; ++v) {
    if (p.pool_of[v] < 0) continue;
    if (graph.stage[v] < 0) return {};
    stages = std::max(stages, graph.stage[v] + 1);
    for (int64_t k = graph.child_begin[v]; k < graph.child_begin[v + 1]; ++k) {
      size_t c = static_cast<size_t>(graph.child[static_cast<size_t>(k)]);
      // An edge within one stage is refused too: vertex 5 feeding vertex 2 of its own stage would
      // be ordered after it, since vertex numbers decide there.
      if (p.pool_of[c] >= 0 && graph.stage[c] <= graph.stage[v]) return {};
    }
  }
  // A counting sort by stage. Vertices 0, 1 and 2 in stages 1, 0 and 1 give the starts 0, 1, 3 and
  // the order 1, 0, 2.
  std::vector<int64_t> begin(static_cast<size_t>(stages) + 1, 0);
  for (size_t v = 0; v < n; ++v) {
    if (p.pool_of[v] >= 0) ++begin[static_cast<size_t>(graph.stage[v]) + 1];
  }
  for (size_t s = 0; s < static_cast<size_t>(stages); ++s) begin[s + 1] += begin[s];
  std::vector<int32_t> order(static_cast<size_t>(p.operation_count));
  for (size_t v = 0; v < n; ++v) {
    if (p.pool_of[v] >= 0) order[static_cast<size_t>(begin[static_cast<size_t>(graph.stage[v])]++)] = static_cast<int32_t>(v);
  }
  return order;
}

// The operations with every edge running forward (Kahn's order); fewer than all when there is a cycle.
std::vector<int32_t> forward_order(const SchedulingProblem& p) {
  const PartitionGraph& graph = *p.graph;
  const size_t n = static_cast<size_t>(p.vertex_count);
  std::vector<int32_t> waiting(n, 0);
  std::vector<int32_t> order;
  order.reserve(static_cast<size_t>(p.operation_count));
  for (size_t v = 0; v < n; ++v) {
    if (p.pool_of[v] < 0) continue;
    waiting[v] = static_cast<int32_t>(p.parent_begin[v + 1] - p.parent_begin[v]);
    if (waiting[v] == 0) order.push_back(static_cast<int32_t>(v));
  }
  // The order serves as its own queue, so its size is read again on each turn. An operation on a
  // cycle, or after one, never counts down to zero and stays out.
  for (size_t i = 0; i < order.size(); ++i) {
    size_t u = static_cast<size_t>(order[i]);
    for (int64_t k = graph.child_begin[u]; k < graph.child_begin[u + 1]; ++k) {
      size_t c = static_cast<size_t>(graph.child[static_cast<size_t>(k)]);
      if (p.pool_of[c] >= 0 && --waiting[c] == 0) order.push_back(static_cast<int32_t>(c));
    }
  }
  return order;
}

}  // namespace

// The result is false in every case, so a caller can report and return in one statement. The error
// pointer must not be null.
bool schedule_failure(ResourceError* error, const std::string& message, const std::string& detail) {
  error->message = "ERROR: " + message + ". Aborting.\n";
  error->detail = detail;
  return false;
}

// The problem keeps pointers to the graph and the distances, so both must outlive it.
bool build_scheduling_problem(const PartitionGraph& graph, const std::vector<int32_t>& element_of,
                              const std::vector<std::vector<int>>* distance, const Resources& resources,
                              SchedulingProblem* out, std::vector<int32_t>* order, ResourceError* error) {
  const size_t n = static_cast<size_t>(graph.vertex_count);
  if (!element_of.empty() && element_of.size() != n) {
    return schedule_failure(error, "The partition does not cover the graph",
                            std::to_string(element_of.size()) + " elements given for " + std::to_string(n) +
                                " vertices");
  }
  SchedulingProblem& p = *out;
  // The pools and counts are built by appending and incrementing, so anything left from an earlier
  // problem has to go first.
  p = SchedulingProblem();
  p.graph = &graph;
  p.vertex_count = graph.vertex_count;
  p.transfer = resources.transfer_latency;
  p.distance = distance;
  p.channel_capacity = resources.channel_capacity;
  if (!assign_pools(graph, element_of, resources, &p, error)) return false;
  if (distance != nullptr) {
    bool square = distance->size() >= static_cast<size_t>(p.element_count);
    for (size_t a = 0; square && a < static_cast<size_t>(p.element_count); ++a) {
      square = (*distance)[a].size() >= static_cast<size_t>(p.element_count);
    }
    if (!square) {
      return schedule_failure(error, "The channel distances cover fewer elements than the partition uses",
                              "the schedule uses " + std::to_string(p.element_count) + " elements");
    }
  }
  if (!build_parents(graph, resources, &p, error)) return false;
  *order = stage_order(p);
  // An empty order can also mean a graph without operations. The second pass is then empty as well
  // and agrees with the count of 0.
  if (order->empty()) *order = forward_order(p);
  if (static_cast<int64_t>(order->size()) != p.operation_count) {
    return schedule_failure(error, "The graph has a cycle and cannot be scheduled",
                            std::to_string(p.operation_count - static_cast<int64_t>(order->size())) +
                                " operations lie on or after a cycle");
  }
  // Without an input rate the arrival list stays empty, which the streaming code takes to mean
  // that inputs are there from cycle 0.
  if (resources.input_values > 0) {
    // Input i (in vertex order) arrives at cycle floor(i * cycles / values).
    p.release.assign(n, 0);
    int64_t index = 0;
    for (size_t v = 0; v < n; ++v) {
      if (p.pool_of[v] < 0 || graph.kind[v] != DEV_INPUT) continue;
      // Only inputs advance the index. With 3 values per 4 cycles, the first four inputs arrive at
      // cycles 0, 1, 2 and 4.
      __int128 at = static_cast<__int128>(index++) * resources.input_cycles / resources.input_values;
      p.release[v] = static_cast<int64_t>(at);  // at most 2^31 * 10^9
    }
  }
  return true;
}
