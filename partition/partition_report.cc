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

// Loads per (stage, part), heaviest vertex, number of weighted vertices and total weight per stage; the
// root is left out.
struct StageLoads {
  int32_t parts = 0;
  std::vector<int64_t> load;  // stage * parts + part
  std::vector<int64_t> total;
  std::vector<int64_t> heaviest;
  std::vector<int64_t> weighted;
};

StageLoads stage_loads(const PartitionGraph& g, const std::vector<int32_t>& part, int32_t parts) {
  StageLoads s;
  s.parts = parts;
  size_t stages = static_cast<size_t>(highest_stage(g) + 1);
  s.load.assign(stages * static_cast<size_t>(parts), 0);
  s.total.assign(stages, 0);
  s.heaviest.assign(stages, 0);
  s.weighted.assign(stages, 0);
  for (int32_t v = 0; v < g.vertex_count; ++v) {
    if (v == g.root || g.stage[v] < 0) continue;
    size_t st = static_cast<size_t>(g.stage[v]);
    s.load[st * static_cast<size_t>(parts) + static_cast<size_t>(part[v])] += g.weight[v];
    s.total[st] += g.weight[v];
    s.heaviest[st] = std::max<int64_t>(s.heaviest[st], g.weight[v]);
    if (g.weight[v] > 0) ++s.weighted[st];
  }
  return s;
}

// The busiest of `loads` over the mean of `total`, minus 1.
double imbalance_of(const int64_t* loads, int32_t parts, int64_t total) {
  if (total <= 0) return 0;
  int64_t busiest = *std::max_element(loads, loads + parts);
  return static_cast<double>(busiest) * parts / static_cast<double>(total) - 1.0;
}

// The busiest of `loads` over the allowed load. Whole vertices may force more than the tolerance: the
// busiest part must take ceil(weighted / parts) vertices when they weigh the same, and never needs more
// than the mean plus the heaviest vertex.
double excess_of(const int64_t* loads, int32_t parts, int64_t total, int64_t heaviest, int64_t weighted,
                 double tolerance) {
  if (total <= 0) return 0;
  double mean = static_cast<double>(total) / parts;
  double forced = std::min(mean + static_cast<double>(heaviest),
                           static_cast<double>(heaviest) * static_cast<double>((weighted + parts - 1) / parts));
  double allowed = std::max(mean * (1.0 + tolerance), forced);
  int64_t busiest = *std::max_element(loads, loads + parts);
  return static_cast<double>(busiest) / allowed;
}

}  // namespace

int64_t edge_cut(const PartitionGraph& g, const std::vector<int32_t>& part) {
  int64_t cut = 0;
  for (int32_t u = 0; u < g.vertex_count; ++u) {
    for (int64_t k = g.neighbour_begin[u]; k < g.neighbour_begin[u + 1]; ++k) {
      int32_t v = g.neighbour[static_cast<size_t>(k)];
      if (u < v && part[u] != part[v]) cut += g.neighbour_weight[static_cast<size_t>(k)];
    }
  }
  return cut;
}

PartitionReport measure_partition(const PartitionGraph& g, const std::vector<int32_t>& part, int32_t parts) {
  PartitionReport r;
  r.parts = parts;
  r.edge_cut = edge_cut(g, part);

  // Distinct foreign parts of each vertex's neighbours, found with one "last seen by" mark per part.
  std::vector<int32_t> seen_by(static_cast<size_t>(parts), -1);
  for (int32_t u = 0; u < g.vertex_count; ++u) {
    for (int64_t k = g.neighbour_begin[u]; k < g.neighbour_begin[u + 1]; ++k) {
      int32_t p = part[g.neighbour[static_cast<size_t>(k)]];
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
    if (s.total[st] > 0 && (r.worst_stage < 0 || stage_imbalance > r.worst_stage_imbalance)) {
      r.worst_stage_imbalance = stage_imbalance;
      r.worst_stage = static_cast<int32_t>(st);
    }
  }
  if (parts > 0) {
    r.min_load = *std::min_element(r.load.begin(), r.load.end());
    r.max_load = *std::max_element(r.load.begin(), r.load.end());
    r.imbalance = imbalance_of(r.load.data(), parts, total);
  }
  return r;
}

double balance_excess(const PartitionGraph& g, const std::vector<int32_t>& part, int32_t parts, double tolerance,
                      bool per_stage) {
  StageLoads s = stage_loads(g, part, parts);
  if (per_stage) {
    double worst = 0;
    for (size_t st = 0; st < s.total.size(); ++st) {
      worst = std::max(worst, excess_of(&s.load[st * static_cast<size_t>(parts)], parts, s.total[st],
                                        s.heaviest[st], s.weighted[st], tolerance));
    }
    return worst;
  }
  std::vector<int64_t> load(static_cast<size_t>(parts), 0);
  int64_t total = 0, heaviest = 0, weighted = 0;
  for (size_t st = 0; st < s.total.size(); ++st) {
    total += s.total[st];
    heaviest = std::max(heaviest, s.heaviest[st]);
    weighted += s.weighted[st];
    for (int32_t p = 0; p < parts; ++p) load[p] += s.load[st * static_cast<size_t>(parts) + p];
  }
  return excess_of(load.data(), parts, total, heaviest, weighted, tolerance);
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
