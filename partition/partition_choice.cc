#include "partition/partition_choice.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "partition/annealing.h"

namespace {

// METIS needs several vertices per part: with fewer it cannot bisect and leaves parts empty.
constexpr int32_t kMetisVerticesPerPart = 4;

// METIS with one constraint per stage costs several times a single constraint; past this many vertex
// weights (vertices times stages) it runs only where the structured mappings do not fit.
constexpr int64_t kCheapConstraintEntries = int64_t{1} << 18;

// The structured mappings fit a graph when one of them, balanced, cuts at most this many times the
// transpose hand mapping (FFT networks of any radix: 1 to 1.5; shapes they miss: 3 and more).
constexpr double kStructureFits = 2.0;

// A structured mapping within this factor of the transpose hand mapping's cut is not worth METIS's time.
constexpr double kCloseToTranspose = 1.02;

// The imbalance METIS is asked for first (it is asked for tighter ones as well).
constexpr double kMetisImbalance = 0.05;

// The repaired starts refined at each tolerance (besides the last tolerance's result).
constexpr size_t kRefinedPerLevel = 1;

// A start at most this far above a level's limits (its busiest part over its allowed load) is repaired
// at that level; farther ones take the repair made once at the tightest level.
constexpr double kLightRepair = 1.25;

// The repaired candidates that are refined: the best, and those within this factor of its objective.
constexpr double kRefineWithin = 1.1;

// The standard tolerances: a run's result is never worse than its result at any of these below its own.
constexpr double kLadder[] = {0.01, 0.02, 0.03, 0.05, 0.1, 0.2, 0.5};

std::string percent_text(double fraction) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f %%", 100.0 * fraction);
  return buf;
}

// Continues the refinement of `r` under `limits`, keeping what it was before.
void refine_further(const PartitionGraph& g, const LoadLimits& limits, const RefineSettings& settings, RefinedStart* r) {
  RefineResult earlier = r->refinement;
  r->refinement = refine_partition(g, limits, settings, &r->part);
  r->refinement.objective_before = earlier.objective_before;
  r->refinement.overload_before = earlier.overload_before;
  r->refinement.filled_parts = earlier.filled_parts;
  r->refinement.repair_moves = earlier.repair_moves;
  r->excess = limit_excess(g, limits, r->part, &r->worst_group);
  r->objective = r->refinement.objective_after;
}

}  // namespace

StartContest::StartContest(const PartitionGraph& g, const LoadLimits& limits, const RefineSettings& settings,
                           size_t most_refined)
    : g_(g), limits_(limits), settings_(settings), most_refined_(most_refined) {}

bool StartContest::better(const RefinedStart& x, const RefinedStart& y) const {
  if (x.within() != y.within()) return x.within();
  if (x.within()) return x.objective < y.objective;
  if (x.excess < y.excess - 1e-12) return true;
  return x.excess <= y.excess + 1e-12 && x.objective < y.objective;
}

RefinedStart repaired_start(const PartitionGraph& g, const LoadLimits& limits, const RefineSettings& settings,
                            std::vector<int32_t> part, std::string name) {
  RefinedStart r;
  r.start = std::move(name);
  r.before = measure_partition(g, part, limits.parts, &limits);
  if (settings.distances != nullptr) {
    r.before_mapped = objective_value(g, part, RefineObjective::kMapped, settings.distances);
  }
  RefineSettings repair_only = settings;
  repair_only.mode = RefineMode::kNone;
  r.refinement = refine_partition(g, limits, repair_only, &part);
  r.excess = limit_excess(g, limits, part, &r.worst_group);
  r.objective = r.refinement.objective_after;
  r.part = std::move(part);
  return r;
}

bool StartContest::enter(std::vector<int32_t> part, std::string name) {
  if (part.empty()) return false;
  return enter_repaired(repaired_start(g_, limits_, settings_, std::move(part), std::move(name)));
}

bool StartContest::enter_repaired(RefinedStart r) {
  r.excess = limit_excess(g_, limits_, r.part, &r.worst_group);
  bool within = r.within();
  for (const RefinedStart& c : candidates_) {
    if (c.objective == r.objective && c.part == r.part) return within;
  }
  candidates_.push_back(std::move(r));
  finished_.push_back(false);
  return within;
}

void StartContest::enter_finished(RefinedStart refined) {
  candidates_.push_back(std::move(refined));
  finished_.push_back(true);
}

RefinedStart StartContest::finish() {
  if (candidates_.empty()) return RefinedStart();
  std::vector<size_t> order(candidates_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return better(candidates_[a], candidates_[b]); });
  // The leader as repaired: the others are refined only when close to it.
  const bool leader_within = candidates_[order.front()].within();
  const double leader_objective = static_cast<double>(candidates_[order.front()].objective);
  size_t best = order.front();
  for (size_t rank = 0; rank < order.size() && rank < most_refined_; ++rank) {
    RefinedStart& c = candidates_[order[rank]];
    if (rank > 0 && (c.within() != leader_within || static_cast<double>(c.objective) > kRefineWithin * leader_objective)) {
      break;
    }
    if (finished_[order[rank]]) continue;
    refine_further(g_, limits_, settings_, &c);
    if (rank > 0 && better(c, candidates_[best])) best = order[rank];
  }
  // A finished candidate outside the refined ranks may still be the best.
  for (size_t i = 0; i < candidates_.size(); ++i) {
    if (finished_[i] && better(candidates_[i], candidates_[best])) best = i;
  }
  RefinedStart winner = std::move(candidates_[best]);
  candidates_.clear();
  finished_.clear();
  return winner;
}

namespace {

// The starts of a choice. They do not depend on the tolerance, so that every tolerance of the ladder
// tries the same ones.
struct Start {
  std::vector<int32_t> part;
  std::string name;
};

// The best of the starts refined at tolerance `level`, against `previous` (the result at the next
// tighter level of the ladder, when there is one) refined further at this level. A start close to the
// limits is repaired at this level (a few moves); one far from them takes its repair at the tightest
// level, `repaired`, made once for every level.
RefinedStart best_at_level(const PartitionGraph& g, const PartitionOptions& options, const ElementCapacities* capacities,
                           const RefineSettings& settings, double level, const std::vector<Start>& starts,
                           const std::vector<RefinedStart>& repaired, RefinedStart* previous) {
  LoadLimits limits = load_limits(g, options.parts, level, options.balance_stages, capacities);
  StartContest contest(g, limits, settings, kRefinedPerLevel);
  for (size_t i = 0; i < starts.size(); ++i) {
    if (limit_excess(g, limits, starts[i].part) <= kLightRepair) {
      contest.enter(starts[i].part, starts[i].name);
    } else {
      contest.enter_repaired(repaired[i]);
    }
  }
  if (previous != nullptr) {
    refine_further(g, limits, settings, previous);
    contest.enter_finished(std::move(*previous));
  }
  return contest.finish();
}

// The starts of a partition of `g` into `parts`: the structured mappings, and METIS where they are not
// close to the transpose hand mapping, asked for the part weights of `shares`.
std::vector<Start> partition_starts(const PartitionGraph& g, int32_t parts, bool per_stage, const LoadLimits& shares) {
  std::vector<Start> starts;
  auto add = [&](PartitionChoice choice) {
    if (choice.part.empty()) return;
    for (const Start& s : starts) {
      if (s.part == choice.part) return;
    }
    starts.push_back({std::move(choice.part), std::move(choice.method)});
  };
  add(best_level_mapping(g, parts, RankKey::kLevel));
  add(best_level_mapping(g, parts, RankKey::kDataLine));
  // More parts than sqrt(N) need more than one transpose, which one switch of deal cannot make: the
  // per-stage choice of bits finds the chain of transposes. Other part counts split a bit of the data
  // line: blocks of rotated lines.
  if ((parts & (parts - 1)) == 0) {
    add(best_window_mapping(g, parts));
  } else {
    add(best_rotation_mapping(g, parts));
  }
  // A structured mapping close to the transpose hand mapping is not worth METIS's time: METIS does not
  // beat that hand mapping on these networks. With one constraint per stage METIS costs several times
  // the rest of the run, so on large graphs it runs only where the structure does not fit.
  const double reference = transpose_reference(g, parts);
  LoadLimits exact = load_limits(g, parts, 0.0, per_stage);
  double best_ratio = -1;
  for (const Start& s : starts) {
    if (!within_limits(limit_excess(g, exact, s.part))) continue;
    double ratio = static_cast<double>(edge_cut(g, s.part)) / std::max(1.0, reference);
    if (best_ratio < 0 || ratio < best_ratio) best_ratio = ratio;
  }
  int32_t stages = 0;
  for (int32_t group = 0; group < exact.groups; ++group) stages += exact.stage_of_group[group] >= 0 ? 1 : 0;
  const bool cheap = static_cast<int64_t>(g.vertex_count) * std::max(1, stages) <= kCheapConstraintEntries;
  const bool fits = best_ratio >= 0 && best_ratio <= kStructureFits;
  if ((best_ratio >= 0 && best_ratio <= kCloseToTranspose) || (fits && !cheap) ||
      work_vertex_count(g) < kMetisVerticesPerPart * parts) {
    return starts;
  }

  // METIS with one constraint for the total (the repair then balances every stage), and with one per
  // stage, asked again tighter when its result misses the limit (on small graphs always: a tighter
  // run often passes better where the first passes too).
  const char* total_name = per_stage ? "METIS k-way, one constraint in total" : "METIS k-way";
  add({metis_partition(g, parts, kMetisImbalance, false, false, &shares), total_name});
  if (!per_stage) return starts;
  LoadLimits asked = load_limits(g, parts, kMetisImbalance, per_stage);
  RefineSettings repair_only;
  repair_only.mode = RefineMode::kNone;
  bool repaired = false;
  for (double imbalance : {kMetisImbalance, kMetisImbalance / 2.5, kMetisImbalance / 6.25}) {
    if (repaired && (!cheap || imbalance < kMetisImbalance / 3)) break;
    std::string name = "METIS k-way, one constraint per stage";
    if (imbalance < kMetisImbalance) name += ", asked for " + percent_text(imbalance);
    std::vector<int32_t> part = metis_partition(g, parts, imbalance, true, false, &shares);
    if (!part.empty() && !repaired) {
      std::vector<int32_t> trial = part;
      repaired = refine_partition(g, asked, repair_only, &trial).overload_after == 0;
    }
    add({std::move(part), name});
  }
  return starts;
}

}  // namespace

RefinedStart choose_partition(const PartitionGraph& g, const PartitionOptions& options,
                              const ElementCapacities* capacities, bool random_start) {
  RefineSettings settings;
  settings.mode = options.refine;
  settings.objective = options.objective;
  // A looser tolerance never gives a worse result: each standard tolerance below the run's, from the
  // tightest, tries the same starts against the last level's result, and so does the run's own. The
  // starts are repaired once, at the tightest of these tolerances.
  const double tightest = std::min(options.tolerance, kLadder[0]);
  LoadLimits repair_limits = load_limits(g, options.parts, tightest, options.balance_stages, capacities);
  std::vector<Start> starts;
  if (random_start) {
    starts.push_back({random_mapping(g, options.parts, kRandomStartSeed), "random"});
  } else {
    starts = partition_starts(g, options.parts, options.balance_stages, repair_limits);
  }
  std::vector<RefinedStart> repaired;
  for (const Start& s : starts) repaired.push_back(repaired_start(g, repair_limits, settings, s.part, s.name));
  RefinedStart chosen;
  bool have = false;
  for (double level : kLadder) {
    if (level >= options.tolerance - 1e-12) break;
    chosen = best_at_level(g, options, capacities, settings, level, starts, repaired, have ? &chosen : nullptr);
    have = true;
  }
  return best_at_level(g, options, capacities, settings, options.tolerance, starts, repaired,
                       have ? &chosen : nullptr);
}

std::string method_text(const RefinedStart& chosen, RefineMode mode) {
  std::string text = chosen.start;
  const RefineResult& r = chosen.refinement;
  if (r.filled_parts > 0) text += "; " + std::to_string(r.filled_parts) + " empty parts filled";
  if (r.repair_moves > 0) text += "; repaired";
  switch (mode) {
    case RefineMode::kNone: break;
    case RefineMode::kSwaps: text += "; refined by KL swaps"; break;
    case RefineMode::kMoves: text += "; refined by FM moves"; break;
    case RefineMode::kBoth: text += "; refined by FM moves and KL swaps"; break;
  }
  return text;
}
