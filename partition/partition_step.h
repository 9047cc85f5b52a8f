// The partitioning step of a run: between clean-up and the writers, it checks the number of parts
// against the engines' graph, partitions, and afterwards writes the part file and the report.
#ifndef VEXA_PARTITION_PARTITION_STEP_H_
#define VEXA_PARTITION_PARTITION_STEP_H_

#include <string>
#include <vector>

#include "partition/metis_partition.h"
#include "partition/partition_graph.h"

/// What the step hands to the writers.
struct PartitionOutcome {
  /// Number of parts, 0 when the run does not partition.
  int32_t parts = 0;
  /// Part of every vertex (empty when not partitioned).
  std::vector<int32_t> part;
  std::string method;
};

/// With -parts K: ends the run when K exceeds the vertices of `graph` that carry work, then partitions
/// it. Does nothing otherwise. Writes no file.
PartitionOutcome partition_cleaned_graph(const PartitionGraph& graph, const PartitionOptions& options);

/// With a partition of `graph`: writes `name`.gph.part.K (one part per line, in vertex order) and the report.
void write_partition_results(const PartitionOutcome& outcome, const PartitionGraph& graph, const std::string& name);

#endif  // VEXA_PARTITION_PARTITION_STEP_H_
