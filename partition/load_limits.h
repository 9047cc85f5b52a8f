// The loads a partition may put on each part: every stage with work is one balance group (or the whole
// run is, when only the total is balanced), and each part's share of a group's load follows the
// capacity of its processing element for the kinds of operation in that group.
#ifndef VEXA_PARTITION_LOAD_LIMITS_H_
#define VEXA_PARTITION_LOAD_LIMITS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "partition/partition_graph.h"

/// How fast each processing element runs one kind of operation: its units of that kind divided by the
/// cycles each operation keeps a unit busy (0 when the element has no such unit).
struct KindCapacity {
  /// Device kind number (2 DFT, 5 T, 7 INPUT, ...) and, for transform blocks, the block size (else 0).
  int32_t kind = 0;
  int32_t size = 0;
  /// Operations per cycle of element 0, 1, ...; elements past the end have none.
  std::vector<double> per_element;
};

/// The capacities of the elements for every kind they run; empty when all elements are alike.
using ElementCapacities = std::vector<KindCapacity>;

/// The balance groups of a graph and the load each part may carry in each of them.
struct LoadLimits {
  int32_t parts = 0;
  int32_t groups = 0;
  /// Balance group of every vertex; -1 for the root and for vertices without a stage.
  std::vector<int32_t> group_of;
  /// The stage of each group (-1 for the group of the whole run).
  std::vector<int32_t> stage_of_group;
  /// Total load of each group.
  std::vector<int64_t> total;
  /// Per group and part, at group * parts + part: the fair load (the group's total times the part's share),
  /// the allowed load (the fair load times 1 + tolerance, or what whole vertices force where that is
  /// more), and the allowed load as the whole number a load may reach.
  std::vector<double> fair;
  std::vector<double> allowed;
  std::vector<int64_t> cap;
  /// True when the shares follow element capacities that differ.
  bool uneven_shares = false;

  size_t slot(int32_t group, int32_t part) const {
    return static_cast<size_t>(group) * static_cast<size_t>(parts) + static_cast<size_t>(part);
  }
};

/// The limits of `g` split into `parts` parts with `tolerance` (0.05: 5 % above the fair load); one group
/// per stage with work when `per_stage`, else one for the whole run. With `capacities` (may be null or
/// empty) each part's share of a group follows its element's capacity for the group's kinds of work.
///
/// Whole vertices may force more than the tolerance allows: a part must take ceil(vertices x share)
/// vertices of a group when they weigh the same, and never needs more than its fair load plus the
/// heaviest vertex, so the allowed load is at least the smaller of those two.
LoadLimits load_limits(const PartitionGraph& g, int32_t parts, double tolerance, bool per_stage,
                       const ElementCapacities* capacities = nullptr);

/// Load of every group and part of `part` (one part per vertex), at limits.slot(group, part).
std::vector<int64_t> group_loads(const PartitionGraph& g, const LoadLimits& limits, const std::vector<int32_t>& part);

/// The largest load over allowed load of any group and part (at most 1 when `part` is within the
/// limits), and in `worst_group` the group where it is (-1 without groups).
double limit_excess(const PartitionGraph& g, const LoadLimits& limits, const std::vector<int32_t>& part,
                    int32_t* worst_group = nullptr);

/// Summed load above the caps over every group and part: 0 exactly when `part` is within the limits.
int64_t overload(const LoadLimits& limits, const std::vector<int64_t>& loads);

/// True when `excess` (from limit_excess) is within the limits.
inline bool within_limits(double excess) { return excess <= 1.0 + 1e-9; }

#endif  // VEXA_PARTITION_LOAD_LIMITS_H_
