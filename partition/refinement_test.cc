#include "partition/refinement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "partition/load_limits.h"
#include "partition/mapping_test_graphs.h"
#include "partition/test_graphs.h"
#include "partition/topology.h"

namespace {

using partition_test::butterfly_network;
using partition_test::graph_from_children;
using partition_test::Network;

// A layered graph of `stages` stages of `width` vertices, each feeding two random vertices of the next
// stage, with weights 1 to 3 drawn at random (so that a stage's vertices weigh differently).
PartitionGraph layered_graph(int32_t stages, int32_t width, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int32_t> pick(0, width - 1), weigh(1, 3);
  const int32_t n = stages * width;
  std::vector<std::vector<int32_t>> children(static_cast<size_t>(n) + 1);
  std::vector<int32_t> weight(static_cast<size_t>(n) + 1, 0), stage(static_cast<size_t>(n) + 1, 0),
      level(static_cast<size_t>(n) + 1, 0);
  for (int32_t v = 0; v < n; ++v) {
    weight[v] = weigh(random);
    stage[v] = v / width;
    level[v] = v % width;
    if (stage[v] + 1 < stages) {
      children[v].push_back((stage[v] + 1) * width + pick(random));
      children[v].push_back((stage[v] + 1) * width + pick(random));
    }
  }
  children[static_cast<size_t>(n)] = {0, 1};  // the root
  return graph_from_children(children, weight, stage, level, n);
}

// The measures recomputed from the directed child lists (repeated edges count each time; the root's
// edges not at all), without the merged adjacency the engine works on.
struct Checked {
  int64_t cut = 0;
  int64_t volume = 0;
  int64_t mapped = 0;
  std::map<std::pair<int32_t, int32_t>, int64_t> load;  // (stage, part) -> load
};

Checked check(const PartitionGraph& g, const std::vector<int32_t>& part, const ElementDistances* d) {
  Checked c;
  std::vector<std::set<int32_t>> seen(static_cast<size_t>(g.vertex_count));
  for (int32_t u = 0; u < g.vertex_count; ++u) {
    if (u == g.root) continue;
    c.load[{g.stage[u], part[u]}] += g.weight[u];
    for (int64_t k = g.child_begin[u]; k < g.child_begin[u + 1]; ++k) {
      int32_t v = g.child[static_cast<size_t>(k)];
      if (v == g.root || v == u) continue;
      if (part[u] != part[v]) {
        ++c.cut;
        if (d != nullptr) c.mapped += d->at(part[u], part[v]);
      }
      seen[u].insert(part[v]);
      seen[v].insert(part[u]);
    }
  }
  for (int32_t v = 0; v < g.vertex_count; ++v) {
    c.volume += static_cast<int64_t>(seen[v].size()) - (seen[v].count(part[v]) ? 1 : 0);
  }
  return c;
}

int64_t objective_of(const Checked& c, RefineObjective objective) {
  return objective == RefineObjective::kCut ? c.cut : objective == RefineObjective::kVolume ? c.volume : c.mapped;
}

// Every stage's busiest part within the stage's mean times 1 + tolerance, or what whole vertices force.
void expect_within(const PartitionGraph& g, const Checked& c, int32_t parts, double tolerance) {
  std::map<int32_t, int64_t> total, heaviest, count;
  for (int32_t v = 0; v < g.vertex_count; ++v) {
    if (v == g.root) continue;
    total[g.stage[v]] += g.weight[v];
    heaviest[g.stage[v]] = std::max<int64_t>(heaviest[g.stage[v]], g.weight[v]);
    ++count[g.stage[v]];
  }
  for (const auto& [key, load] : c.load) {
    double mean = static_cast<double>(total[key.first]) / parts;
    double h = static_cast<double>(heaviest[key.first]);
    double forced = std::min(mean + h, h * std::ceil(static_cast<double>(count[key.first]) / parts));
    EXPECT_LE(static_cast<double>(load), std::max(mean * (1 + tolerance), forced) + 1e-9)
        << "stage " << key.first << " part " << key.second;
  }
}

// A deal of every stage's vertices over the parts in a random order: balanced by count, poor in cut.
std::vector<int32_t> shuffled_deal(const PartitionGraph& g, int32_t parts, uint32_t seed) {
  std::mt19937 random(seed);
  std::map<int32_t, std::vector<int32_t>> by_stage;
  for (int32_t v = 0; v < g.vertex_count; ++v) {
    if (v != g.root) by_stage[g.stage[v]].push_back(v);
  }
  std::vector<int32_t> part(static_cast<size_t>(g.vertex_count), 0);
  for (auto& [stage, members] : by_stage) {
    std::shuffle(members.begin(), members.end(), random);
    for (size_t i = 0; i < members.size(); ++i) part[members[i]] = static_cast<int32_t>(i % parts);
  }
  return part;
}

Topology topology_for(int32_t parts) {
  return mapping_test::topology_of(parts == 2 ? "elements 2\nchannel 0 1 3\n" : "ring " + std::to_string(parts) + "\n");
}

// Graphs x parts x objectives x passes: the reported objectives are the checker's, the result is never
// worse than its start and within the limits, gains something from a poor start, keeps every part
// busy, and swaps alone keep the loads of stages whose vertices weigh the same.
TEST(Refinement, TableOfGraphsPartsAndObjectives) {
  const struct {
    const char* name;
    PartitionGraph graph;
    bool equal_weights_per_stage;
  } graphs[] = {
      {"in-place butterfly", butterfly_network(5, Network::kInPlace), true},
      {"Pease butterfly", butterfly_network(5, Network::kPease), true},
      {"layered", layered_graph(6, 30, 3), false},
  };
  for (const auto& [name, g, equal] : graphs) {
    for (int32_t parts : {2, 3, 5, 8}) {
      Topology topology = topology_for(parts);
      ElementDistances d = element_distances(topology);
      LoadLimits limits = load_limits(g, parts, 0.05, true);
      for (RefineObjective objective : {RefineObjective::kCut, RefineObjective::kVolume, RefineObjective::kMapped}) {
        for (RefineMode mode : {RefineMode::kSwaps, RefineMode::kMoves, RefineMode::kBoth}) {
          SCOPED_TRACE(std::string(name) + " K=" + std::to_string(parts) + " " + refine_objective_word(objective) +
                       " " + refine_mode_word(mode));
          std::vector<int32_t> part = shuffled_deal(g, parts, static_cast<uint32_t>(parts));
          const std::vector<int32_t> start = part;
          Checked before = check(g, start, &d);
          RefineSettings settings;
          settings.mode = mode;
          settings.objective = objective;
          settings.distances = &d;
          RefineResult r = refine_partition(g, limits, settings, &part);
          Checked after = check(g, part, &d);
          EXPECT_EQ(r.objective_before, objective_of(before, objective));
          EXPECT_EQ(r.objective_after, objective_of(after, objective));
          EXPECT_EQ(objective_value(g, part, objective, &d), r.objective_after);
          EXPECT_LE(r.objective_after, r.objective_before);
          // A shuffled deal leaves much to gain, but moves alone gain nothing where every part holds
          // exactly its share of a stage and the tolerance is less than a vertex: there only swaps help.
          bool exact_shares = equal && (parts == 2 || parts == 8);
          if (mode != RefineMode::kMoves || !exact_shares) {
            EXPECT_LT(r.objective_after, r.objective_before * 9 / 10);
          }
          EXPECT_EQ(r.overload_after, 0);
          expect_within(g, after, parts, 0.05);
          EXPECT_EQ(part[g.root], 0);
          std::set<int32_t> used(part.begin(), part.end() - 1);
          EXPECT_EQ(static_cast<int32_t>(used.size()), parts);
          if (mode == RefineMode::kSwaps && equal) {
            EXPECT_EQ(after.load, before.load);
          }
          if (mode == RefineMode::kSwaps) {
            EXPECT_EQ(r.moves, 0);
          }
          if (mode == RefineMode::kMoves) {
            EXPECT_EQ(r.swaps, 0);
          }
        }
      }
    }
  }
}

// From starts that break the limits or leave parts empty, the repair and the filling make it valid
// before the passes run; runs repeat exactly.
TEST(Refinement, RepairsOverloadFillsEmptyPartsAndRepeats) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    PartitionGraph g = layered_graph(5, 24, seed);
    const int32_t parts = 4;
    LoadLimits limits = load_limits(g, parts, 0.05, true);
    // Everything in parts 0 and 1: two parts empty, every stage overloaded.
    std::vector<int32_t> part(static_cast<size_t>(g.vertex_count), 0);
    for (int32_t v = 0; v < g.vertex_count; ++v) part[v] = g.level[v] % 2;
    part[g.root] = 0;
    for (RefineMode mode : {RefineMode::kNone, RefineMode::kBoth}) {
      std::vector<int32_t> refined = part;
      RefineSettings settings;
      settings.mode = mode;
      RefineResult r = refine_partition(g, limits, settings, &refined);
      EXPECT_GT(r.overload_before, 0);
      EXPECT_EQ(r.overload_after, 0) << seed;
      EXPECT_EQ(r.filled_parts, 2);
      EXPECT_GT(r.repair_moves, 0);
      expect_within(g, check(g, refined, nullptr), parts, 0.05);
      if (mode == RefineMode::kNone) {
        EXPECT_EQ(r.passes, 0);
      }
      std::vector<int32_t> again = part;
      refine_partition(g, limits, settings, &again);
      EXPECT_EQ(again, refined);
    }
  }
}

// As many parts as vertices with work: every part ends with one vertex, and the passes never empty one.
TEST(Refinement, OneVertexPerPartWhenPartsMatchTheWork) {
  PartitionGraph g = butterfly_network(2, Network::kInPlace);  // 4 inputs, 4 butterflies, 4 outputs
  const int32_t parts = 12;
  LoadLimits limits = load_limits(g, parts, 0.05, true);
  std::vector<int32_t> part(static_cast<size_t>(g.vertex_count), 0);
  RefineResult r = refine_partition(g, limits, RefineSettings(), &part);
  EXPECT_EQ(r.filled_parts, 11);
  std::vector<int32_t> count(parts, 0);
  for (int32_t v = 0; v < g.vertex_count; ++v) {
    if (v != g.root) ++count[part[v]];
  }
  EXPECT_EQ(count, std::vector<int32_t>(parts, 1));
}

// A start already at its best stays as it is, and refinement never makes a balanced start worse.
TEST(Refinement, NeverWorseThanABalancedStart) {
  PartitionGraph g = butterfly_network(6, Network::kInPlace);
  LoadLimits limits = load_limits(g, 4, 0.05, true);
  // Blocks by level for the first four butterfly stages, then by the low bits: the transpose mapping.
  std::vector<int32_t> part(static_cast<size_t>(g.vertex_count), 0);
  for (int32_t v = 0; v < g.vertex_count; ++v) {
    if (v != g.root) part[v] = g.stage[v] <= 4 ? g.level[v] / 16 : g.level[v] % 4;
  }
  for (RefineObjective objective : {RefineObjective::kCut, RefineObjective::kVolume}) {
    std::vector<int32_t> refined = part;
    RefineSettings settings;
    settings.objective = objective;
    RefineResult r = refine_partition(g, limits, settings, &refined);
    EXPECT_LE(r.objective_after, r.objective_before);
    EXPECT_EQ(r.overload_after, 0);
  }
}

}  // namespace
