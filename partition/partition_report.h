// Quality of a partition: edge cut, communication volume and the balance of the loads, in total and
// stage by stage.
#ifndef VEXA_PARTITION_PARTITION_REPORT_H_
#define VEXA_PARTITION_PARTITION_REPORT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "partition/load_limits.h"
#include "partition/partition_graph.h"

/// The measured quality of one partition of a PartitionGraph into `parts` parts.
struct PartitionReport {
  int32_t parts = 0;
  /// Sum of the weights of the undirected edges whose ends lie in different parts.
  int64_t edge_cut = 0;
  /// Sum over the vertices of the number of other parts that hold a neighbour of the vertex.
  int64_t volume = 0;
  /// Total vertex weight of each part; the root is left out.
  std::vector<int64_t> load;
  int64_t min_load = 0;
  int64_t max_load = 0;
  /// Busiest part over the mean load, minus 1 (0 for a perfect balance).
  double imbalance = 0;
  /// The largest imbalance of any stage with work, and that stage (-1 when no stage has work).
  double worst_stage_imbalance = 0;
  int32_t worst_stage = -1;
};

/// Measures `part` (one part number in 0..parts-1 per vertex) on `g`. With `limits` whose shares are
/// uneven, the imbalances are measured against each part's fair load instead of the mean.
PartitionReport measure_partition(const PartitionGraph& g, const std::vector<int32_t>& part, int32_t parts,
                                  const LoadLimits* limits = nullptr);

/// The busiest part's load over the allowed load (at most 1 when `part` is balanced): the allowed load is
/// the mean load times (1 + tolerance), or what whole vertices force where that is more: the heaviest
/// vertex times ceil(vertices / parts), but never more than the mean plus the heaviest vertex. With `per_stage` every stage with work is held to its own limit
/// and the worst stage counts; otherwise the total load does.
double balance_excess(const PartitionGraph& g, const std::vector<int32_t>& part, int32_t parts, double tolerance,
                      bool per_stage);

/// The edge cut of `part` alone (cheaper than the whole report).
int64_t edge_cut(const PartitionGraph& g, const std::vector<int32_t>& part);

/// The lines that end a partitioned run: parts and method, cut, volume, loads and the worst stage.
std::string report_text(const PartitionReport& report, const std::string& method);

/// The line that compares a partition before and after its refinement: cut, volume, the mapped cost
/// when both `mapped_before` and `mapped_after` are 0 or more, and the worst stage.
std::string refinement_text(const PartitionReport& before, const PartitionReport& after, int64_t mapped_before = -1,
                            int64_t mapped_after = -1);

/// One line per part of `report` with its load, its part of the total and its fair share (`shares`, one
/// per part), for elements whose capacities differ.
std::string share_text(const PartitionReport& report, const std::vector<double>& shares);

/// Each part's share of the whole run's load under `limits`.
std::vector<double> total_shares(const LoadLimits& limits);

/// The warning for standard error when `part` breaks `limits`: the tolerance and the worst stage (or the
/// whole run) with its busiest part's load over its fair load; empty when `part` is within the limits.
std::string limit_warning(const PartitionGraph& g, const LoadLimits& limits, const std::vector<int32_t>& part,
                          double tolerance);

#endif  // VEXA_PARTITION_PARTITION_REPORT_H_
