#include "output/metis_funcs.h"

#include <cstdio>
#include <vector>

#include "graph/data_flow_graph.h"
#include "graph/node.h"
#include "output/output_file.h"
#include "output/weight_table.h"
#include "util/progress.h"
#include "util/string_funcs.h"
#include "util/trace.h"

namespace {

// Neighbour pairs written into one record's room: 64 pairs of at most 34 bytes fit well.
constexpr uint32_t kPairsPerRecord = 64;

// The trace line of vertex v: its node's description in traced runs, where every vertex has one.
std::string vertex_info(const DataFlowGraph& g, uint32_t v) {
  if (v < g.traced_node.size()) return g.traced_node[v]->get_info();
  return format("Vertex %u Type: %s Size: %d Index: %d", v, st_dev_type(g.kind[v]).c_str(), g.size[v],
                g.twiddle_index[v]);
}

// The directed form: a header "vertices edges 11 1", then per vertex its weight and a
// " neighbour edge_weight" pair (1-based) for each child and then each parent. Edges of the root
// weigh 0.
void write_directed_graph(OutputFile& file, const DataFlowGraph& g, const std::vector<int32_t>& weights) {
  TextCursor out = file.cursor();
  out.number(g.vertex_count());
  out.field(static_cast<long long>(g.edge_count()));
  out.text(" 11 1\n");
  file.advance(out);
  // The root is the one vertex of its kind, and the last; comparing numbers spares a look-up of a
  // far vertex's kind per parent, which misses the caches on a large graph.
  const uint32_t root = g.has_root() ? g.root() : g.vertex_count();
  for (uint32_t v = 0; v < g.vertex_count(); ++v) {
    out = file.cursor();
    out.number(weights[v]);
    const bool is_root = v == root;
    uint32_t pairs = 0;
    for (uint32_t child : g.children(v)) {
      out.field(static_cast<long long>(child) + 1);
      out.text(is_root ? " 0" : " 1");
      // The root's line lists every input: a long line goes out in pieces.
      if (++pairs % kPairsPerRecord == 0) file.renew(out);
    }
    for (uint32_t parent : g.parents(v)) {
      out.field(static_cast<long long>(parent) + 1);
      out.text(parent == root ? " 0" : " 1");
      if (++pairs % kPairsPerRecord == 0) file.renew(out);
    }
    out.text('\n');
    file.advance(out);
  }
}

// Per vertex "stage kind size part".
void write_stage_file(OutputFile& file, const DataFlowGraph& g, std::span<const int32_t> element) {
  for (uint32_t v = 0; v < g.vertex_count(); ++v) {
    const bool is_root = g.has_root() && v == g.root();
    TextCursor out = file.cursor();
    out.number(g.stage[v]);
    out.field(static_cast<int>(g.kind[v]));
    out.field(g.size[v]);
    out.field(element.empty() || is_root ? 0 : element[v]);
    out.text('\n');
    file.advance(out);
    progress_advance(v);
  }
}

}  // namespace

void write_metis5_graph(OutputFile& file, const UndirectedEdges& edges, std::span<const int32_t> weights) {
  TextCursor out = file.cursor();
  out.number(static_cast<long long>(weights.size()));
  out.field(static_cast<long long>(edges.neighbour.size() / 2));
  out.text(" 011\n");
  file.advance(out);
  for (size_t v = 0; v < weights.size(); ++v) {
    out = file.cursor();
    out.number(weights[v]);
    uint32_t pairs = 0;
    for (int64_t k = edges.begin[v]; k < edges.begin[v + 1]; ++k) {
      out.field(static_cast<long long>(edges.neighbour[static_cast<size_t>(k)]) + 1);
      out.field(edges.weight[static_cast<size_t>(k)]);
      if (++pairs % kPairsPerRecord == 0) file.renew(out);
    }
    out.text('\n');
    file.advance(out);
  }
}

void write_metis_files(const DataFlowGraph& graph, const WeightTable& weights, const std::string& name,
                       std::span<const int32_t> element, const UndirectedEdges* metis5_edges) {
  trace_weight_table(weights);
  if (tracing()) std::printf("\n\nTO_METIS_FORMAT: Opening file \n");
  std::string graph_name = name + ".gph";
  std::string stage_name = name + ".stg";
  const uint32_t vertices = graph.vertex_count();
  progress_begin("writing " + graph_name + " and " + stage_name, graph.has_root() ? vertices - 1 : vertices);

  if (tracing()) {
    for (uint32_t v = 0; v < vertices; ++v) {
      std::printf("TO_METIS_FORMAT: Considering [%d]: %s\n", static_cast<int>(v), vertex_info(graph, v).c_str());
      std::printf("Is visible!\n");
    }
    std::printf("TO_METIS_FORMAT: Got %d visible nodes and %lld edges\n", static_cast<int>(vertices),
                static_cast<long long>(graph.edge_count()));
  }

  // Every weight is looked up before either file is made, so a missing entry leaves no file behind.
  std::vector<int32_t> vertex_weight = vertex_weights(graph, weights);

  // Both files go out through buffers of 1 MiB each.
  OutputFile graph_file(graph_name);
  OutputFile stage_file(stage_name);
  if (metis5_edges == nullptr) {
    write_directed_graph(graph_file, graph, vertex_weight);
  } else {
    write_metis5_graph(graph_file, *metis5_edges, vertex_weight);
  }
  write_stage_file(stage_file, graph, element);

  graph_file.commit();
  progress_end();
  std::printf("Created file: %s\n", graph_name.c_str());
  stage_file.commit();
  if (tracing()) std::printf("TO_METIS_FORMAT: FINISHED\n");
}
