/*
 * Measures a finished assignment of vertices to parts and turns the figures into report lines and
 * a warning. The cut and the volume come from the undirected adjacency, the loads from a table of
 * stage by part; limits with uneven shares then replace the imbalances against the mean by
 * imbalances against fair loads. No state is kept between calls. Part numbers index the tables
 * directly, so they must lie in 0..parts-1.
 */
#include "partition/partition_report.h"

#include <algorithm>
#include <cstdio>

namespace {

// Highest stage number of any vertex, or -1 for an empty graph.
int32_t highest_stage(const PartitionGraph& g) {
  int32_t highest = -1;
  for (int32_t s : g.stage) highest = std::max(highest, s);
  return highest;
}

// Loads per (stage, part) and total weight per stage; the root is left out.
struct StageLoads {
  int32_t parts = 0;
  std::vector<int64_t> load;  // stage * parts + part
  std::vector<int64_t> total;
};

StageLoads stage_loads(const PartitionGraph& g, const std::vector<int32_t>& part, int32_t parts) {
  StageLoads s;
  s.parts = parts;
  // Stages count from 0, so there is one row more than the highest number; an empty graph gives -1
  // + 1 = 0 rows.
  size_t stages = static_cast<size_t>(highest_stage(g) + 1);
  s.load.assign(stages * static_cast<size_t>(parts), 0);
  s.total.assign(stages, 0);
  for (int32_t v = 0; v < g.vertex_count; ++v) {
    // A negative stage has no row, so such a vertex is missing from the loads and the totals alike
    // and the two still agree.
    if (v == g.root || g.stage[v] < 0) continue;
    size_t st = static_cast<size_t>(g.stage[v]);
    s.load[st * static_cast<size_t>(parts) + static_cast<size_t>(part[v])] += g.weight[v];
    s.total[st] += g.weight[v];
  }
  return s;
}

// The busiest of `loads` over the mean of `total`, minus 1.
double imbalance_of(const int64_t* loads, int32_t parts, int64_t total) {
  // Without work there is no mean to divide by, and the result is 0. Otherwise loads of 2 and 6
  // give 6 * 2 / 8 - 1 = 0.5.
  if (total <= 0) return 0;
  int64_t busiest = *std::max_element(loads, loads + parts);
  return static_cast<double>(busiest) * parts / static_cast<double>(total) - 1.0;
}

}  // namespace

int64_t edge_cut(const PartitionGraph& g, const std::vector<int32_t>& part) {
  int64_t cut = 0;
  for (int32_t u = 0; u < g.vertex_count; ++u) {
    for (int64_t k = g.neighbour_begin[u]; k < g.neighbour_begin[u + 1]; ++k) {
      int32_t v = g.neighbour[static_cast<size_t>(k)];
      // An edge stands in the lists of both its ends, so u < v counts it once. A doubled edge has
      // weight 2 and adds 2 when it is cut.
      if (u < v && part[u] != part[v]) cut += g.neighbour_weight[static_cast<size_t>(k)];
    }
  }
  return cut;
}

PartitionReport measure_partition(const PartitionGraph& g, const std::vector<int32_t>& part, int32_t parts,
                                  const LoadLimits* limits) {
  PartitionReport r;
  r.parts = parts;
  r.edge_cut = edge_cut(g, part);

  // Distinct foreign parts of each vertex's neighbours, found with one "last seen by" mark per part.
  std::vector<int32_t> seen_by(static_cast<size_t>(parts), -1);
  for (int32_t u = 0; u < g.vertex_count; ++u) {
    for (int64_t k = g.neighbour_begin[u]; k < g.neighbour_begin[u + 1]; ++k) {
      int32_t p = part[g.neighbour[static_cast<size_t>(k)]];
      // The mark holds the last vertex that counted part p, so going on to the next u makes old
      // marks stale without clearing the array. A centre in part 0 with leaves in parts 1, 1, 2
      // and 0 adds 2, not 3.
      if (p == part[u] || seen_by[p] == u) continue;
      seen_by[p] = u;
      ++r.volume;
    }
  }

  StageLoads s = stage_loads(g, part, parts);
  r.load.assign(static_cast<size_t>(parts), 0);
  int64_t total = 0;
  for (size_t st = 0; st < s.total.size(); ++st) {
    total += s.total[st];
    for (int32_t p = 0; p < parts; ++p) r.load[p] += s.load[st * static_cast<size_t>(parts) + p];
    double stage_imbalance = imbalance_of(&s.load[st * static_cast<size_t>(parts)], parts, s.total[st]);
    // The first stage with work is taken even at imbalance 0; after that the strict comparison
    // keeps the lower stage number on a tie.
    if (s.total[st] > 0 && (r.worst_stage < 0 || stage_imbalance > r.worst_stage_imbalance)) {
      r.worst_stage_imbalance = stage_imbalance;
      r.worst_stage = static_cast<int32_t>(st);
    }
  }
  // Without parts r.load is empty, and the end that min_element returns must not be dereferenced.
  if (parts > 0) {
    r.min_load = *std::min_element(r.load.begin(), r.load.end());
    r.max_load = *std::max_element(r.load.begin(), r.load.end());
    r.imbalance = imbalance_of(r.load.data(), parts, total);
  }
  if (limits != nullptr && limits->uneven_shares && limits->parts == parts) {
    // Against the fair loads: per stage when the limits hold every stage, and for the whole run.
    std::vector<int64_t> load = group_loads(g, *limits, part);
    std::vector<double> share = total_shares(*limits);
    // A negative stage in the first group means the limits hold the whole run as one group; the
    // stage figures against the mean then stand.
    if (limits->stage_of_group.front() >= 0) {
      r.worst_stage = -1;
      for (int32_t group = 0; group < limits->groups; ++group) {
        double worst = 0;
        for (int32_t p = 0; p < parts; ++p) {
          size_t at = limits->slot(group, p);
          // A fair load of 0 is passed over, as it cannot be divided by. Loads of 2 and 2 against
          // fair loads of 3 and 1 give 2 / 1 - 1 = 1.0 for part 1, where the mean would show 0.
          if (limits->fair[at] > 0) worst = std::max(worst, static_cast<double>(load[at]) / limits->fair[at] - 1.0);
        }
        if (r.worst_stage < 0 || worst > r.worst_stage_imbalance) {
          r.worst_stage_imbalance = worst;
          r.worst_stage = limits->stage_of_group[group];
        }
      }
    }
    r.imbalance = 0;
    for (int32_t p = 0; p < parts; ++p) {
      double fair = share[p] * static_cast<double>(total);
      if (fair > 0) r.imbalance = std::max(r.imbalance, static_cast<double>(r.load[p]) / fair - 1.0);
    }
  }
  return r;
}

double balance_excess(const PartitionGraph& g, const std::vector<int32_t>& part, int32_t parts, double tolerance,
                      bool per_stage) {
  // The limits are built without capacities, so the parts are held to equal shares here.
  return limit_excess(g, load_limits(g, parts, tolerance, per_stage), part);
}

std::string report_text(const PartitionReport& r, const std::string& method) {
  char buf[512];
  std::string text;
  std::snprintf(buf, sizeof buf, "Partition: %d parts (%s)\n", r.parts, method.c_str());
  text += buf;
  std::snprintf(buf, sizeof buf, "Edge cut: %lld\n", static_cast<long long>(r.edge_cut));
  text += buf;
  std::snprintf(buf, sizeof buf, "Communication volume: %lld\n", static_cast<long long>(r.volume));
  text += buf;
  std::snprintf(buf, sizeof buf, "Load per part: min %lld, max %lld, imbalance %.1f %%\n",
                static_cast<long long>(r.min_load), static_cast<long long>(r.max_load), 100.0 * r.imbalance);
  text += buf;
  if (r.worst_stage >= 0) {
    std::snprintf(buf, sizeof buf, "Worst stage imbalance: %.1f %% (stage %d)\n", 100.0 * r.worst_stage_imbalance,
                  r.worst_stage);
    text += buf;
  }
  return text;
}

std::string refinement_text(const PartitionReport& before, const PartitionReport& after, int64_t mapped_before,
                            int64_t mapped_after) {
  char buf[512];
  std::string text = "Refinement: ";
  std::snprintf(buf, sizeof buf, "edge cut %lld -> %lld, communication volume %lld -> %lld",
                static_cast<long long>(before.edge_cut), static_cast<long long>(after.edge_cut),
                static_cast<long long>(before.volume), static_cast<long long>(after.volume));
  text += buf;
  // The default of -1 leaves the mapped cost out, while a cost of 0 is a real value and is
  // printed.
  if (mapped_before >= 0 && mapped_after >= 0) {
    std::snprintf(buf, sizeof buf, ", mapped cost %lld -> %lld", static_cast<long long>(mapped_before),
                  static_cast<long long>(mapped_after));
    text += buf;
  }
  std::snprintf(buf, sizeof buf, ", worst stage %.1f %% -> %.1f %%\n", 100.0 * before.worst_stage_imbalance,
                100.0 * after.worst_stage_imbalance);
  return text + buf;
}

std::vector<double> total_shares(const LoadLimits& limits) {
  std::vector<double> share(static_cast<size_t>(limits.parts), 0);
  double total = 0;
  for (int64_t t : limits.total) total += static_cast<double>(t);
  for (int32_t p = 0; p < limits.parts; ++p) {
    double fair = 0;
    for (int32_t group = 0; group < limits.groups; ++group) fair += limits.fair[limits.slot(group, p)];
    // Fair loads of 3 and 1 in each of two stages of weight 4 give shares of 6 / 8 and 2 / 8.
    // Without work the parts get equal shares.
    share[p] = total > 0 ? fair / total : 1.0 / limits.parts;
  }
  return share;
}

std::string share_text(const PartitionReport& report, const std::vector<double>& shares) {
  int64_t total = 0;
  for (int64_t l : report.load) total += l;
  std::string text;
  char buf[256];
  // Stops at the shorter of the two lists, so neither is read past its end.
  for (size_t p = 0; p < report.load.size() && p < shares.size(); ++p) {
    double part_of_total = total > 0 ? static_cast<double>(report.load[p]) / static_cast<double>(total) : 0;
    std::snprintf(buf, sizeof buf, "Load of element %zu: %lld, %.1f %% of the work, share %.1f %%\n", p,
                  static_cast<long long>(report.load[p]), 100.0 * part_of_total, 100.0 * shares[p]);
    text += buf;
  }
  return text;
}

std::string limit_warning(const PartitionGraph& g, const LoadLimits& limits, const std::vector<int32_t>& part,
                          double tolerance) {
  int32_t group = -1;
  double excess = limit_excess(g, limits, part, &group);
  if (within_limits(excess) || group < 0) return "";
  std::vector<int64_t> load = group_loads(g, limits, part);
  // The excess is relative to the allowed load, but the message speaks of the fair load, so the
  // figure is worked out again for the worst group. A load of 4 where 2 is fair has the excess 4 /
  // 2.1 at a tolerance of 5 %, yet reads as 100 % above.
  double over = 0;
  for (int32_t p = 0; p < limits.parts; ++p) {
    size_t at = limits.slot(group, p);
    if (limits.fair[at] > 0) over = std::max(over, static_cast<double>(load[at]) / limits.fair[at] - 1.0);
  }
  int32_t stage = limits.stage_of_group[group];
  char buf[256];
  if (stage >= 0) {
    std::snprintf(buf, sizeof buf,
                  "vexa_gl: warning: no partition found keeps every stage within the load tolerance of %g %%; "
                  "the worst is stage %d, whose busiest part carries %.1f %% above its fair load",
                  100.0 * tolerance, stage, 100.0 * over);
  } else {
    std::snprintf(buf, sizeof buf,
                  "vexa_gl: warning: no partition found keeps the load within the tolerance of %g %%; "
                  "the busiest part carries %.1f %% above its fair load",
                  100.0 * tolerance, 100.0 * over);
  }
  return buf;
}
