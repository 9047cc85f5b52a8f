// The partitioning step of a run: between clean-up and the writers, it builds the engines' graph,
// checks the number of parts against it, partitions, and afterwards writes the part file and the report.
#ifndef VEXA_PARTITION_PARTITION_STEP_H_
#define VEXA_PARTITION_PARTITION_STEP_H_

#include <string>
#include <vector>

#include "partition/metis_partition.h"
#include "partition/partition_graph.h"

struct Node;

/// What the step hands to the writers.
struct PartitionOutcome {
  /// Number of parts, 0 when the run does not partition.
  int32_t parts = 0;
  PartitionGraph graph;
  /// Part of every vertex of `graph` (empty when not partitioned).
  std::vector<int32_t> part;
  std::string method;
  /// The METIS 5 text of NAME.gph with -metis5, else empty.
  std::string metis5_graph;
};

/// The weights of the visible nodes of g_all_nodes and then of `root`, from the weight file; ends the run
/// when one has no entry.
std::vector<int> cleaned_graph_weights(const Node* root);

/// With -parts or -metis5: builds the graph of the visible nodes of g_all_nodes and `root` with their
/// `weights`, ends the run when K exceeds the vertices that carry work, partitions and sets each node's
/// `partition` (the root's to 0). Does nothing otherwise. Writes no file.
PartitionOutcome partition_cleaned_graph(Node* root, const PartitionOptions& options,
                                         const std::vector<int>& weights);

/// With a partition: writes NAME.gph.part.K (one part per line, in vertex order) and the report.
void write_partition_results(const PartitionOutcome& outcome, const std::string& name);

#endif  // VEXA_PARTITION_PARTITION_STEP_H_
