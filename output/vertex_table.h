// NAME.csv: one row per vertex of the cleaned graph with everything the run decided about it, under a
// header, for spreadsheets and scripts (NAME.gph, NAME.stg and NAME.sch stay as other tools read them).
#ifndef VEXA_OUTPUT_VERTEX_TABLE_H_
#define VEXA_OUTPUT_VERTEX_TABLE_H_

#include <cstdint>
#include <span>
#include <string>

struct DataFlowGraph;

/// The first line of the table.
inline constexpr char kVertexTableHeader[] = "vertex,stage,level,kind,size,weight,part,element,unit,start,finish\n";

/// The columns the engines fill, one entry per vertex; an empty span leaves its column empty (the
/// engine did not run), and so does a negative entry (the engine gave that vertex none, such as the
/// root of a schedule).
struct VertexColumns {
  /// Vertex weights from the weight table (as NAME.gph lists them).
  std::span<const int32_t> weight;
  /// The part of -parts or -top (as NAME.gph.part.K lists it).
  std::span<const int32_t> part;
  /// The processing element the vertex runs on (-top, -sa, or the schedule of -res).
  std::span<const int32_t> element;
  /// The schedule: unit, start and finish cycles (as NAME.sch lists them for one transform).
  std::span<const int32_t> unit;
  std::span<const int64_t> start;
  std::span<const int64_t> finish;
};

/// Writes `path`: the header, then per vertex in the order of NAME.gph its number there (from 1), stage,
/// level, kind word (DFT, T, INPUT, ...), size and weight as NAME.stg and NAME.gph give them, then the
/// columns of `columns`. Ends the run with the could-not-create message when the file cannot be written.
void write_vertex_table(const DataFlowGraph& graph, const VertexColumns& columns, const std::string& path);

/// The text write_vertex_table writes, for tests.
std::string vertex_table_text(const DataFlowGraph& graph, const VertexColumns& columns);

#endif  // VEXA_OUTPUT_VERTEX_TABLE_H_
