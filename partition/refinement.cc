#include "partition/refinement.h"

#include <algorithm>
#include <cassert>
#include <queue>
#include <tuple>
#include <utility>

#include "partition/gain_buckets.h"

namespace {

// A move pass ends after this many moves in a row without a new best (at least; more on large graphs).
constexpr int64_t kMinStallMoves = 64;
constexpr int64_t kMaxStallMoves = 512;

// A vertex that wants to move in a swap pass: its group, its part, the part it wants and the gain.
struct SwapCandidate {
  int32_t group;
  int32_t from;
  int32_t to;
  int64_t gain;
  int32_t vertex;
};

bool candidate_order(const SwapCandidate& x, const SwapCandidate& y) {
  return std::tie(x.group, x.from, x.to, y.gain, x.vertex) < std::tie(y.group, y.from, y.to, x.gain, y.vertex);
}

// The state of one refinement: the parts, the load of every group and part, the work vertices of every
// part, and scratch space for the gains of one vertex's moves.
class Refiner {
 public:
  Refiner(const PartitionGraph& g, const LoadLimits& limits, const RefineSettings& settings, std::vector<int32_t>& part)
      : g_(g), limits_(limits), settings_(settings), part_(part), parts_(limits.parts),
        conn_(static_cast<size_t>(limits.parts), 0), count_(static_cast<size_t>(limits.parts), 0),
        locked_(static_cast<size_t>(g.vertex_count), 0), key_(static_cast<size_t>(g.vertex_count), 0),
        max_gain_(largest_gain()), buckets_(g.vertex_count, max_gain_) {
    load_ = group_loads(g_, limits_, part_);
    if (settings_.objective == RefineObjective::kVolume) neighbour_count_.assign(static_cast<size_t>(parts_), 0);
    for (int32_t v = 0; v < g_.vertex_count; ++v) {
      if (v == g_.root) continue;
      if (weight(v) > 0) {
        ++count_[static_cast<size_t>(part_[static_cast<size_t>(v)])];
        ++work_vertices_;
      }
      if (degree(v) > 0) movable_.push_back(v);
    }
    stall_moves_ = std::clamp<int64_t>(static_cast<int64_t>(movable_.size()) / 100, kMinStallMoves, kMaxStallMoves);
  }

  int64_t current_overload() const { return overload(limits_, load_); }

  // Gives every empty part one vertex, taken from parts of several vertices: those least tied to their
  // own part go first. Needs at least as many work vertices as parts.
  int32_t fill_empty_parts() {
    std::vector<int32_t> empty;
    for (int32_t p = 0; p < parts_; ++p) {
      if (count_[static_cast<size_t>(p)] == 0) empty.push_back(p);
    }
    if (empty.empty() || work_vertices_ < parts_) return 0;
    std::vector<std::pair<int64_t, int32_t>> order;  // (weight of the edges into its own part, vertex)
    for (int32_t v = 0; v < g_.vertex_count; ++v) {
      if (v == g_.root || weight(v) <= 0) continue;
      int64_t own = 0;
      for (int64_t k = begin(v); k < end(v); ++k) {
        if (part_of(neighbour(k)) == part_of(v)) own += g_.neighbour_weight[static_cast<size_t>(k)];
      }
      order.push_back({own, v});
    }
    std::sort(order.begin(), order.end());
    size_t next = 0;
    int32_t filled = 0;
    for (int32_t q : empty) {
      while (next < order.size()) {
        int32_t v = order[next++].second;
        if (count_[static_cast<size_t>(part_of(v))] < 2 || !load_fits(v, q)) continue;
        move(v, q);
        ++filled;
        break;
      }
    }
    return filled;
  }

  // Moves vertices out of the overloaded parts of every group into parts of the group with room: the
  // best move to a neighbour's part where one fits, else to the part with the most room.
  int64_t repair() {
    if (current_overload() == 0) return 0;
    // Vertices by group, in vertex order.
    std::vector<int64_t> group_begin(static_cast<size_t>(limits_.groups) + 1, 0);
    for (int32_t v = 0; v < g_.vertex_count; ++v) {
      int32_t group = group_of(v);
      if (group >= 0 && weight(v) > 0) ++group_begin[static_cast<size_t>(group) + 1];
    }
    for (size_t i = 1; i < group_begin.size(); ++i) group_begin[i] += group_begin[i - 1];
    std::vector<int32_t> by_group(static_cast<size_t>(group_begin.back()));
    std::vector<int64_t> fill(group_begin.begin(), group_begin.end() - 1);
    for (int32_t v = 0; v < g_.vertex_count; ++v) {
      int32_t group = group_of(v);
      if (group >= 0 && weight(v) > 0) by_group[static_cast<size_t>(fill[static_cast<size_t>(group)]++)] = v;
    }

    int64_t moves = 0;
    std::vector<std::pair<int64_t, int32_t>> candidates;  // (gain of the best fitting move, vertex)
    for (int32_t group = 0; group < limits_.groups; ++group) {
      bool over = false;
      for (int32_t p = 0; p < parts_ && !over; ++p) over = load_[limits_.slot(group, p)] > limits_.cap[limits_.slot(group, p)];
      if (!over) continue;
      candidates.clear();
      for (int64_t i = group_begin[static_cast<size_t>(group)]; i < group_begin[static_cast<size_t>(group) + 1]; ++i) {
        int32_t v = by_group[static_cast<size_t>(i)];
        if (room(group, part_of(v)) >= 0) continue;
        int32_t target = -1;
        int64_t gain = 0;
        if (!best_move(v, true, &target, &gain)) gain = -max_gain_ - 1;
        candidates.push_back({gain, v});
      }
      std::stable_sort(candidates.begin(), candidates.end(),
                       [](const auto& x, const auto& y) { return x.first > y.first; });
      // Parts with room by their room, refreshed when taken (rooms only shrink but for the parts that give).
      std::priority_queue<std::pair<int64_t, int32_t>> rooms;
      for (int32_t p = 0; p < parts_; ++p) {
        if (room(group, p) > 0) rooms.push({room(group, p), -p});
      }
      for (auto [unused, v] : candidates) {
        int32_t from = part_of(v);
        if (room(group, from) >= 0 || count_[static_cast<size_t>(from)] < 2) continue;
        int32_t target = -1;
        int64_t gain = 0;
        if (!best_move(v, true, &target, &gain)) {
          while (!rooms.empty() && rooms.top().first != room(group, -rooms.top().second)) {
            int32_t p = -rooms.top().second;
            rooms.pop();
            if (room(group, p) > 0) rooms.push({room(group, p), -p});
          }
          if (rooms.empty() || rooms.top().first < weight(v)) continue;
          target = -rooms.top().second;
        }
        move(v, target);
        ++moves;
        rooms.push({room(group, target), -target});
        if (room(group, from) > 0) rooms.push({room(group, from), -from});
      }
    }
    return moves;
  }

  // One gain-bucket pass; answers its gain (0 when it kept nothing) and adds the moves kept to `kept`.
  int64_t move_pass(int64_t* kept) {
    ++stamp_;
    buckets_.clear();
    for (int32_t v : movable_) {
      int32_t target = -1;
      int64_t gain = 0;
      if (best_move(v, true, &target, &gain)) {
        key_[static_cast<size_t>(v)] = gain;
        buckets_.insert(v, gain);
      }
    }
    std::vector<std::pair<int32_t, int32_t>> log;  // (vertex, part it left)
    int64_t total = 0, best = 0;
    size_t best_length = 0;
    for (int32_t v = buckets_.pop_max(); v >= 0; v = buckets_.pop_max()) {
      int32_t target = -1;
      int64_t gain = 0;
      if (!best_move(v, true, &target, &gain)) continue;
      if (gain < key_[static_cast<size_t>(v)]) {  // loads or neighbours changed since it was queued
        key_[static_cast<size_t>(v)] = gain;
        buckets_.insert(v, gain);
        continue;
      }
      log.push_back({v, part_of(v)});
      move(v, target);
      locked_[static_cast<size_t>(v)] = stamp_;
      total += gain;
      if (total > best) {
        best = total;
        best_length = log.size();
      } else if (static_cast<int64_t>(log.size() - best_length) >= stall_moves_) {
        break;
      }
      for (int64_t k = begin(v); k < end(v); ++k) {
        int32_t u = neighbour(k);
        if (locked_[static_cast<size_t>(u)] == stamp_) continue;
        int32_t t = -1;
        int64_t gu = 0;
        if (best_move(u, true, &t, &gu)) {
          key_[static_cast<size_t>(u)] = gu;
          buckets_.insert(u, gu);
        } else {
          buckets_.remove(u);
        }
      }
    }
    for (size_t i = log.size(); i > best_length; --i) move(log[i - 1].first, log[i - 1].second);
    *kept += static_cast<int64_t>(best_length);
    return best;
  }

  // One pass of pairwise swaps within the groups; answers its gain and adds the swaps kept to `kept`.
  int64_t swap_pass(int64_t* kept) {
    std::vector<SwapCandidate> candidates;
    for (int32_t v : movable_) {
      int32_t group = group_of(v);
      if (group < 0 || weight(v) <= 0) continue;
      int32_t target = -1;
      int64_t gain = 0;
      if (best_move(v, false, &target, &gain)) candidates.push_back({group, part_of(v), target, gain, v});
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const SwapCandidate& x, const SwapCandidate& y) { return candidate_order(x, y); });
    ++stamp_;
    int64_t total = 0;
    for (size_t i0 = 0; i0 < candidates.size();) {
      const SwapCandidate& head = candidates[i0];
      size_t i1 = i0;
      while (i1 < candidates.size() && candidates[i1].group == head.group && candidates[i1].from == head.from &&
             candidates[i1].to == head.to) {
        ++i1;
      }
      if (head.from < head.to) {
        SwapCandidate probe{head.group, head.to, head.from, INT64_MAX, -1};
        size_t j = static_cast<size_t>(std::lower_bound(candidates.begin(), candidates.end(), probe, candidate_order) -
                                       candidates.begin());
        total += swap_between(candidates, i0, i1, j, kept);
      }
      i0 = i1;
    }
    return total;
  }

 private:
  int32_t part_of(int32_t v) const { return part_[static_cast<size_t>(v)]; }
  int32_t group_of(int32_t v) const { return limits_.group_of[static_cast<size_t>(v)]; }
  int64_t weight(int32_t v) const { return g_.weight[static_cast<size_t>(v)]; }
  int64_t begin(int32_t v) const { return g_.neighbour_begin[static_cast<size_t>(v)]; }
  int64_t end(int32_t v) const { return g_.neighbour_begin[static_cast<size_t>(v) + 1]; }
  int64_t degree(int32_t v) const { return end(v) - begin(v); }
  int32_t neighbour(int64_t k) const { return g_.neighbour[static_cast<size_t>(k)]; }
  int64_t distance(int32_t a, int32_t b) const { return settings_.distances->at(a, b); }
  // Cap minus load of part p in `group`: negative when overloaded.
  int64_t room(int32_t group, int32_t p) const {
    size_t at = limits_.slot(group, p);
    return limits_.cap[at] - load_[at];
  }

  // The most any move can gain, which sizes the buckets.
  int64_t largest_gain() const {
    int64_t heaviest = 1;
    for (int32_t v = 0; v < g_.vertex_count; ++v) {
      int64_t d = 0;
      for (int64_t k = begin(v); k < end(v); ++k) {
        d += settings_.objective == RefineObjective::kVolume ? 2 : g_.neighbour_weight[static_cast<size_t>(k)];
      }
      heaviest = std::max(heaviest, d + 1);
    }
    if (settings_.objective == RefineObjective::kMapped) heaviest *= std::max<int64_t>(1, settings_.distances->diameter);
    return heaviest;
  }

  // Whether part q has room in v's group for v.
  bool load_fits(int32_t v, int32_t q) const {
    int32_t group = group_of(v);
    return group < 0 || weight(v) == 0 || room(group, q) >= weight(v);
  }

  void move(int32_t v, int32_t to) {
    int32_t from = part_of(v);
    if (from == to) return;
    int32_t group = group_of(v);
    int64_t w = weight(v);
    if (group >= 0) {
      load_[limits_.slot(group, from)] -= w;
      load_[limits_.slot(group, to)] += w;
    }
    if (w > 0) {
      --count_[static_cast<size_t>(from)];
      ++count_[static_cast<size_t>(to)];
    }
    part_[static_cast<size_t>(v)] = to;
  }

  // The parts other than v's that hold a neighbour of v (or only `only`, when it is not -1) into
  // candidates_, with the gain of moving v to each into candidate_gain_.
  void candidate_gains(int32_t v, int32_t only) {
    const int32_t a = part_of(v);
    touched_.clear();
    for (int64_t k = begin(v); k < end(v); ++k) {
      int32_t p = part_of(neighbour(k));
      if (conn_[static_cast<size_t>(p)] == 0) touched_.push_back(p);
      conn_[static_cast<size_t>(p)] += g_.neighbour_weight[static_cast<size_t>(k)];
    }
    candidates_.clear();
    if (only >= 0) {
      if (only != a) candidates_.push_back(only);
    } else {
      for (int32_t p : touched_) {
        if (p != a) candidates_.push_back(p);
      }
    }
    candidate_gain_.assign(candidates_.size(), 0);
    switch (settings_.objective) {
      case RefineObjective::kCut:
        for (size_t c = 0; c < candidates_.size(); ++c) {
          candidate_gain_[c] = conn_[static_cast<size_t>(candidates_[c])] - conn_[static_cast<size_t>(a)];
        }
        break;
      case RefineObjective::kMapped:
        for (size_t c = 0; c < candidates_.size(); ++c) {
          int64_t gain = 0;
          for (int32_t p : touched_) gain += conn_[static_cast<size_t>(p)] * (distance(a, p) - distance(candidates_[c], p));
          candidate_gain_[c] = gain;
        }
        break;
      case RefineObjective::kVolume:
        volume_gains(v, a);
        break;
    }
    for (int32_t p : touched_) conn_[static_cast<size_t>(p)] = 0;
  }

  // The volume gains of v's candidate moves (conn_ holds v's neighbours by part). v's own term loses
  // part q and gains part a when a holds a neighbour; a neighbour u stops seeing part a when v was its
  // only neighbour there, and starts seeing q when it had none there.
  void volume_gains(int32_t v, int32_t a) {
    for (size_t c = 0; c < candidates_.size(); ++c) {
      int32_t q = candidates_[c];
      candidate_gain_[c] = (conn_[static_cast<size_t>(q)] > 0 ? 1 : 0) - (conn_[static_cast<size_t>(a)] > 0 ? 1 : 0);
    }
    std::vector<int32_t>& counted = touched_two_;
    for (int64_t k = begin(v); k < end(v); ++k) {
      int32_t u = neighbour(k);
      int32_t pu = part_of(u);
      counted.clear();
      for (int64_t j = begin(u); j < end(u); ++j) {
        int32_t p = part_of(neighbour(j));
        if (neighbour_count_[static_cast<size_t>(p)]++ == 0) counted.push_back(p);
      }
      bool loses_a = a != pu && neighbour_count_[static_cast<size_t>(a)] == 1;
      for (size_t c = 0; c < candidates_.size(); ++c) {
        int32_t q = candidates_[c];
        bool gains_q = q != pu && neighbour_count_[static_cast<size_t>(q)] == 0;
        candidate_gain_[c] += (loses_a ? 1 : 0) - (gains_q ? 1 : 0);
      }
      for (int32_t p : counted) neighbour_count_[static_cast<size_t>(p)] = 0;
    }
  }

  // The best move of v to a part of a neighbour (the lowest part number among equal gains); with
  // `feasible`, only moves that keep the target within its cap and leave v's part a work vertex.
  bool best_move(int32_t v, bool feasible, int32_t* target, int64_t* gain) {
    if (feasible && weight(v) > 0 && count_[static_cast<size_t>(part_of(v))] < 2) return false;
    candidate_gains(v, -1);
    bool found = false;
    for (size_t c = 0; c < candidates_.size(); ++c) {
      int32_t q = candidates_[c];
      if (feasible && !load_fits(v, q)) continue;
      if (!found || candidate_gain_[c] > *gain || (candidate_gain_[c] == *gain && q < *target)) {
        found = true;
        *target = q;
        *gain = candidate_gain_[c];
      }
    }
    return found;
  }

  int64_t gain_of(int32_t v, int32_t q) {
    candidate_gains(v, q);
    return candidate_gain_.empty() ? 0 : candidate_gain_[0];
  }

  // Swaps the vertices of candidates [i, i_end) (group G, part a wanting b) with those from `j` on that
  // are of group G in part b wanting a, best first, while a swap gains.
  int64_t swap_between(const std::vector<SwapCandidate>& c, size_t i, size_t i_end, size_t j, int64_t* kept) {
    const int32_t group = c[i].group, a = c[i].from, b = c[i].to;
    auto matches = [&](size_t at) {
      return at < c.size() && c[at].group == group && c[at].from == b && c[at].to == a;
    };
    int64_t total = 0;
    while (i < i_end && matches(j)) {
      int32_t u = c[i].vertex, w = c[j].vertex;
      if (locked_[static_cast<size_t>(u)] == stamp_ || part_of(u) != a) {
        ++i;
        continue;
      }
      if (locked_[static_cast<size_t>(w)] == stamp_ || part_of(w) != b) {
        ++j;
        continue;
      }
      // Unequal weights change the loads: neither part may end above its cap (or above its load now).
      int64_t shift = weight(u) - weight(w);
      if (shift != 0) {
        size_t at_a = limits_.slot(group, a), at_b = limits_.slot(group, b);
        if ((shift < 0 && load_[at_a] - shift > std::max(limits_.cap[at_a], load_[at_a])) ||
            (shift > 0 && load_[at_b] + shift > std::max(limits_.cap[at_b], load_[at_b]))) {
          break;
        }
      }
      int64_t gain = gain_of(u, b);
      move(u, b);
      gain += gain_of(w, a);
      if (gain <= 0) {
        move(u, a);
        break;
      }
      move(w, a);
      locked_[static_cast<size_t>(u)] = stamp_;
      locked_[static_cast<size_t>(w)] = stamp_;
      total += gain;
      ++*kept;
      ++i;
      ++j;
    }
    return total;
  }

  const PartitionGraph& g_;
  const LoadLimits& limits_;
  const RefineSettings& settings_;
  std::vector<int32_t>& part_;
  const int32_t parts_;
  std::vector<int64_t> load_;
  /// Weight of the edges from the vertex at hand into every part (zero between uses), the parts it
  /// touches, and the candidate moves with their gains.
  std::vector<int64_t> conn_;
  std::vector<int32_t> touched_;
  std::vector<int32_t> candidates_;
  std::vector<int64_t> candidate_gain_;
  /// For the volume: a neighbour's neighbours by part (zero between uses) and the parts counted.
  std::vector<int32_t> neighbour_count_;
  std::vector<int32_t> touched_two_;
  /// Work vertices (weight above 0) per part, and in all.
  std::vector<int32_t> count_;
  int32_t work_vertices_ = 0;
  /// Vertices with neighbours (the others never gain by moving).
  std::vector<int32_t> movable_;
  /// Pass number at which each vertex was locked; the key it was queued with.
  std::vector<int32_t> locked_;
  int32_t stamp_ = 0;
  std::vector<int64_t> key_;
  const int64_t max_gain_;
  GainBuckets buckets_;
  int64_t stall_moves_ = kMinStallMoves;
};

int64_t volume_of(const PartitionGraph& g, const std::vector<int32_t>& part, int32_t parts) {
  std::vector<int32_t> seen_by(static_cast<size_t>(parts), -1);
  int64_t volume = 0;
  for (int32_t u = 0; u < g.vertex_count; ++u) {
    for (int64_t k = g.neighbour_begin[static_cast<size_t>(u)]; k < g.neighbour_begin[static_cast<size_t>(u) + 1]; ++k) {
      int32_t p = part[static_cast<size_t>(g.neighbour[static_cast<size_t>(k)])];
      if (p == part[static_cast<size_t>(u)] || seen_by[static_cast<size_t>(p)] == u) continue;
      seen_by[static_cast<size_t>(p)] = u;
      ++volume;
    }
  }
  return volume;
}

}  // namespace

int64_t objective_value(const PartitionGraph& g, const std::vector<int32_t>& part, RefineObjective objective,
                        const ElementDistances* distances) {
  int32_t parts = 1;
  for (int32_t p : part) parts = std::max(parts, p + 1);
  if (objective == RefineObjective::kVolume) return volume_of(g, part, parts);
  int64_t total = 0;
  for (int32_t u = 0; u < g.vertex_count; ++u) {
    for (int64_t k = g.neighbour_begin[static_cast<size_t>(u)]; k < g.neighbour_begin[static_cast<size_t>(u) + 1]; ++k) {
      int32_t v = g.neighbour[static_cast<size_t>(k)];
      int32_t a = part[static_cast<size_t>(u)], b = part[static_cast<size_t>(v)];
      if (v <= u || a == b) continue;
      int64_t w = g.neighbour_weight[static_cast<size_t>(k)];
      total += objective == RefineObjective::kMapped ? w * distances->at(a, b) : w;
    }
  }
  return total;
}

RefineResult refine_partition(const PartitionGraph& g, const LoadLimits& limits, const RefineSettings& settings,
                              std::vector<int32_t>* part) {
  assert(settings.objective != RefineObjective::kMapped ||
         (settings.distances != nullptr && settings.distances->element_count >= limits.parts));
  RefineResult result;
  result.objective_before = objective_value(g, *part, settings.objective, settings.distances);
  const std::vector<int32_t> start = *part;
  Refiner refiner(g, limits, settings, *part);
  result.overload_before = refiner.current_overload();
  result.filled_parts = refiner.fill_empty_parts();
  result.repair_moves = refiner.repair();
  const bool moves = settings.mode == RefineMode::kMoves || settings.mode == RefineMode::kBoth;
  const bool swaps = settings.mode == RefineMode::kSwaps || settings.mode == RefineMode::kBoth;
  for (int32_t pass = 0; pass < settings.max_passes && (moves || swaps); ++pass) {
    int64_t gained = 0;
    if (moves) gained += refiner.move_pass(&result.moves);
    if (swaps) gained += refiner.swap_pass(&result.swaps);
    ++result.passes;
    if (gained <= 0) break;
  }
  result.overload_after = refiner.current_overload();
  result.objective_after = objective_value(g, *part, settings.objective, settings.distances);
  // Filling an empty part counts as better whatever it costs; otherwise the result must not be worse.
  bool worse = result.overload_after > result.overload_before ||
               (result.overload_after == result.overload_before && result.objective_after > result.objective_before);
  if (worse && result.filled_parts == 0) {
    *part = start;
    result.overload_after = result.overload_before;
    result.objective_after = result.objective_before;
  }
  if (g.root >= 0) (*part)[static_cast<size_t>(g.root)] = 0;
  return result;
}

const char* refine_mode_word(RefineMode mode) {
  switch (mode) {
    case RefineMode::kNone: return "none";
    case RefineMode::kSwaps: return "kl";
    case RefineMode::kMoves: return "fm";
    case RefineMode::kBoth: return "both";
  }
  return "";
}

const char* refine_objective_word(RefineObjective objective) {
  switch (objective) {
    case RefineObjective::kCut: return "cut";
    case RefineObjective::kVolume: return "vol";
    case RefineObjective::kMapped: return "mapped";
  }
  return "";
}
