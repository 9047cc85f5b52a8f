/*
 * Turns a graph and its optional columns into comma-separated rows. One row writer, write_rows,
 * serves both the file and the in-memory text, so the two cannot drift apart in format. The file
 * version hands it ranges of vertices through write_records, the text version the whole graph at
 * once.
 */
#include "output/vertex_table.h"

#include "components/device_kind.h"
#include "graph/data_flow_graph.h"
#include "output/block_writer.h"
#include "output/output_file.h"
#include "util/progress.h"

namespace {

// About how long a row is, for splitting the file into blocks.
constexpr uint64_t kRowBytes = 48;

// ",value", or a bare "," when the column is empty for this vertex.
template <typename T>
void column(TextCursor& out, std::span<const T> values, uint32_t v) {
  out.text(',');
  // Zero is printed; only negative entries are left blank. A span that is not empty needs an entry
  // for every vertex, as its length is not checked against v.
  if (!values.empty() && values[v] >= 0) out.number(values[v]);
}

// Writes the rows of [first, last). The sink must offer cursor() and advance(), called once each
// per row.
template <typename Sink>
void write_rows(Sink& sink, const DataFlowGraph& g, const VertexColumns& c, uint32_t first, uint32_t last) {
  for (uint32_t v = first; v < last; ++v) {
    TextCursor out = sink.cursor();
    // Widened before the addition, so the 1-based number cannot wrap in 32 bits.
    out.number(static_cast<long long>(v) + 1);
    out.text(',');
    out.number(g.stage[v]);
    out.text(',');
    out.number(g.level[v]);
    out.text(',');
    out.text(info_of(g.kind[v]).label);
    out.text(',');
    out.number(g.size[v]);
    column(out, c.weight, v);
    column(out, c.part, v);
    column(out, c.element, v);
    column(out, c.unit, v);
    column(out, c.start, v);
    column(out, c.finish, v);
    out.text('\n');
    sink.advance(out);
  }
}

}  // namespace

void write_vertex_table(const DataFlowGraph& graph, const VertexColumns& columns, const std::string& path) {
  progress_begin("writing " + path, graph.vertex_count());
  OutputFile file(path);
  file.append(kVertexTableHeader);
  write_records(
      file, graph.vertex_count(), kRowBytes,
      [&](auto& sink, uint64_t first, uint64_t last) {
        // The ranges come as 64-bit numbers but stay within vertex_count(), so narrowing them
        // loses nothing.
        write_rows(sink, graph, columns, static_cast<uint32_t>(first), static_cast<uint32_t>(last));
      },
      [](uint64_t last) { progress_advance(last); });
  file.commit();
  progress_end();
}

std::string vertex_table_text(const DataFlowGraph& graph, const VertexColumns& columns) {
  TextBlock block;
  write_rows(block, graph, columns, 0, graph.vertex_count());
  return kVertexTableHeader + std::string(block.text());
}
