#include "partition/scotch_mapping.h"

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

  // The same seed before every mapping makes runs repeat exactly.
  SCOTCH_randomSeed(1);
  SCOTCH_randomReset();

  ScotchGraph source;
  if (SCOTCH_graphBuild(&source.graph, 0, mapped_count, begin.data(), nullptr, load.data(), nullptr,
                        static_cast<SCOTCH_Num>(arcs), neighbour.data(), edge_load.data()) != 0) {
    *err = "the mapping library refused the graph";
    return false;
  }

  TargetArrays t = target_arrays(topology);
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

  ScotchStrat strategy;
  if (SCOTCH_stratGraphMapBuild(&strategy.strat, SCOTCH_STRATQUALITY | SCOTCH_STRATBALANCE, topology.element_count,
                                kMappingBalanceTolerance) != 0) {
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
