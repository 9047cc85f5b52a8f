// The METIS graph and stage files of the data-flow graph.
#ifndef VEXA_OUTPUT_METIS_FUNCS_H_
#define VEXA_OUTPUT_METIS_FUNCS_H_

#include <cstdint>
#include <span>
#include <string>

class OutputFile;
struct DataFlowGraph;
struct WeightTable;

/// The merged, undirected adjacency that the METIS 5 form of the graph file lists, in compressed
/// lists: the neighbours of v are neighbour[begin[v] .. begin[v + 1]), each with the number of edges
/// it stands for in weight. Every edge appears at both of its ends.
struct UndirectedEdges {
  std::span<const int64_t> begin;
  std::span<const int32_t> neighbour;
  std::span<const int32_t> weight;
};

/// Writes the METIS 5 form of a graph file into `file`: a header "vertices edges 011" with every
/// undirected edge counted once, then per vertex its weight and a " neighbour edge_weight" pair
/// (1-based) for each neighbour. A vertex without neighbours (the root) keeps its line, so that vertex
/// numbers match the stage file.
void write_metis5_graph(OutputFile& file, const UndirectedEdges& edges, std::span<const int32_t> weights);

/// Writes `name`.gph and `name`.stg for `graph`, priced by `weights`; each vertex's part in the stage
/// file is its `element` (0 for the root, and for every vertex when `element` is empty). With
/// `metis5_edges`, the graph file is the METIS 5 form over those edges instead of the directed form.
/// Every weight is looked up before either file is made, so a missing entry leaves no file behind.
void write_metis_files(const DataFlowGraph& graph, const WeightTable& weights, const std::string& name,
                       std::span<const int32_t> element = {}, const UndirectedEdges* metis5_edges = nullptr);

#endif  // VEXA_OUTPUT_METIS_FUNCS_H_
