#include "partition/scotch_mapping.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>

#include <scotch.h>

namespace {

// Scotch objects that are freed however the mapping ends.
struct ScotchGraph {
  SCOTCH_Graph graph;
  ScotchGraph() { SCOTCH_graphInit(&graph); }
  ~ScotchGraph() { SCOTCH_graphExit(&graph); }
};
struct ScotchArch {
  SCOTCH_Arch arch;
  ScotchArch() { SCOTCH_archInit(&arch); }
  ~ScotchArch() { SCOTCH_archExit(&arch); }
};
// A single-threaded, deterministic execution context: the threaded default gives different mappings
// from run to run.
struct ScotchContext {
  SCOTCH_Context context;
  ScotchContext() { SCOTCH_contextInit(&context); }
  ~ScotchContext() { SCOTCH_contextExit(&context); }
};
struct ScotchStrat {
  SCOTCH_Strat strat;
  ScotchStrat() { SCOTCH_stratInit(&strat); }
  ~ScotchStrat() { SCOTCH_stratExit(&strat); }
};

// The topology as a Scotch graph: one vertex per element, channel costs as edge loads.
struct TargetArrays {
  std::vector<SCOTCH_Num> begin, neighbour, cost;
};
TargetArrays target_arrays(const Topology& topology) {
  size_t n = static_cast<size_t>(topology.element_count);
  TargetArrays t;
  t.begin.assign(n + 1, 0);
  for (const Channel& c : topology.channels) {
    ++t.begin[static_cast<size_t>(c.a) + 1];
    ++t.begin[static_cast<size_t>(c.b) + 1];
  }
  for (size_t e = 0; e < n; ++e) t.begin[e + 1] += t.begin[e];
  t.neighbour.resize(static_cast<size_t>(t.begin[n]));
  t.cost.resize(t.neighbour.size());
  std::vector<SCOTCH_Num> fill(t.begin.begin(), t.begin.end() - 1);
  for (const Channel& c : topology.channels) {
    size_t at = static_cast<size_t>(fill[static_cast<size_t>(c.a)]++);
    t.neighbour[at] = c.b;
    t.cost[at] = c.cost;
    at = static_cast<size_t>(fill[static_cast<size_t>(c.b)]++);
    t.neighbour[at] = c.a;
    t.cost[at] = c.cost;
  }
  return t;
}

// The library keeps loads, their sums and its communication costs (edge loads times distances) in
// 32-bit numbers: totals above this leave no room for its own sums (a total vertex load above 2^31 put
// every vertex on one element; channel costs of 10^6 made the mapping worse than costs of 1).
constexpr int64_t kLoadBudget = int64_t{1} << 30;

int64_t sum_of(const std::vector<SCOTCH_Num>& loads) {
  int64_t total = 0;
  for (SCOTCH_Num load : loads) total += load;
  return total;
}

// Multiplies every load by `factor` (below 1), rounding down; a load above 0 stays at least 1. Only
// the ratios between loads steer the library, and they are kept to within the rounding.
void scale_down(std::vector<SCOTCH_Num>& loads, double factor) {
  for (SCOTCH_Num& load : loads) {
    if (load > 0) load = std::max<SCOTCH_Num>(1, static_cast<SCOTCH_Num>(static_cast<double>(load) * factor));
  }
}

// Scales the vertex loads, then the channel costs and if need be the edge loads, so that the total
// vertex load and the total edge load times the longest distance fit the budget. The channel costs
// go first: a mapping depends on them less than on the graph. False when even loads of 1 do not fit.
bool fit_the_budget(std::vector<SCOTCH_Num>& vertex_load, std::vector<SCOTCH_Num>& edge_load,
                    std::vector<SCOTCH_Num>& channel_cost, int64_t diameter) {
  int64_t total = sum_of(vertex_load);
  if (total > kLoadBudget) scale_down(vertex_load, static_cast<double>(kLoadBudget) / static_cast<double>(total));
  int64_t edges = sum_of(edge_load);
  if (edges > 0 && diameter > 0 && edges * diameter > kLoadBudget) {
    double factor = static_cast<double>(kLoadBudget) / static_cast<double>(edges * diameter);
    scale_down(channel_cost, factor);
    diameter = std::max<int64_t>(1, static_cast<int64_t>(static_cast<double>(diameter) * factor));
    if (edges * diameter > kLoadBudget) {
      scale_down(edge_load, static_cast<double>(kLoadBudget) / static_cast<double>(edges * diameter));
    }
  }
  // Loads of 1 round up: what is left over is at most one per vertex or edge.
  return sum_of(vertex_load) <= 2 * kLoadBudget && sum_of(edge_load) * diameter <= 2 * kLoadBudget;
}

}  // namespace

int64_t mapped_cost(const PartitionGraph& g, const std::vector<int32_t>& element,
                    const ElementDistances& distances) {
  int64_t cost = 0;
  for (size_t u = 0; u < static_cast<size_t>(g.vertex_count); ++u) {
    for (int64_t k = g.neighbour_begin[u]; k < g.neighbour_begin[u + 1]; ++k) {
      size_t v = static_cast<size_t>(g.neighbour[static_cast<size_t>(k)]);
      if (v <= u) continue;  // each undirected edge once
      cost += static_cast<int64_t>(g.neighbour_weight[static_cast<size_t>(k)]) * distances.at(element[u], element[v]);
    }
  }
  return cost;
}

bool map_with_scotch(const PartitionGraph& g, const Topology& topology, std::vector<int32_t>* element,
                     std::string* err) {
  element->assign(static_cast<size_t>(g.vertex_count), 0);
  // The root is the last vertex and isolated: it stays out of the library's graph and on element 0.
  int32_t mapped_count = g.root == g.vertex_count - 1 ? g.vertex_count - 1 : g.vertex_count;
  if (mapped_count == 0) return true;
  int64_t arcs = g.neighbour_begin[static_cast<size_t>(mapped_count)];
  if (arcs > std::numeric_limits<SCOTCH_Num>::max()) {
    *err = "the graph has too many edges for the mapping library";
    return false;
  }

  size_t n = static_cast<size_t>(mapped_count);
  std::vector<SCOTCH_Num> begin(g.neighbour_begin.begin(), g.neighbour_begin.begin() + static_cast<int64_t>(n) + 1);
  std::vector<SCOTCH_Num> load(g.weight.begin(), g.weight.begin() + static_cast<int64_t>(n));
  std::vector<SCOTCH_Num> neighbour(g.neighbour.begin(), g.neighbour.begin() + arcs);
  std::vector<SCOTCH_Num> edge_load(g.neighbour_weight.begin(), g.neighbour_weight.begin() + arcs);
  TargetArrays t = target_arrays(topology);

  if (!fit_the_budget(load, edge_load, t.cost, element_distances(topology).diameter)) {
    *err = "the graph's loads are too large for the mapping library's 32-bit numbers, even when scaled";
    return false;
  }

  // The same seed before every mapping makes runs repeat exactly.
  SCOTCH_randomSeed(1);
  SCOTCH_randomReset();

  ScotchGraph source;
  if (SCOTCH_graphBuild(&source.graph, 0, mapped_count, begin.data(), nullptr, load.data(), nullptr,
                        static_cast<SCOTCH_Num>(arcs), neighbour.data(), edge_load.data()) != 0) {
    *err = "the mapping library refused the graph";
    return false;
  }

  ScotchGraph target;
  if (SCOTCH_graphBuild(&target.graph, 0, topology.element_count, t.begin.data(), nullptr, nullptr, nullptr,
                        t.begin.back(), t.neighbour.data(), t.cost.data()) != 0) {
    *err = "the mapping library refused the topology";
    return false;
  }
  // Both the architecture (decomposed from the topology graph) and the mapping run in the
  // single-threaded deterministic context: either one in the threaded default differs from run to
  // run under load.
  ScotchContext context;
  ScotchGraph bound;
  ScotchGraph bound_target;
  if (SCOTCH_contextOptionSetNum(&context.context, SCOTCH_OPTIONNUMDETERMINISTIC, 1) != 0 ||
      SCOTCH_contextOptionSetNum(&context.context, SCOTCH_OPTIONNUMRANDOMFIXEDSEED, 1) != 0 ||
      SCOTCH_contextThreadImport1(&context.context, 1) != 0 ||
      SCOTCH_contextBindGraph(&context.context, &source.graph, &bound.graph) != 0 ||
      SCOTCH_contextBindGraph(&context.context, &target.graph, &bound_target.graph) != 0) {
    *err = "the mapping library could not set up a deterministic context";
    return false;
  }
  ScotchArch arch;
  if (SCOTCH_archBuild2(&arch.arch, &bound_target.graph, 0, nullptr) != 0) {
    *err = "the mapping library could not build the target architecture";
    return false;
  }

  // Recursive bipartitioning alone: the k-way refinement that Scotch 7.0 adds otherwise
  // (kgraphMapFm) never returns on some targets (a 7 x 2 mesh with one more channel, 4 to 12 of cost
  // 13, under the CT graph of 4096 points; the mapping fuzz target found more), and leaks a strategy it
  // parses on each call. Without it the mapped costs of the example topologies stay within 2 %.
  ScotchStrat strategy;
  if (SCOTCH_stratGraphMapBuild(&strategy.strat, SCOTCH_STRATQUALITY | SCOTCH_STRATBALANCE | SCOTCH_STRATRECURSIVE,
                                topology.element_count, kMappingBalanceTolerance) != 0) {
    *err = "the mapping library could not build its strategy";
    return false;
  }
  std::vector<SCOTCH_Num> part(n, 0);
  if (SCOTCH_graphMap(&bound.graph, &arch.arch, &strategy.strat, part.data()) != 0) {
    *err = "the mapping library could not map the graph";
    return false;
  }
  for (size_t v = 0; v < n; ++v) (*element)[v] = static_cast<int32_t>(part[v]);
  return true;
}
