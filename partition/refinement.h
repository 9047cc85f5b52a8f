// Refinement of a partition (or of a mapping onto processing elements) under per-group load limits.
//
// First the start is made valid: parts left empty get single vertices from parts that hold several,
// and every overloaded group is repaired by moving its cheapest vertices out of the overloaded parts
// into parts with room. Then passes improve the objective until a pass gains nothing:
//
// - gain-bucket moves (Fiduccia-Mattheyses): the vertices on the boundary of their part wait in buckets
//   by the gain of their best move; the best one moves and is locked, its neighbours' gains are
//   updated, and moves that would break a limit or empty a part are not taken. Moves that lose are
//   taken as well, so the pass can climb out of a local minimum; at its end the moves after the best
//   point are undone. A pass stops after a run of moves without a new best.
// - pairwise swaps (Kernighan-Lin): two vertices of the same group in two parts, each wanting the
//   other's part, trade places; the loads of every group stay as they are when the two weigh the same.
//
// Each pass touches every boundary vertex a bounded number of times and costs time linear in the
// edges (times the degree for the communication volume). The result is never worse than the start: it
// has less overload, or the same and an objective at most the start's.
#ifndef VEXA_PARTITION_REFINEMENT_H_
#define VEXA_PARTITION_REFINEMENT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "partition/load_limits.h"
#include "partition/partition_graph.h"
#include "partition/topology.h"

/// Which passes run (-refine).
enum class RefineMode { kNone, kSwaps, kMoves, kBoth };

/// What the passes minimise (-obj, and the mapped cost with a topology).
enum class RefineObjective {
  /// Summed weight of the edges between parts.
  kCut,
  /// For every vertex, the number of other parts that hold a neighbour of it, summed.
  kVolume,
  /// Summed edge weight times the distance between the elements of its ends.
  kMapped,
};

struct RefineSettings {
  RefineMode mode = RefineMode::kBoth;
  RefineObjective objective = RefineObjective::kCut;
  /// Distances between the parts' elements; needed for kMapped.
  const ElementDistances* distances = nullptr;
  /// Most passes of each kind (every pass gains, so this only bounds the time on very large graphs).
  int32_t max_passes = 40;
};

/// What a refinement did.
struct RefineResult {
  int64_t objective_before = 0;
  int64_t objective_after = 0;
  /// Load above the caps, summed over groups and parts.
  int64_t overload_before = 0;
  int64_t overload_after = 0;
  /// Parts that were empty and got a vertex; vertices moved to repair overloaded groups.
  int32_t filled_parts = 0;
  int64_t repair_moves = 0;
  /// Passes that ran, and the moves and swaps they kept.
  int32_t passes = 0;
  int64_t moves = 0;
  int64_t swaps = 0;
};

/// The objective of `part` (one part per vertex) into `limits.parts` parts.
int64_t objective_value(const PartitionGraph& g, const std::vector<int32_t>& part, RefineObjective objective,
                        const ElementDistances* distances);

/// Fills empty parts, repairs overloaded groups and refines `*part` by the passes of `settings` (the
/// first two also with RefineMode::kNone). The root keeps part 0.
RefineResult refine_partition(const PartitionGraph& g, const LoadLimits& limits, const RefineSettings& settings,
                              std::vector<int32_t>* part);

/// The words of -refine and -obj ("both", "cut", ...), as the reports name them.
const char* refine_mode_word(RefineMode mode);
const char* refine_objective_word(RefineObjective objective);

#endif  // VEXA_PARTITION_REFINEMENT_H_
