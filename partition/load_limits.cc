/*
 * Turns a graph, a tolerance and optional element capacities into load limits, and measures
 * partitions against them. load_limits first assigns vertices to groups, then sums each group, and
 * only then asks group_shares how to divide the sums among the parts. group_loads adds up what a
 * partition really puts in each group and part. limit_excess compares those loads with the
 * fractional allowed values as a ratio, while overload compares them with the whole-number caps as
 * a sum.
 */
#include "partition/load_limits.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace {

// Below this an allowed load counts as none, so that a part without units takes no work of the group.
constexpr double kNoLoad = 1e-6;

// Each part's share of every group: the group's work of each kind split by the elements' capacities for
// that kind (evenly for a kind that no element or the table does not name), at group * parts + part.
std::vector<double> group_shares(const PartitionGraph& g, const LoadLimits& limits, const ElementCapacities* capacities,
                                 bool* uneven) {
  const size_t parts = static_cast<size_t>(limits.parts);
  std::vector<double> share(static_cast<size_t>(limits.groups) * parts, 1.0 / static_cast<double>(parts));
  *uneven = false;
  if (capacities == nullptr || capacities->empty()) return share;

  std::map<std::pair<int32_t, int32_t>, size_t> index_of;
  // When two entries name the same kind and size, the later one wins.
  for (size_t k = 0; k < capacities->size(); ++k) index_of[{(*capacities)[k].kind, (*capacities)[k].size}] = k;
  // Each kind's split over the parts, or empty for an even one.
  std::vector<std::vector<double>> split(capacities->size());
  for (size_t k = 0; k < capacities->size(); ++k) {
    const std::vector<double>& c = (*capacities)[k].per_element;
    double sum = 0;
    // Negative capacities count as zero, and elements beyond the number of parts are left out, so
    // the shares of a split add up to 1.
    for (size_t p = 0; p < parts && p < c.size(); ++p) sum += std::max(0.0, c[p]);
    if (sum <= 0) continue;
    split[k].assign(parts, 0.0);
    for (size_t p = 0; p < parts && p < c.size(); ++p) split[k][p] = std::max(0.0, c[p]) / sum;
  }
  // Work of every group by kind (the last column for kinds without a split).
  const size_t kinds = capacities->size() + 1;
  std::vector<int64_t> work(static_cast<size_t>(limits.groups) * kinds, 0);
  for (int32_t v = 0; v < g.vertex_count; ++v) {
    int32_t group = limits.group_of[static_cast<size_t>(v)];
    if (group < 0) continue;
    auto it = index_of.find({g.kind[static_cast<size_t>(v)], g.size[static_cast<size_t>(v)]});
    // Work whose kind is not named, or whose capacities sum to zero, goes to the last column and
    // is divided evenly.
    size_t k = it != index_of.end() && !split[it->second].empty() ? it->second : kinds - 1;
    work[static_cast<size_t>(group) * kinds + k] += g.weight[static_cast<size_t>(v)];
  }
  for (int32_t group = 0; group < limits.groups; ++group) {
    double total = static_cast<double>(limits.total[static_cast<size_t>(group)]);
    // A group without work keeps its even shares; dividing by its total would fail.
    if (total <= 0) continue;
    for (size_t p = 0; p < parts; ++p) {
      double s = 0;
      for (size_t k = 0; k < kinds; ++k) {
        double w = static_cast<double>(work[static_cast<size_t>(group) * kinds + k]);
        if (w == 0) continue;
        s += w * (k + 1 == kinds ? 1.0 / static_cast<double>(parts) : split[k][p]);
      }
      // With T work 3 split 0 | 1 and INPUT work 1 split evenly, the parts get 0.5 / 4 = 0.125 and
      // 3.5 / 4 = 0.875.
      share[limits.slot(group, static_cast<int32_t>(p))] = s / total;
      if (std::abs(s / total - 1.0 / static_cast<double>(parts)) > 1e-9) *uneven = true;
    }
  }
  return share;
}

}  // namespace

// Vertices outside every group (the root, those with a negative stage and, per stage, those of a
// stage with no weight) count toward no total, load or limit.
LoadLimits load_limits(const PartitionGraph& g, int32_t parts, double tolerance, bool per_stage,
                       const ElementCapacities* capacities) {
  LoadLimits limits;
  limits.parts = parts;
  const size_t n = static_cast<size_t>(g.vertex_count);
  limits.group_of.assign(n, -1);
  if (per_stage) {
    int32_t highest = -1;
    for (int32_t s : g.stage) highest = std::max(highest, s);
    std::vector<int64_t> stage_total(static_cast<size_t>(highest + 1), 0);
    for (size_t v = 0; v < n; ++v) {
      if (static_cast<int32_t>(v) != g.root && g.stage[v] >= 0) stage_total[static_cast<size_t>(g.stage[v])] += g.weight[v];
    }
    std::vector<int32_t> group_of_stage(stage_total.size(), -1);
    for (size_t s = 0; s < stage_total.size(); ++s) {
      if (stage_total[s] <= 0) continue;
      // Groups are numbered in ascending stage order, with no gaps for the stages skipped.
      group_of_stage[s] = limits.groups++;
      limits.stage_of_group.push_back(static_cast<int32_t>(s));
    }
    for (size_t v = 0; v < n; ++v) {
      if (static_cast<int32_t>(v) != g.root && g.stage[v] >= 0) limits.group_of[v] = group_of_stage[static_cast<size_t>(g.stage[v])];
    }
  } else {
    limits.groups = 1;
    limits.stage_of_group.push_back(-1);
    for (size_t v = 0; v < n; ++v) {
      if (static_cast<int32_t>(v) != g.root && g.stage[v] >= 0) limits.group_of[v] = 0;
    }
  }

  const size_t groups = static_cast<size_t>(limits.groups);
  limits.total.assign(groups, 0);
  std::vector<int64_t> heaviest(groups, 0), weighted(groups, 0);
  for (size_t v = 0; v < n; ++v) {
    int32_t group = limits.group_of[v];
    if (group < 0) continue;
    limits.total[static_cast<size_t>(group)] += g.weight[v];
    heaviest[static_cast<size_t>(group)] = std::max<int64_t>(heaviest[static_cast<size_t>(group)], g.weight[v]);
    // Vertices of weight 0 are not counted, since they force no load on a part.
    if (g.weight[v] > 0) ++weighted[static_cast<size_t>(group)];
  }

  // Needs group_of and total complete, because it sums the work by group and divides by the
  // totals.
  std::vector<double> share = group_shares(g, limits, capacities, &limits.uneven_shares);
  limits.fair.assign(groups * static_cast<size_t>(parts), 0);
  limits.allowed.assign(limits.fair.size(), 0);
  limits.cap.assign(limits.fair.size(), 0);
  for (int32_t group = 0; group < limits.groups; ++group) {
    double heavy = static_cast<double>(heaviest[static_cast<size_t>(group)]);
    double count = static_cast<double>(weighted[static_cast<size_t>(group)]);
    for (int32_t p = 0; p < parts; ++p) {
      size_t at = limits.slot(group, p);
      double fair = static_cast<double>(limits.total[static_cast<size_t>(group)]) * share[at];
      // Six weighted vertices totalling 24, the heaviest 5, on two even parts: fair is 12 and
      // forced is min(17, 5 * 3) = 15, which beats 12.6 at 5 % tolerance. Subtracting 1e-9 keeps a
      // product that rounding left just above 3 from becoming 4. A share of 0 forces nothing, so
      // its allowed load is 0.
      double forced = std::min(fair + heavy, heavy * std::ceil(count * share[at] - 1e-9));
      double allowed = std::max(fair * (1.0 + tolerance), forced);
      limits.fair[at] = fair;
      limits.allowed[at] = allowed;
      // The small factor keeps an allowed load that rounding left just under 15 from being floored
      // to 14.
      limits.cap[at] = static_cast<int64_t>(std::floor(allowed * (1.0 + 1e-9)));
    }
  }
  return limits;
}

std::vector<int64_t> group_loads(const PartitionGraph& g, const LoadLimits& limits, const std::vector<int32_t>& part) {
  std::vector<int64_t> load(limits.cap.size(), 0);
  for (int32_t v = 0; v < g.vertex_count; ++v) {
    int32_t group = limits.group_of[static_cast<size_t>(v)];
    // The part of a vertex without a group is never read; the others must lie in 0 .. parts - 1,
    // since the value indexes the table.
    if (group >= 0) load[limits.slot(group, part[static_cast<size_t>(v)])] += g.weight[static_cast<size_t>(v)];
  }
  return load;
}

double limit_excess(const PartitionGraph& g, const LoadLimits& limits, const std::vector<int32_t>& part,
                    int32_t* worst_group) {
  std::vector<int64_t> load = group_loads(g, limits, part);
  double worst = 0;
  int32_t where = limits.groups > 0 ? 0 : -1;
  for (int32_t group = 0; group < limits.groups; ++group) {
    for (int32_t p = 0; p < limits.parts; ++p) {
      size_t at = limits.slot(group, p);
      double l = static_cast<double>(load[at]);
      // The floor avoids dividing by zero: on a part allowed nothing, a load of 1 gives an excess
      // of a million, while no load gives 0.
      double excess = l / std::max(limits.allowed[at], kNoLoad);
      // Being strict, this keeps the first of equally bad groups, and group 0 when all loads are
      // zero.
      if (excess > worst) {
        worst = excess;
        where = group;
      }
    }
  }
  if (worst_group != nullptr) *worst_group = where;
  return worst;
}

int64_t overload(const LoadLimits& limits, const std::vector<int64_t>& loads) {
  int64_t over = 0;
  // Room left under one cap does not offset load above another: 15 and 5 against caps of 10 give
  // 5. The loads must use the slot order of cap, as group_loads returns them.
  for (size_t at = 0; at < loads.size(); ++at) over += std::max<int64_t>(0, loads[at] - limits.cap[at]);
  return over;
}
