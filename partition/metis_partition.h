// Partitioning of the engines' graph into K parts: METIS 5 (k-way and recursive bisection, one balance
// constraint per stage or one for the total) and mappings derived from the graph's stage and level
// structure, each measured exactly; the best balanced one is kept.
#ifndef VEXA_PARTITION_METIS_PARTITION_H_
#define VEXA_PARTITION_METIS_PARTITION_H_

#include <cstdint>
#include <string>
#include <vector>

#include "partition/load_limits.h"
#include "partition/partition_graph.h"
#include "partition/refinement.h"

/// The partitioning options of a run (-parts, -tol, -totalbal, -metis5, -refine, -obj).
struct PartitionOptions {
  /// Number of parts K; 0 when the run does not partition.
  int32_t parts = 0;
  /// Balance the load of every stage on its own (each stage runs as one step on the hardware);
  /// false balances only the total load.
  bool balance_stages = true;
  /// Allowed load above the mean, as a fraction (0.05 lets the busiest part carry 5 % more).
  double tolerance = 0.05;
  /// Write NAME.gph in the form METIS 5 accepts (merged positive edges, the root isolated).
  bool metis5 = false;
  /// -refine: the passes that refine every start.
  RefineMode refine = RefineMode::kBoth;
  /// -obj: what the refinement minimises, and whether it was given (a mapping onto a topology
  /// minimises the mapped cost unless it was).
  RefineObjective objective = RefineObjective::kCut;
  bool objective_given = false;
};

/// The option texts as the command line gave them (null when absent).
struct PartitionOptionTexts {
  const char* parts = nullptr;
  const char* tolerance = nullptr;
  bool total_balance = false;
  bool metis5 = false;
  const char* refine = nullptr;
  const char* objective = nullptr;
};

/// Checks and converts the option texts. On bad input returns false with the line for standard output in
/// `message` and the explanation for standard error in `detail`.
bool read_partition_options(const PartitionOptionTexts& texts, PartitionOptions* options, std::string* message,
                            std::string* detail);

/// Number of vertices other than the root that carry weight: the most parts that can all have work.
int32_t work_vertex_count(const PartitionGraph& g);

/// A partition and the name of the method that made it.
struct PartitionChoice {
  std::vector<int32_t> part;
  std::string method;
};

/// METIS 5 partition of `g` into `parts` (k-way, or recursive bisection when `recursive`), with one
/// balance constraint per stage that has work when `per_stage` (unless that takes more than 2^26 vertex
/// weights), else one for the total; the parts' target weights follow the shares of `shares` when they
/// are uneven. The library's fixed seed, so runs repeat. Empty when METIS fails. Whatever METIS prints
/// on standard output is dropped.
std::vector<int32_t> metis_partition(const PartitionGraph& g, int32_t parts, double tolerance, bool per_stage,
                                     bool recursive, const LoadLimits* shares = nullptr);

/// How a stage's ranked vertices are dealt to the parts.
enum class LevelDeal { kBlocks, kCyclic };

/// What ranks the vertices of a stage: their level, or their data line (the line a value keeps through
/// an in-place evaluation, which sees through the permutations of the self-sorting algorithms).
enum class RankKey { kLevel, kDataLine };

/// The structured mapping: in every stage the vertices are ranked by `key`; stages before `switch_stage`
/// deal the ranks by `first`, the others by `second` (blocks: contiguous runs of ranks per part; cyclic:
/// rank mod parts). For the butterfly networks of the FFT the best switch keeps every butterfly inside one
/// part and moves each data line once.
std::vector<int32_t> level_mapping(const PartitionGraph& g, int32_t parts, RankKey key, LevelDeal first,
                                   LevelDeal second, int32_t switch_stage);

/// The structured mapping with the smallest edge cut over every switch stage and both orders of the
/// deals, found in one pass over the edges.
PartitionChoice best_level_mapping(const PartitionGraph& g, int32_t parts, RankKey key);

/// The structured mapping that gives each vertex the part named by a choice of log2(parts) bits of its data
/// line (a window of consecutive bits, or the lowest and the highest bits together), the choice made per
/// stage so that the chain of choices cuts least between consecutive stages. It finds the hand mapping
/// of the transpose algorithm with more than one transpose, which more than sqrt(N) parts need. Empty
/// when `parts` is not a power of two.
PartitionChoice best_window_mapping(const PartitionGraph& g, int32_t parts);

/// The structured mapping for any number of parts: in every stage the vertices are ranked by their data
/// line with its bits rotated, and the ranks dealt in contiguous blocks; the rotation is chosen per
/// stage as the bits are chosen above. For a power of two it deals by the same bits as the windows; for
/// other part counts a part takes a fraction of a bit more, and few butterflies cross the block
/// boundaries. Empty for more than kMaxRotationParts parts or lines of more than kMaxRotationBits bits,
/// or when counting every stage's lines under every rotation would cost more than kMaxRotationWork.
PartitionChoice best_rotation_mapping(const PartitionGraph& g, int32_t parts);
constexpr int32_t kMaxRotationParts = 32767;
constexpr int32_t kMaxRotationBits = 24;
constexpr int64_t kMaxRotationWork = int64_t{1} << 28;

/// The cut of the transpose hand mapping for the data lines that enter `g` into `parts` parts
/// (N (1 - 1/K) for N lines and K up to sqrt(N), more transposes beyond), the figure a partition of an
/// FFT network need not beat.
double transpose_reference(const PartitionGraph& g, int32_t parts);
/// How many transposes that hand mapping takes (-1 with fewer than two lines per part).
double transpose_count_of(const PartitionGraph& g, int32_t parts);

#endif  // VEXA_PARTITION_METIS_PARTITION_H_
