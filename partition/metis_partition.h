// Partitioning of the engines' graph into K parts: METIS 5 (k-way and recursive bisection, one balance
// constraint per stage or one for the total) and mappings derived from the graph's stage and level
// structure, each measured exactly; the best balanced one is kept.
#ifndef VEXA_PARTITION_METIS_PARTITION_H_
#define VEXA_PARTITION_METIS_PARTITION_H_

#include <cstdint>
#include <string>
#include <vector>

#include "partition/partition_graph.h"

/// The partitioning options of a run (-parts, -tol, -totalbal, -metis5).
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
};

/// The option texts as the command line gave them (null when absent).
struct PartitionOptionTexts {
  const char* parts = nullptr;
  const char* tolerance = nullptr;
  bool total_balance = false;
  bool metis5 = false;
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
/// weights), else one for the total; a fixed seed, so runs repeat. Empty when METIS fails.
std::vector<int32_t> metis_partition(const PartitionGraph& g, int32_t parts, double tolerance, bool per_stage,
                                     bool recursive);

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

/// Partitions `g` by `options`: every candidate is measured, the one with the smallest cut among those
/// within the balance limit wins (the least unbalanced one when none is within it). The root gets part 0.
PartitionChoice choose_partition(const PartitionGraph& g, const PartitionOptions& options);

#endif  // VEXA_PARTITION_METIS_PARTITION_H_
