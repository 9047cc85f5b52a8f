/*
 * Computes the numbers behind a view page from the graph, the placement and, when present, the
 * topology and the schedule. Vertices are first sorted into classes, which carry the weight and
 * busy time that later sums read. One pass over the drawn nodes finds the range of stages, a
 * second adds up nodes and work, and the edges between elements then feed the channel traffic. The
 * occupancy comes last, as it needs the bucket size chosen from the makespan.
 */
#include "view/view_figures.h"

#include <algorithm>
#include <queue>
#include <utility>

#include "components/device_kind.h"

namespace {

// Without a placement every vertex counts as element 0.
int32_t element_of(const ViewInput& input, uint32_t v) { return input.element != nullptr ? (*input.element)[v] : 0; }

// The same key for both directions of a channel: (2, 1) and (1, 2) both give 1 in the high half
// and 2 in the low half.
uint64_t pair_key(int32_t a, int32_t b) {
  if (a > b) std::swap(a, b);
  return static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32 | static_cast<uint32_t>(b);
}

// Busy unit-cycles of every element in each bucket of the schedule, and the units each element has
// of the kinds it runs, as the scheduler counts them for its utilisation.
void add_occupancy(const ViewInput& input, VertexClasses& classes, ViewFigures& f) {
  const Schedule& s = *input.schedule;
  const DataFlowGraph& g = *input.graph;
  const int32_t k = f.element_count;
  // Kinds (with their block size) each element runs.
  std::vector<std::vector<std::pair<int32_t, int32_t>>> kinds(static_cast<size_t>(k));
  int64_t last_key = -1;
  for (uint32_t v = 0; v < g.vertex_count(); ++v) {
    // A negative start marks a vertex that is not scheduled; it occupies no unit.
    if (s.start[v] < 0) continue;
    const int32_t e = element_of(input, v);
    // Element, kind and size in one number. A run of equal vertices stops here, and the search of
    // the list below catches repeats that are not consecutive.
    const int64_t key = static_cast<int64_t>(e) << 40 ^ static_cast<int64_t>(g.kind[v]) << 32 ^ g.size[v];
    if (key == last_key) continue;
    last_key = key;
    auto& list = kinds[static_cast<size_t>(e)];
    std::pair<int32_t, int32_t> kind_size{g.kind[v], g.size[v]};
    if (std::find(list.begin(), list.end(), kind_size) == list.end()) list.push_back(kind_size);
  }
  f.element_units.assign(static_cast<size_t>(k), 0);
  for (int32_t e = 0; e < k; ++e) {
    for (const auto& [kind, size] : kinds[static_cast<size_t>(e)]) {
      const UnitSpec* spec = find_units(*input.resources, e, kind, size);
      if (spec != nullptr) f.element_units[static_cast<size_t>(e)] += spec->count;
    }
  }
  // The units above are wanted even when no buckets were asked for.
  if (f.bucket_count == 0) return;
  std::vector<int64_t> busy(static_cast<size_t>(k) * static_cast<size_t>(f.bucket_count), 0);
  for (uint32_t v = 0; v < g.vertex_count(); ++v) {
    if (s.start[v] < 0) continue;
    const int64_t from = s.start[v];
    // Cut at the makespan, so that the loop below cannot step past the element's last bucket.
    const int64_t to = std::min(s.makespan, from + classes.classes()[static_cast<size_t>(classes.of(v))].busy);
    int64_t* row = busy.data() + static_cast<size_t>(element_of(input, v)) * static_cast<size_t>(f.bucket_count);
    for (int64_t b = from / f.bucket_cycles; b * f.bucket_cycles < to; ++b) {
      // Adds the overlap with each bucket: with buckets of 10 cycles, a unit busy from 8 to 23
      // adds 2, 10 and 3.
      row[b] += std::min(to, (b + 1) * f.bucket_cycles) - std::max(from, b * f.bucket_cycles);
    }
  }
  f.occupancy.assign(busy.size(), 0);
  for (int32_t e = 0; e < k; ++e) {
    const int64_t units = f.element_units[static_cast<size_t>(e)];
    for (int32_t b = 0; b < f.bucket_count; ++b) {
      // The last bucket may be shorter: a makespan of 25 in buckets of 10 gives widths 10, 10 and
      // 5.
      const int64_t width = std::min(s.makespan, (b + 1) * f.bucket_cycles) - b * f.bucket_cycles;
      const size_t at = static_cast<size_t>(e) * static_cast<size_t>(f.bucket_count) + static_cast<size_t>(b);
      if (units > 0 && width > 0) {
        // Thousandths, rounded to nearest: 20 busy cycles on 3 units over 10 cycles give (20000 +
        // 15) / 30 = 667.
        f.occupancy[at] = static_cast<int32_t>((busy[at] * 1000 + units * width / 2) / (units * width));
      }
    }
  }
}

}  // namespace

// Keeps a reference, so the input must outlive this object.
VertexClasses::VertexClasses(const ViewInput& input) : input_(input) {}

// Looks the unit up once per element, kind and size, and remembers the answer, even the 0 of a
// vertex without a unit. It reads the resources, so `of` calls it only for scheduled vertices.
int64_t VertexClasses::busy_cycles(uint32_t v) {
  const DataFlowGraph& g = *input_.graph;
  const int32_t e = element_of(input_, v);
  const uint64_t key = static_cast<uint64_t>(e) << 40 ^ static_cast<uint64_t>(g.kind[v]) << 32 ^
                       static_cast<uint32_t>(g.size[v]);
  auto it = busy_of_unit_.find(key);
  if (it != busy_of_unit_.end()) return it->second;
  const UnitSpec* spec = find_units(*input_.resources, e, g.kind[v], g.size[v]);
  const int64_t busy = spec == nullptr ? 0 : spec->pipelined ? 1 : spec->latency;
  busy_of_unit_.emplace(key, busy);
  return busy;
}

int32_t VertexClasses::of(uint32_t v) {
  const DataFlowGraph& g = *input_.graph;
  NodeClass c;
  c.stage = g.stage[v];
  c.kind = g.kind[v];
  c.size = g.size[v];
  if (input_.schedule != nullptr && input_.schedule->start[v] >= 0) {
    c.duration = input_.schedule->finish[v] - input_.schedule->start[v];
    c.busy = busy_cycles(v);
  }
  if (last_class_ >= 0 && c.stage == last_.stage && c.kind == last_.kind && c.size == last_.size &&
      c.duration == last_.duration && c.busy == last_.busy) {
    return last_class_;
  }
  // The weight is not part of the key because it follows from kind and size. A class number is an
  // index into classes_, which only grows, so numbers already handed out stay valid.
  auto key = std::make_tuple(c.stage, c.kind, c.size, c.duration, c.busy);
  auto it = class_of_key_.find(key);
  if (it == class_of_key_.end()) {
    // A negative result of the weight lookup counts as no work.
    c.weight = std::max(0, find_weight(*input_.weights, g.kind[v], g.size[v]));
    it = class_of_key_.emplace(key, static_cast<int32_t>(classes_.size())).first;
    classes_.push_back(c);
  }
  // Copied from the list because c has its weight filled in only when the class is new.
  last_ = classes_[static_cast<size_t>(it->second)];
  last_class_ = it->second;
  return last_class_;
}

ViewFigures compute_view_figures(const ViewInput& input, VertexClasses& classes, bool occupancy) {
  const DataFlowGraph& g = *input.graph;
  const uint32_t drawn = drawn_node_count(g);
  ViewFigures f;
  f.element_count = view_element_count(input);
  const size_t k = static_cast<size_t>(f.element_count);
  // With no drawn node this range gives a stage count of 0.
  int32_t low = 0, high = -1;
  for (uint32_t v = 0; v < drawn; ++v) {
    classes.of(v);
    // The first vertex seeds the ranges; starting from 0 would pull the minimum down in a graph
    // whose stages begin later.
    if (v == 0) {
      low = high = g.stage[v];
      f.min_level = f.max_level = g.level[v];
    }
    low = std::min(low, g.stage[v]);
    high = std::max(high, g.stage[v]);
    f.min_level = std::min(f.min_level, g.level[v]);
    f.max_level = std::max(f.max_level, g.level[v]);
    f.has_twiddles = f.has_twiddles || g.kind[v] == DEV_T;
  }
  // The root is not drawn and adds to no figure here, but its class must still be known.
  if (g.has_root()) classes.of(g.root());
  f.first_stage = low;
  f.stage_count = high - low + 1;
  const size_t stages = static_cast<size_t>(f.stage_count);
  f.stage_nodes.assign(stages, 0);
  f.stage_work.assign(stages, 0);
  f.load.assign(stages * k, 0);
  f.element_nodes.assign(k, 0);
  f.element_work.assign(k, 0);
  // A second pass, because the tables can be sized and indexed only once the lowest stage and the
  // stage count are known. With 3 elements, element 1 in the third stage has load slot 2 * 3 + 1 =
  // 7.
  for (uint32_t v = 0; v < drawn; ++v) {
    const size_t s = static_cast<size_t>(g.stage[v] - low);
    const size_t e = static_cast<size_t>(element_of(input, v));
    const int64_t w = classes.classes()[static_cast<size_t>(classes.of(v))].weight;
    ++f.stage_nodes[s];
    f.stage_work[s] += w;
    f.load[s * k + e] += w;
    ++f.element_nodes[e];
    f.element_work[e] += w;
  }

  std::vector<int64_t> pair_count;
  // One slot per ordered pair of elements, so it is filled only when a topology needs it.
  if (input.topology != nullptr) pair_count.assign(k * k, 0);
  if (input.element != nullptr) {
    for (uint32_t v = 0; v < drawn; ++v) {
      const int32_t from = element_of(input, v);
      for (uint32_t c : g.children(v)) {
        const int32_t to = element_of(input, c);
        // Children from `drawn` on are the undrawn root, whose edges are left out.
        if (c >= drawn || to == from) continue;
        ++f.cut_edges;
        if (!pair_count.empty()) ++pair_count[static_cast<size_t>(from) * k + static_cast<size_t>(to)];
      }
    }
  }
  if (input.topology != nullptr) f.channel_traffic = route_traffic(*input.topology, *input.distances, pair_count);

  if (input.schedule != nullptr) {
    const int64_t makespan = input.schedule->makespan;
    if (occupancy && makespan > 0) {
      // Enough buckets to follow the schedule, few enough that the figures stay small.
      const int64_t wanted = std::min<int64_t>(
          {makespan, kMaxOccupancyBuckets, std::max<int64_t>(16, (int64_t{1} << 20) / f.element_count)});
      // Rounding up keeps the count within the wanted one: makespan 5000 with 2048 wanted gives 3
      // cycles per bucket, hence 1667 buckets.
      f.bucket_cycles = (makespan + wanted - 1) / wanted;
      f.bucket_count = static_cast<int32_t>((makespan + f.bucket_cycles - 1) / f.bucket_cycles);
    }
    add_occupancy(input, classes, f);
  }
  return f;
}

std::vector<int64_t> route_traffic(const Topology& topology, const ElementDistances& distances,
                                   const std::vector<int64_t>& pair_count) {
  const int32_t k = topology.element_count;
  std::vector<int64_t> traffic(topology.channels.size(), 0);
  std::unordered_map<uint64_t, int32_t> channel_of;
  std::vector<std::vector<std::pair<int32_t, int32_t>>> around(static_cast<size_t>(k));  // (element, channel)
  for (size_t i = 0; i < topology.channels.size(); ++i) {
    const Channel& c = topology.channels[i];
    channel_of.emplace(pair_key(c.a, c.b), static_cast<int32_t>(i));
    around[static_cast<size_t>(c.a)].emplace_back(c.b, static_cast<int32_t>(i));
    around[static_cast<size_t>(c.b)].emplace_back(c.a, static_cast<int32_t>(i));
  }
  std::vector<int64_t> dist;
  std::vector<int32_t> via;  // channel into each element on the tree's path from the source
  for (int32_t a = 0; a < k; ++a) {
    bool tree_made = false;
    for (int32_t b = 0; b < k; ++b) {
      const int64_t count = pair_count[static_cast<size_t>(a) * static_cast<size_t>(k) + static_cast<size_t>(b)];
      if (count == 0 || a == b) continue;
      auto direct = channel_of.find(pair_key(a, b));
      // A direct channel is used only if no detour is cheaper; one of cost 5 loses to two channels
      // of cost 1.
      if (direct != channel_of.end() && topology.channels[static_cast<size_t>(direct->second)].cost == distances.at(a, b)) {
        traffic[static_cast<size_t>(direct->second)] += count;
        continue;
      }
      // The tree is built at most once per source, and only when some pair has no least-cost
      // direct channel.
      if (!tree_made) {
        // Dijkstra from a; among paths of equal cost the one through the lower-numbered element wins.
        dist.assign(static_cast<size_t>(k), -1);
        via.assign(static_cast<size_t>(k), -1);
        std::vector<int32_t> from(static_cast<size_t>(k), -1);
        using Entry = std::pair<int64_t, int32_t>;
        std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> heap;
        dist[static_cast<size_t>(a)] = 0;
        heap.emplace(0, a);
        while (!heap.empty()) {
          auto [d, u] = heap.top();
          heap.pop();
          // An element is pushed again each time its distance falls; its older entries no longer
          // match and are dropped.
          if (d != dist[static_cast<size_t>(u)]) continue;
          for (auto [w, channel] : around[static_cast<size_t>(u)]) {
            const int64_t next = d + topology.channels[static_cast<size_t>(channel)].cost;
            int64_t& known = dist[static_cast<size_t>(w)];
            // On a tie only the predecessor changes, so nothing is pushed again. In a ring of four
            // with equal costs, element 2 is reached from 0 through 1 rather than 3.
            if (known < 0 || next < known || (next == known && u < from[static_cast<size_t>(w)])) {
              const bool shorter = known < 0 || next < known;
              known = next;
              from[static_cast<size_t>(w)] = u;
              via[static_cast<size_t>(w)] = channel;
              if (shorter) heap.emplace(next, w);
            }
          }
        }
        tree_made = true;
      }
      // Walks back from b to a and adds the count to every channel on the way, stepping to the
      // channel's other end. If b was not reached, it has no channel and nothing is added.
      for (int32_t at = b; at != a && via[static_cast<size_t>(at)] >= 0;) {
        const Channel& c = topology.channels[static_cast<size_t>(via[static_cast<size_t>(at)])];
        traffic[static_cast<size_t>(via[static_cast<size_t>(at)])] += count;
        at = c.a == at ? c.b : c.a;
      }
    }
  }
  return traffic;
}
