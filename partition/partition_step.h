// The partitioning step of a run: between clean-up and the writers, it checks the number of parts
// against the engines' graph, partitions, and afterwards writes the part file and the report.
#ifndef VEXA_PARTITION_PARTITION_STEP_H_
#define VEXA_PARTITION_PARTITION_STEP_H_

#include <string>
#include <vector>

#include "partition/load_limits.h"
#include "partition/metis_partition.h"
#include "partition/partition_graph.h"
#include "partition/partition_report.h"

/// What the step hands to the writers.
struct PartitionOutcome {
  /// Number of parts, 0 when the run does not partition.
  int32_t parts = 0;
  /// Part of every vertex (empty when not partitioned).
  std::vector<int32_t> part;
  /// What made it: the start, its repair and its refinement (and, when the pipeline anneals it, that).
  std::string method;
  /// The start as it came and the result of its refinement, measured; whether refinement passes ran.
  PartitionReport before;
  PartitionReport after_refinement;
  bool refined = false;
  /// Each part's share of the work when the elements' capacities differ (else empty).
  std::vector<double> shares;
  /// The load limits the result was held to, for the report's measures.
  LoadLimits limits;
  /// The warning for standard error when the result breaks the load limits (else empty).
  std::string warning;
};

/// With -parts K: ends the run when K exceeds the vertices of `graph` that carry work, then partitions
/// it, from a random deal with `random_start`, each part's share of the work following `capacities`
/// when given. Does nothing otherwise. Writes no file.
PartitionOutcome partition_cleaned_graph(const PartitionGraph& graph, const PartitionOptions& options,
                                         const ElementCapacities* capacities = nullptr, bool random_start = false);

/// The report lines of a partition of `graph`: parts and method, cut, volume, loads, the worst
/// stage, the refinement and the shares; "" without a partition.
std::string partition_report_text(const PartitionOutcome& outcome, const PartitionGraph& graph);

/// With a partition of `graph`: writes `name`.gph.part.K (one part per line, in vertex order) and the
/// report; the warning, when there is one, goes to standard error.
void write_partition_results(const PartitionOutcome& outcome, const PartitionGraph& graph, const std::string& name);

/// What the parts of a run are, for the messages: the parts of -parts K, or the elements of -top.
enum class PartsOf { kPartition, kTopology };

/// Ends the run when `parts` parts (or processing elements) exceed the vertices of `graph` that carry
/// work: some part would stay empty.
void require_work_for_every_part(const PartitionGraph& graph, int32_t parts, PartsOf what);

#endif  // VEXA_PARTITION_PARTITION_STEP_H_
