#include "partition/metis5_graph.h"

#include "output/output_file.h"

std::string metis5_graph_text(const PartitionGraph& g) {
  std::string text;
  text.reserve(16 * static_cast<size_t>(g.vertex_count) + 12 * g.neighbour.size() + 64);
  append_int(text, g.vertex_count);
  text += ' ';
  append_int(text, static_cast<long long>(g.neighbour.size() / 2));
  text += " 011\n";
  for (int32_t v = 0; v < g.vertex_count; ++v) {
    append_int(text, g.weight[v]);
    for (int64_t k = g.neighbour_begin[v]; k < g.neighbour_begin[v + 1]; ++k) {
      text += ' ';
      append_int(text, static_cast<long long>(g.neighbour[static_cast<size_t>(k)]) + 1);
      text += ' ';
      append_int(text, g.neighbour_weight[static_cast<size_t>(k)]);
    }
    text += '\n';
  }
  return text;
}
