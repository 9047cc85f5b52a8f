#include "view/pipeline_view.h"

#include <cstdio>
#include <vector>

#include "driver/console.h"
#include "driver/vexa_gl.h"
#include "graph/node.h"
#include "output/metis_funcs.h"
#include "partition/graph_adapter.h"

void write_view_of_run(const std::string& formula, const Node* root) {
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
