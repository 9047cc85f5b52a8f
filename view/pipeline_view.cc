#include "view/pipeline_view.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <vector>

#include "util/console.h"
#include "driver/vexa_gl.h"
#include "graph/node.h"
#include "output/metis_funcs.h"
#include "partition/graph_adapter.h"

void write_view_of_run(const std::string& formula, const Node* root, const std::vector<int32_t>* element,
                       const Schedule* schedule) {
  // Weights in vertex order: the visible nodes, then the root.
  std::vector<int> weights;
  weights.reserve(g_all_nodes.size() + 1);
  for (const Node* n : g_all_nodes) {
    if (n->visible) weights.push_back(assign_node_weight(n));
  }
  if (root != nullptr) weights.push_back(assign_node_weight(root));
  PartitionGraph graph = graph_for_partitioning(g_all_nodes, root, weights);

  ViewInput input;
  input.graph = &graph;
  input.title = formula;
  if (element != nullptr && !element->empty()) input.element = element;
  ViewSchedule cycles;
  if (schedule != nullptr) {
    // The page takes cycles as 32-bit numbers from 0; the root, which is not scheduled, starts at 0.
    size_t n = schedule->start.size();
    cycles.start.resize(n);
    cycles.finish.resize(n);
    for (size_t v = 0; v < n; ++v) {
      int64_t start = std::clamp<int64_t>(schedule->start[v], 0, INT32_MAX);
      int64_t finish = std::clamp<int64_t>(schedule->finish[v], start, INT32_MAX);
      cycles.start[v] = static_cast<int32_t>(start);
      cycles.finish[v] = static_cast<int32_t>(finish);
    }
    input.schedule = &cycles;
  }
  write_run_view(input);
}

void write_run_view(const ViewInput& input) {
  std::string path = std::string(g_name != nullptr ? g_name : "") + ".html";
  std::string problem = write_view_file(path, input);
  if (!problem.empty()) {
    fatal_with_detail("Could not create file: " + path + " . exiting program.\n",
                      "vexa_gl: cannot write the view " + path + ": " + problem);
  }
  std::printf("Created file: %s\n", path.c_str());
}
