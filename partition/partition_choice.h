// The choice of a partition: several starts (structured mappings of the FFT's stages, METIS, or a random
// deal), each repaired and refined under the load limits, measured exactly; the best one is kept.
#ifndef VEXA_PARTITION_PARTITION_CHOICE_H_
#define VEXA_PARTITION_PARTITION_CHOICE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "partition/load_limits.h"
#include "partition/metis_partition.h"
#include "partition/partition_graph.h"
#include "partition/partition_report.h"
#include "partition/refinement.h"

/// A start, repaired and refined, and what it was before.
struct RefinedStart {
  std::vector<int32_t> part;
  /// The start's name ("METIS k-way, one constraint per stage").
  std::string start;
  /// The start as it came, measured (cut, volume, loads).
  PartitionReport before;
  RefineResult refinement;
  /// The largest load over allowed load (at most 1 within the limits) and the group where it is.
  double excess = 0;
  int32_t worst_group = -1;
  /// The objective after refinement, and the start's mapped cost when the objective has distances.
  int64_t objective = 0;
  int64_t before_mapped = -1;

  bool within() const { return within_limits(excess); }
};

/// Repairs starts, refines the most promising and keeps the best: within the limits beats outside
/// them, then the smaller objective, then (for the least overloaded when none is within) the smaller
/// excess, then the earlier start. Refinement costs several times a repair, so only the starts whose
/// repaired objective is close to the best repaired one are refined.
class StartContest {
 public:
  /// At most `most_refined` candidates are refined.
  StartContest(const PartitionGraph& g, const LoadLimits& limits, const RefineSettings& settings,
               size_t most_refined = 3);

  /// Repairs `part` (one part per vertex; ignored when empty) and keeps it as a candidate unless an
  /// earlier one is the same. Answers whether the repaired start is within the limits.
  bool enter(std::vector<int32_t> part, std::string name);
  /// Keeps a start repaired by repaired_start as a candidate (unless an earlier one is the same).
  /// Answers whether it is within these limits.
  bool enter_repaired(RefinedStart repaired);
  /// Keeps an already refined start as a candidate, as it is.
  void enter_finished(RefinedStart refined);
  /// Refines the most promising candidates and answers the best (empty without candidates); the
  /// contest is empty afterwards.
  RefinedStart finish();

 private:
  bool better(const RefinedStart& x, const RefinedStart& y) const;

  const PartitionGraph& g_;
  const LoadLimits& limits_;
  const RefineSettings& settings_;
  const size_t most_refined_;
  std::vector<RefinedStart> candidates_;
  /// Whether each candidate is refined already.
  std::vector<bool> finished_;
};
/// `part` (one part per vertex) named `name`, measured, with its empty parts filled and its overloaded
/// groups repaired under `limits`.
RefinedStart repaired_start(const PartitionGraph& g, const LoadLimits& limits, const RefineSettings& settings,
                            std::vector<int32_t> part, std::string name);

/// Partitions `g` into options.parts parts under the load limits of `options` (each part's share
/// following `capacities` when given), from a random deal when `random_start`, else from the
/// structured mappings and, where they are not close to the transpose hand mapping, METIS. The result
/// is never worse than the result at any of the standard tolerances (1, 2, 3, 5, 10, 20 and 50 %)
/// below the run's. The root gets part 0.
RefinedStart choose_partition(const PartitionGraph& g, const PartitionOptions& options,
                              const ElementCapacities* capacities = nullptr, bool random_start = false);

/// The method line's text for `chosen`: the start, then the filling of empty parts and the repair
/// when they moved anything, then the passes of `mode` when any ran.
std::string method_text(const RefinedStart& chosen, RefineMode mode);

#endif  // VEXA_PARTITION_PARTITION_CHOICE_H_
