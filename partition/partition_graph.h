// The cleaned data-flow graph as the partitioning, mapping and scheduling engines see it.
#ifndef VEXA_PARTITION_PARTITION_GRAPH_H_
#define VEXA_PARTITION_PARTITION_GRAPH_H_

#include <cstdint>
#include <vector>

/// Vertices are numbered from 0 in the vertex order of NAME.gph (the root is the last one); all arrays
/// indexed by vertex have `vertex_count` entries.
struct PartitionGraph {
  int32_t vertex_count = 0;
  /// Vertex number of the root (the last vertex), or -1 for an empty graph.
  int32_t root = -1;
  /// Kind of each vertex, as the number of its device kind (2 DFT, 5 T, 6 ROOT, 7 INPUT, 8 OUTPUT, ...).
  std::vector<int32_t> kind;
  /// Size of each vertex's operation (the transform size of a DFT block).
  std::vector<int32_t> size;
  /// Stage (column) and level (row) of each vertex, as in NAME.stg and the drawing.
  std::vector<int32_t> stage;
  std::vector<int32_t> level;
  /// Vertex weight from the weight table.
  std::vector<int32_t> weight;

  /// Directed edges parent -> child with repetitions, in the order of each vertex's child list:
  /// the children of vertex v are child[child_begin[v] .. child_begin[v + 1]).
  std::vector<int64_t> child_begin;
  std::vector<int32_t> child;

  /// Undirected adjacency for partitioning (CSR, METIS's xadj/adjncy/adjwgt): the root's edges are
  /// left out (the root is isolated), and repeated edges between two vertices are one edge whose
  /// weight is their number. Neighbours of v: neighbour[neighbour_begin[v] .. neighbour_begin[v + 1]).
  std::vector<int64_t> neighbour_begin;
  std::vector<int32_t> neighbour;
  std::vector<int32_t> neighbour_weight;
};

#endif  // VEXA_PARTITION_PARTITION_GRAPH_H_
