// A small graph with everything a view page can show, for the view's unit tests and the browser
// tests: a 5-stage, 6-level butterfly network (inputs at stage 0, DFT blocks at stages 1 to 3,
// outputs at stage 4, each node of stage s feeding the nodes of its own level and of level
// (level + s + 1) mod 6 in the next stage), the root (vertex 30) above the inputs, three elements by
// pairs of levels, a real schedule on one unit of each kind (the DFT units blocking) and a 3 x 1 mesh.
// Vertex s * 6 + l sits at stage s, level l.
#ifndef VEXA_VIEW_VIEW_TEST_UTIL_H_
#define VEXA_VIEW_VIEW_TEST_UTIL_H_

#include <string>
#include <vector>

#include "graph/data_flow_graph.h"
#include "output/weight_table.h"
#include "partition/graph_adapter.h"
#include "partition/partition_graph.h"
#include "partition/topology.h"
#include "schedule/resources.h"
#include "schedule/scheduler.h"
#include "view/view_input.h"

struct ViewFixture {
  DataFlowGraph graph;
  WeightTable weights;
  PartitionGraph engine_graph;
  std::vector<int32_t> element;
  Resources resources;
  Schedule schedule;
  Topology topology;
  ElementDistances distances;

  /// The page's input with the elements, the schedule and the topology as asked.
  ViewInput input(bool elements, bool scheduled, bool mapped) const {
    ViewInput in;
    in.graph = &graph;
    in.weights = &weights;
    in.title = "butterfly network";
    if (elements) {
      in.element = &element;
      in.element_count = 3;
    }
    if (scheduled) {
      in.schedule = &schedule;
      in.resources = &resources;
    }
    if (mapped) {
      in.topology = &topology;
      in.distances = &distances;
    }
    return in;
  }
};

/// Builds the graph of stages x levels nodes described above.
inline DataFlowGraph butterfly_graph(int stages = 5, int levels = 6) {
  DataFlowGraph g;
  const uint32_t n = static_cast<uint32_t>(stages * levels);
  std::vector<std::vector<uint32_t>> parents(n + 1);
  for (int s = 0; s < stages; ++s) {
    for (int l = 0; l < levels; ++l) {
      const uint32_t v = static_cast<uint32_t>(s * levels + l);
      g.kind.push_back(s == 0 ? DEV_INPUT : s == stages - 1 ? DEV_OUTPUT : DEV_DFT);
      g.size.push_back(s == 0 || s == stages - 1 ? 0 : 2);
      g.twiddle_index.push_back(0);
      g.stage.push_back(s);
      g.level.push_back(l);
      if (s + 1 < stages) {
        for (int to : {l, (l + s + 1) % levels}) {
          const uint32_t c = static_cast<uint32_t>((s + 1) * levels + to);
          g.child.push_back(c);
          parents[c].push_back(v);
        }
      }
      g.child_begin.push_back(static_cast<uint32_t>(g.child.size()));
    }
  }
  g.kind.push_back(DEV_ROOT);
  g.size.push_back(0);
  g.twiddle_index.push_back(0);
  g.stage.push_back(0);
  g.level.push_back(0);
  for (int l = 0; l < levels; ++l) {
    g.child.push_back(static_cast<uint32_t>(l));
    parents[static_cast<size_t>(l)].push_back(n);
  }
  g.child_begin.push_back(static_cast<uint32_t>(g.child.size()));
  for (const auto& list : parents) {
    for (uint32_t p : list) g.parent.push_back(p);
    g.parent_begin.push_back(static_cast<uint32_t>(g.parent.size()));
  }
  return g;
}

inline ViewFixture view_fixture() {
  ViewFixture f;
  f.graph = butterfly_graph();
  f.weights = weight_table_of({{DEV_DFT, 2, 5}, {DEV_INPUT, 0, 1}, {DEV_OUTPUT, 0, 1}, {DEV_ROOT, 0, 0}});
  f.engine_graph = partition_graph_of(f.graph, vertex_weights(f.graph, f.weights));
  for (uint32_t v = 0; v < f.graph.vertex_count(); ++v) f.element.push_back(v == f.graph.root() ? 0 : f.graph.level[v] / 2);
  ResourceError error;
  parse_resources("DFT 2 1 2 blocking\nINPUT 1 1\nOUTPUT 1 1\ntransfer 1\n", "fixture.res", &f.resources, &error);
  schedule_graph(f.engine_graph, f.element, nullptr, f.resources, ScheduleOptions(), &f.schedule, &error);
  std::string err;
  parse_topology("mesh 3 1\n", "fixture.top", &f.topology, &err);
  f.distances = element_distances(f.topology);
  return f;
}

#endif  // VEXA_VIEW_VIEW_TEST_UTIL_H_
