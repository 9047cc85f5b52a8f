#include "partition/partition_step.h"

#include <cstdio>

#include "util/console.h"
#include "driver/vexa_gl.h"
#include "graph/node.h"
#include "output/metis_funcs.h"
#include "output/output_file.h"
#include "partition/graph_adapter.h"
#include "partition/metis5_graph.h"
#include "partition/partition_report.h"

// Vertex weights of the visible nodes of g_all_nodes and then of the root. The weight table is emptied
// afterwards, so the graph writer reads the weight file as it always does.
std::vector<int> cleaned_graph_weights(const Node* root) {
  read_weight_file(g_weights_file);
  std::vector<int> weights;
  weights.reserve(g_all_nodes.size() + 1);
  for (const Node* n : g_all_nodes) {
    if (n->visible) weights.push_back(assign_node_weight(n));
  }
  if (root != nullptr) weights.push_back(assign_node_weight(root));
  g_node_weights.clear();
  return weights;
}

PartitionOutcome partition_cleaned_graph(Node* root, const PartitionOptions& options,
                                         const std::vector<int>& weights) {
  PartitionOutcome outcome;
  if (options.parts == 0 && !options.metis5) return outcome;
  outcome.graph = graph_for_partitioning(g_all_nodes, root, weights);
  if (options.metis5) outcome.metis5_graph = metis5_graph_text(outcome.graph);
  if (options.parts == 0) return outcome;

  int32_t work = work_vertex_count(outcome.graph);
  if (options.parts > work) {
    fatal_with_detail("ERROR: -parts " + std::to_string(options.parts) + " is more than the " +
                          std::to_string(work) + " vertices that carry work. Aborting.\n",
                      "every part needs at least one vertex with a weight above 0; use at most -parts " +
                          std::to_string(work) + " for this formula");
  }
  PartitionChoice choice = choose_partition(outcome.graph, options);
  outcome.parts = options.parts;
  outcome.part = std::move(choice.part);
  outcome.method = std::move(choice.method);

  // Vertex v is the v-th visible node of g_all_nodes; the root is the last vertex.
  size_t v = 0;
  for (Node* n : g_all_nodes) {
    if (n->visible) n->partition = outcome.part[v++];
  }
  if (root != nullptr) root->partition = 0;
  return outcome;
}

void write_partition_results(const PartitionOutcome& outcome, const std::string& name) {
  if (outcome.parts == 0) return;
  std::string text;
  text.reserve(4 * outcome.part.size());
  for (int32_t p : outcome.part) {
    append_int(text, p);
    text += '\n';
  }
  std::string file_name = name + ".gph.part." + std::to_string(outcome.parts);
  write_output_file(file_name, text);
  std::printf("Created file: %s\n", file_name.c_str());
  PartitionReport report = measure_partition(outcome.graph, outcome.part, outcome.parts);
  std::string lines = report_text(report, outcome.method);
  std::fwrite(lines.data(), 1, lines.size(), stdout);
}
