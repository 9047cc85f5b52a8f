#include "output/metis_funcs.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "graph/data_flow_graph.h"
#include "output/block_writer.h"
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
  if (v < g.trace_id.size()) return traced_vertex_info(g, v);
  return format("Vertex %u Type: %s Size: %d Index: %d", v, kind_label(g.kind[v]).c_str(), g.size[v],
                g.twiddle_index[v]);
}

// The lines of vertices [first, last) of the directed form: per vertex its weight and a
// " neighbour edge_weight" pair (1-based) for each child and then each parent. Edges of the root
// weigh 0. `Sink` is the file itself or a block formatted apart.
template <typename Sink>
void write_directed_lines(Sink& sink, const DataFlowGraph& g, const std::vector<int32_t>& weights, uint32_t first,
                          uint32_t last) {
  // The root is the one vertex of its kind, and the last; comparing numbers spares a look-up of a
  // far vertex's kind per parent, which misses the caches on a large graph.
  const uint32_t root = g.has_root() ? g.root() : g.vertex_count();
  for (uint32_t v = first; v < last; ++v) {
    TextCursor out = sink.cursor();
    out.number(weights[v]);
    const bool is_root = v == root;
    uint32_t pairs = 0;
    for (uint32_t child : g.children(v)) {
      out.field(static_cast<long long>(child) + 1);
      out.text(is_root ? " 0" : " 1");
      // The root's line lists every input: a long line goes out in pieces.
      if (++pairs % kPairsPerRecord == 0) sink.renew(out);
    }
    for (uint32_t parent : g.parents(v)) {
      out.field(static_cast<long long>(parent) + 1);
      out.text(parent == root ? " 0" : " 1");
      if (++pairs % kPairsPerRecord == 0) sink.renew(out);
    }
    out.text('\n');
    sink.advance(out);
  }
}

// The lines of vertices [first, last) of the METIS 5 form: per vertex its weight and a
// " neighbour edge_weight" pair (1-based) for each neighbour.
template <typename Sink>
void write_metis5_lines(Sink& sink, const UndirectedEdges& edges, std::span<const int32_t> weights, size_t first,
                        size_t last) {
  for (size_t v = first; v < last; ++v) {
    TextCursor out = sink.cursor();
    out.number(weights[v]);
    uint32_t pairs = 0;
    for (int64_t k = edges.begin[v]; k < edges.begin[v + 1]; ++k) {
      out.field(static_cast<long long>(edges.neighbour[static_cast<size_t>(k)]) + 1);
      out.field(edges.weight[static_cast<size_t>(k)]);
      if (++pairs % kPairsPerRecord == 0) sink.renew(out);
    }
    out.text('\n');
    sink.advance(out);
  }
}

// The lines of vertices [first, last) of the stage file: per vertex "stage kind size part".
template <typename Sink>
void write_stage_lines(Sink& sink, const DataFlowGraph& g, std::span<const int32_t> element, uint32_t first,
                       uint32_t last) {
  for (uint32_t v = first; v < last; ++v) {
    const bool is_root = g.has_root() && v == g.root();
    TextCursor out = sink.cursor();
    out.number(g.stage[v]);
    out.field(static_cast<int>(g.kind[v]));
    out.field(g.size[v]);
    out.field(element.empty() || is_root ? 0 : element[v]);
    out.text('\n');
    sink.advance(out);
  }
}

// About how long the lines of the files are, for splitting them into blocks: a vertex of a graph file
// has two or three neighbours, of a stage file four short numbers.
constexpr uint64_t kGraphLineBytes = 40;
constexpr uint64_t kStageLineBytes = 12;

void write_directed_graph(OutputFile& file, const DataFlowGraph& g, const std::vector<int32_t>& weights) {
  TextCursor out = file.cursor();
  out.number(g.vertex_count());
  out.field(static_cast<long long>(g.edge_count()));
  out.text(" 11 1\n");
  file.advance(out);
  write_records(file, g.vertex_count(), kGraphLineBytes, [&](auto& sink, uint64_t first, uint64_t last) {
    write_directed_lines(sink, g, weights, static_cast<uint32_t>(first), static_cast<uint32_t>(last));
  });
}

void write_stage_file(OutputFile& file, const DataFlowGraph& g, std::span<const int32_t> element) {
  // The progress counts the vertices but the root.
  const uint64_t counted = g.has_root() ? g.vertex_count() - 1 : g.vertex_count();
  write_records(
      file, g.vertex_count(), kStageLineBytes,
      [&](auto& sink, uint64_t first, uint64_t last) {
        write_stage_lines(sink, g, element, static_cast<uint32_t>(first), static_cast<uint32_t>(last));
      },
      [counted](uint64_t last) { progress_advance(std::min(last, counted)); });
}

}  // namespace

void write_metis5_graph(OutputFile& file, const UndirectedEdges& edges, std::span<const int32_t> weights) {
  TextCursor out = file.cursor();
  out.number(static_cast<long long>(weights.size()));
  out.field(static_cast<long long>(edges.neighbour.size() / 2));
  out.text(" 011\n");
  file.advance(out);
  write_records(file, weights.size(), kGraphLineBytes, [&](auto& sink, uint64_t first, uint64_t last) {
    write_metis5_lines(sink, edges, weights, first, last);
  });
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

  // Both files go out through buffers of 1 MiB each, a large one in blocks formatted on worker threads.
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
