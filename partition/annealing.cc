/*
 * Searches for a cheaper mapping by changing an Annealer in place, one drawn move at a time. Each
 * trial in anneal runs as draw, apply, a test of the new total and, for a rejected move, revert.
 * The loads, the mapping and the cost change together inside move, so a trial costs time in the
 * degree of the moved vertices, not in the size of the graph. One random generator serves both the
 * draws and the acceptance test, which makes a run repeatable for a given seed and settings. The
 * cost reported at the end is counted afresh from the final mapping.
 */
#include "partition/annealing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>

#include "partition/scotch_mapping.h"

namespace {

// The defaults for cooling, steps and stop steps apply when a setting is zero or negative, since
// anneal tests each with > 0.
constexpr double kDefaultCoolingFactor = 0.9;
constexpr int32_t kDefaultTemperatureSteps = 100;
constexpr int32_t kDefaultStopSteps = 30;
constexpr int32_t kTemperatureSampleMoves = 200;

// The search state: the current mapping, the loads of the elements in every balance group and the
// current cost, changed one vertex at a time with the cost updated from that vertex's
// neighbours and the two loads it changes only.
class Annealer {
 public:
  Annealer(const PartitionGraph& g, const ElementDistances& distances, const LoadLimits& limits,
           std::vector<int32_t> start, uint32_t seed)
      : g_(g), d_(distances), limits_(limits), element_(std::move(start)), random_(seed) {
    // The loads must exist before cost_from_scratch reads them, and the penalty must be final by
    // then too, as it enters the total.
    load_ = group_loads(g_, limits_, element_);
    int64_t heaviest_degree = 0, total_weight = 0;
    for (int32_t v = 0; v < g_.vertex_count; ++v) {
      // The root is never drawn because it stays out of movable_, but its edges still count when a
      // neighbour of it moves.
      if (v == g_.root) continue;
      movable_.push_back(v);
      total_weight += g_.weight[static_cast<size_t>(v)];
      int64_t degree = 0;
      for (int64_t k = begin(v); k < end(v); ++k) degree += g_.neighbour_weight[static_cast<size_t>(k)];
      heaviest_degree = std::max(heaviest_degree, degree);
    }
    // One unit of overload outweighs what moving any vertex could save (its degree times the diameter).
    overload_penalty_ = std::max<int64_t>(1, heaviest_degree * d_.diameter);
    // Kept small enough that penalty times the whole weight cannot overflow with extreme channel costs.
    overload_penalty_ = std::min(overload_penalty_, (INT64_MAX / 4) / std::max<int64_t>(1, total_weight));
    cost_ = cost_from_scratch();
  }

  const std::vector<int32_t>& element() const { return element_; }
  const std::vector<int32_t>& movable() const { return movable_; }
  const AnnealingCost& cost() const { return cost_; }
  // Hands out the same generator that draw uses, so each number taken here shifts the moves drawn
  // afterwards.
  std::mt19937& random() { return random_; }

  AnnealingCost cost_from_scratch() const {
    AnnealingCost c;
    c.mapped = mapped_cost(g_, element_, d_);
    c.overload = overload(limits_, load_);
    c.total = c.mapped + overload_penalty_ * c.overload;
    return c;
  }

  // Puts `v` on element `to` and updates the cost from v's neighbours and the loads it changes.
  void move(int32_t v, int32_t to) {
    int32_t from = element_[static_cast<size_t>(v)];
    // Leaving early also guarantees two different load slots below; with equal slots the overload
    // would be counted twice.
    if (from == to) return;
    int64_t mapped_change = 0;
    for (int64_t k = begin(v); k < end(v); ++k) {
      int32_t u = g_.neighbour[static_cast<size_t>(k)];
      int32_t at = element_[static_cast<size_t>(u)];
      // Each edge of v changes by its weight times the difference in distance. With weight 4 and a
      // neighbour at distance 3 from the old element and 1 from the new, the change is 4 * (1 - 3)
      // = -8.
      mapped_change += g_.neighbour_weight[static_cast<size_t>(k)] * (d_.at(to, at) - d_.at(from, at));
    }
    int64_t w = g_.weight[static_cast<size_t>(v)];
    int64_t overload_change = 0;
    int32_t group = limits_.group_of[static_cast<size_t>(v)];
    // A vertex with a negative group belongs to no balance group, so moving it changes
    // communication only.
    if (group >= 0) {
      size_t from_slot = limits_.slot(group, from), to_slot = limits_.slot(group, to);
      // The old overload of both slots has to be taken before the loads change. With cap 10, loads
      // 12 and 9 and w = 2, it goes from 2 + 0 to 0 + 1, a change of -1.
      overload_change -= over(from_slot) + over(to_slot);
      load_[from_slot] -= w;
      load_[to_slot] += w;
      overload_change += over(from_slot) + over(to_slot);
    }
    element_[static_cast<size_t>(v)] = to;
    cost_.mapped += mapped_change;
    cost_.overload += overload_change;
    cost_.total = cost_.mapped + overload_penalty_ * cost_.overload;
  }

  // Draws a move of `kind` and fills `changes` with (vertex, new element) steps, or leaves it empty
  // when the draw gives no real move.
  void draw(MoveKind kind, std::vector<std::pair<int32_t, int32_t>>* changes) {
    changes->clear();
    int32_t n = d_.element_count;
    // Needs at least one movable vertex, or size() - 1 wraps around; anneal returns before drawing
    // when there is none.
    std::uniform_int_distribution<size_t> pick_vertex(0, movable_.size() - 1);
    int32_t v = movable_[pick_vertex(random_)];
    int32_t from = element_[static_cast<size_t>(v)];
    switch (kind) {
      case MoveKind::kMoveVertex: {
        // Draws among the n - 1 other elements, which needs n of at least 2. With n = 4 and from =
        // 1, the draws 0, 1, 2 become 0, 2, 3 after the step over `from`.
        std::uniform_int_distribution<int32_t> pick_other(0, n - 2);
        int32_t to = pick_other(random_);
        if (to >= from) ++to;
        changes->push_back({v, to});
        break;
      }
      case MoveKind::kSwapVertices: {
        int32_t u = movable_[pick_vertex(random_)];
        int32_t other = element_[static_cast<size_t>(u)];
        // Also catches u being the same vertex as v, so a swap always names two different
        // vertices.
        if (other == from) return;
        changes->push_back({v, other});
        changes->push_back({u, from});
        break;
      }
      case MoveKind::kMoveToNeighbour: {
        int64_t degree = end(v) - begin(v);
        if (degree == 0) return;
        std::uniform_int_distribution<int64_t> pick_neighbour(0, degree - 1);
        // Picks uniformly over the neighbour entries, regardless of edge weight. The root may be
        // picked, which draws v towards the root's element without moving the root.
        int32_t u = g_.neighbour[static_cast<size_t>(begin(v) + pick_neighbour(random_))];
        int32_t to = element_[static_cast<size_t>(u)];
        if (to == from) return;
        changes->push_back({v, to});
        break;
      }
    }
  }

 private:
  int64_t begin(int32_t v) const { return g_.neighbour_begin[static_cast<size_t>(v)]; }
  int64_t end(int32_t v) const { return g_.neighbour_begin[static_cast<size_t>(v) + 1]; }
  int64_t over(size_t slot) const { return std::max<int64_t>(0, load_[slot] - limits_.cap[slot]); }

  // The graph, distances and limits are held by reference and must outlive the annealer.
  const PartitionGraph& g_;
  const ElementDistances& d_;
  const LoadLimits& limits_;
  std::vector<int32_t> element_;
  /// Load of every element in every balance group, at limits_.slot(group, element).
  std::vector<int64_t> load_;
  std::vector<int32_t> movable_;
  int64_t overload_penalty_ = 1;
  AnnealingCost cost_;
  std::mt19937 random_;
};

// Applies `changes` and returns the (vertex, previous element) pairs that undo them, in the order
// they were made.
void apply(Annealer& a, const std::vector<std::pair<int32_t, int32_t>>& changes,
           std::vector<std::pair<int32_t, int32_t>>* undo) {
  undo->clear();
  for (auto [v, to] : changes) {
    // The old element has to be read before move overwrites it.
    undo->push_back({v, a.element()[static_cast<size_t>(v)]});
    a.move(v, to);
  }
}

void revert(Annealer& a, const std::vector<std::pair<int32_t, int32_t>>& undo) {
  // Undoing backwards restores the start even if a vertex appears more than once, because its
  // earliest element is written last.
  for (auto it = undo.rbegin(); it != undo.rend(); ++it) a.move(it->first, it->second);
}

// The start temperature: the mean cost rise of sampled worsening moves over ln 3.
double sampled_temperature(Annealer& a, MoveKind kind) {
  std::vector<std::pair<int32_t, int32_t>> changes, undo;
  double rise_sum = 0;
  int32_t rises = 0;
  for (int32_t i = 0; i < kTemperatureSampleMoves; ++i) {
    a.draw(kind, &changes);
    if (changes.empty()) continue;
    int64_t before = a.cost().total;
    apply(a, changes, &undo);
    int64_t rise = a.cost().total - before;
    // Each sample is undone at once, so all samples measure the same mapping and the search later
    // starts from it unchanged. The generator does advance, though.
    revert(a, undo);
    if (rise > 0) {
      rise_sum += static_cast<double>(rise);
      ++rises;
    }
  }
  // At this temperature a rise equal to the mean is accepted with chance exp(-ln 3) = 1/3: a mean
  // of 11 gives about 10. If no sample raised the cost, 1.0 keeps the later division valid.
  return rises > 0 ? rise_sum / rises / std::log(3.0) : 1.0;
}

}  // namespace

LoadLimits default_mapping_limits(const PartitionGraph& g, int32_t element_count) {
  return load_limits(g, element_count, kMappingBalanceTolerance, true);
}

AnnealingCost annealing_cost(const PartitionGraph& g, const std::vector<int32_t>& element,
                             const ElementDistances& distances, const LoadLimits* limits) {
  LoadLimits own;
  if (limits == nullptr) own = default_mapping_limits(g, distances.element_count);
  // The seed has no effect here, as the annealer is only asked for its cost and draws nothing.
  return Annealer(g, distances, limits != nullptr ? *limits : own, element, 1).cost();
}

AnnealingResult anneal(const PartitionGraph& g, const ElementDistances& distances, std::vector<int32_t> start,
                       const AnnealingSettings& settings, const LoadLimits* limits) {
  // Declared ahead of the annealer because `used` may refer to it for the whole run.
  LoadLimits own;
  if (limits == nullptr) own = default_mapping_limits(g, distances.element_count);
  const LoadLimits& used = limits != nullptr ? *limits : own;
  Annealer a(g, distances, used, std::move(start), settings.seed);
  AnnealingResult result;
  result.before = a.cost();
  // With nothing to move or a single element there is no real move, and the ranges in draw would
  // be invalid.
  if (a.movable().empty() || distances.element_count < 2) {
    result.element = a.element();
    result.after = result.before;
    return result;
  }
  double cooling = settings.cooling_factor > 0 ? settings.cooling_factor : kDefaultCoolingFactor;
  int32_t steps = settings.temperature_steps > 0 ? settings.temperature_steps : kDefaultTemperatureSteps;
  int32_t stop_steps = settings.stop_steps > 0 ? settings.stop_steps : kDefaultStopSteps;
  int64_t moves_per_step =
      settings.moves_per_step > 0 ? settings.moves_per_step : static_cast<int64_t>(a.movable().size());
  double temperature =
      settings.start_temperature > 0 ? settings.start_temperature : sampled_temperature(a, settings.move_kind);

  // The best mapping is the current one with `since_best` undone. When more moves pile up than the
  // mapping has vertices, the best one is copied out instead, so keeping it costs constant time per move.
  int64_t best_total = a.cost().total;
  std::vector<std::pair<int32_t, int32_t>> since_best;
  std::vector<int32_t> best_copy;
  bool best_is_copied = false;

  std::vector<std::pair<int32_t, int32_t>> changes, undo;
  std::uniform_real_distribution<double> chance(0.0, 1.0);
  int32_t steps_without_best = 0;
  for (int32_t step = 0; step < steps && steps_without_best < stop_steps; ++step) {
    bool found_best = false;
    for (int64_t i = 0; i < moves_per_step; ++i) {
      a.draw(settings.move_kind, &changes);
      if (changes.empty()) continue;
      int64_t before = a.cost().total;
      apply(a, changes, &undo);
      int64_t rise = a.cost().total - before;
      // Equal or lower cost is accepted without drawing a number. A rise of 3 at temperature 5 is
      // kept with chance exp(-0.6), about 0.55.
      if (rise > 0 && chance(a.random()) >= std::exp(-static_cast<double>(rise) / temperature)) {
        revert(a, undo);
        continue;
      }
      ++result.accepted_moves;
      if (a.cost().total < best_total) {
        best_total = a.cost().total;
        // The current mapping is now the best itself, so the undo list restarts empty and an older
        // copy is out of date. This move's own undo must not be added, hence the continue.
        since_best.clear();
        best_is_copied = false;
        found_best = true;
        continue;
      }
      // While a copy holds the best mapping, later moves need no record until a new best appears.
      if (best_is_copied) continue;
      since_best.insert(since_best.end(), undo.begin(), undo.end());
      if (since_best.size() > a.element().size()) {
        best_copy = a.element();
        for (auto it = since_best.rbegin(); it != since_best.rend(); ++it) {
          // Walking backwards leaves the oldest recorded element in place. If v went 0, 1, 2 since
          // the best, the entries (v, 0), (v, 1) write 1 first and then 0.
          best_copy[static_cast<size_t>(it->first)] = it->second;
        }
        since_best.clear();
        best_is_copied = true;
      }
    }
    ++result.steps;
    // Counted in whole temperature steps: one new best anywhere in a step resets the count.
    steps_without_best = found_best ? 0 : steps_without_best + 1;
    temperature *= cooling;
  }

  if (best_is_copied) {
    result.element = std::move(best_copy);
  } else {
    result.element = a.element();
    for (auto it = since_best.rbegin(); it != since_best.rend(); ++it) {
      result.element[static_cast<size_t>(it->first)] = it->second;
    }
  }
  // Uses the same limits as the search, so the penalty is equal and this total can be compared
  // with `before`.
  result.after = annealing_cost(g, result.element, distances, &used);
  return result;
}

std::vector<int32_t> random_mapping(const PartitionGraph& g, int32_t element_count, uint32_t seed) {
  // Filling with 0 is what puts the root on element 0, since the deal below skips it.
  std::vector<int32_t> element(static_cast<size_t>(g.vertex_count), 0);
  std::vector<int32_t> order;
  for (int32_t v = 0; v < g.vertex_count; ++v) {
    if (v != g.root) order.push_back(v);
  }
  std::mt19937 random(seed);
  std::shuffle(order.begin(), order.end(), random);
  for (size_t i = 0; i < order.size(); ++i) {
    // Dealing the shuffled vertices in turn keeps the counts within one of each other: 10 vertices
    // on 4 elements give 3, 3, 2 and 2. The element count must be positive if there is a vertex to
    // deal.
    element[static_cast<size_t>(order[i])] = static_cast<int32_t>(i % static_cast<size_t>(element_count));
  }
  return element;
}
