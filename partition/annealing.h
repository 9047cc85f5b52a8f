// Simulated annealing refinement of a mapping of the engines' graph onto processing elements.
//
// The annealing minimises the mapped cost (edge weight times channel distance over the cut edges)
// plus a penalty for overload: every unit of vertex weight an element holds above its allowed load in
// a balance group (each stage on its own, as a stage runs as one step on the hardware and an element
// idle in a stage is wasted; or the whole run), as the load limits give it, costs as much as the most
// a single move could save in communication, so trading balance for communication never pays.
//
// One temperature step tries `moves_per_step` random moves; a move that lowers the cost is kept, one
// that raises it by D is kept with probability exp(-D / temperature). The temperature is multiplied by
// the cooling factor after every step. The search stops after `temperature_steps` steps, or earlier
// when `stop_steps` steps in a row found no mapping better than the best so far. The best mapping
// seen is returned, so the result is never worse than the start.
#ifndef VEXA_PARTITION_ANNEALING_H_
#define VEXA_PARTITION_ANNEALING_H_

#include <cstdint>
#include <vector>

#include "partition/load_limits.h"
#include "partition/partition_graph.h"
#include "partition/topology.h"

/// The kind of random move one annealing iteration tries (the -pert number).
enum class MoveKind : int32_t {
  /// 0: move one vertex to another element, chosen at random.
  kMoveVertex = 0,
  /// 1: swap the elements of two vertices that lie on different elements.
  kSwapVertices = 1,
  /// 2: move one vertex to the element of one of its neighbours (refines the boundary of the parts).
  kMoveToNeighbour = 2,
};
/// Number of move kinds: -pert accepts 0 .. kMoveKindCount - 1.
constexpr int32_t kMoveKindCount = 3;

/// Settings of one annealing run; a value of 0 picks the default named beside it.
struct AnnealingSettings {
  /// Start temperature (default: the cost rise of a typical worsening move of the start mapping,
  /// over ln 3, so that such a move is first kept one time in three).
  double start_temperature = 0;
  /// Factor applied to the temperature after every step, between 0 and 1 (default 0.9).
  double cooling_factor = 0;
  /// Number of temperature steps (default 100).
  int32_t temperature_steps = 0;
  /// Steps in a row without a new best mapping before the search stops (default 10).
  int32_t stop_steps = 0;
  /// Moves tried per temperature step (default: the number of vertices that move).
  int64_t moves_per_step = 0;
  /// Kind of move (default: to a neighbour's element, the kind that balances the stages at the least
  /// cost in communication).
  MoveKind move_kind = MoveKind::kMoveToNeighbour;
  /// Seed of the search's own random generator.
  uint32_t seed = 1;
};

/// Cost of a mapping as the annealing counts it.
struct AnnealingCost {
  /// Sum over cut edges of edge weight times channel distance.
  int64_t mapped = 0;
  /// Total vertex weight above the allowed load, over all elements and balance groups.
  int64_t overload = 0;
  /// mapped + penalty per unit of overload times overload: the number the search minimises.
  int64_t total = 0;
};

/// What an annealing run did.
struct AnnealingResult {
  /// The best mapping seen (one element per vertex; the root stays on element 0).
  std::vector<int32_t> element;
  AnnealingCost before;
  AnnealingCost after;
  int32_t steps = 0;
  int64_t accepted_moves = 0;
};

/// The cost of `element` for `g` on elements at `distances`, counted as the annealing counts it, with
/// the loads held to `limits` (null: every stage within kMappingBalanceTolerance of its mean).
AnnealingCost annealing_cost(const PartitionGraph& g, const std::vector<int32_t>& element,
                             const ElementDistances& distances, const LoadLimits* limits = nullptr);

/// Refines `start` (one element per vertex of `g`) by simulated annealing, the loads held to `limits`
/// (null: every stage within kMappingBalanceTolerance of its mean).
AnnealingResult anneal(const PartitionGraph& g, const ElementDistances& distances, std::vector<int32_t> start,
                       const AnnealingSettings& settings, const LoadLimits* limits = nullptr);

/// Seed of the random deal that -rnd starts from; the annealing has its own in its settings.
constexpr uint32_t kRandomStartSeed = 7;

/// A random mapping of `g` onto `element_count` elements with equal vertex counts per element (the root
/// on element 0), drawn from a generator seeded with `seed`.
std::vector<int32_t> random_mapping(const PartitionGraph& g, int32_t element_count, uint32_t seed);

#endif  // VEXA_PARTITION_ANNEALING_H_
