// A small builder of data-flow graphs for tests: vertices and edges in the order they are added.
#ifndef VEXA_GRAPH_GRAPH_TEST_UTIL_H_
#define VEXA_GRAPH_GRAPH_TEST_UTIL_H_

#include <cstdint>
#include <vector>

#include "graph/data_flow_graph.h"

namespace vexa_test {

class GraphBuilder {
 public:
  /// Adds a vertex and returns its number.
  uint32_t add(DeviceKind kind, int32_t size, int32_t index, int32_t stage, int32_t level) {
    vertices_.push_back(Vertex{kind, size, index, stage, level});
    children_.emplace_back();
    parents_.emplace_back();
    return static_cast<uint32_t>(vertices_.size() - 1);
  }
  /// Adds the edge from -> to at the end of from's children and to's parents.
  void edge(uint32_t from, uint32_t to) {
    children_[from].push_back(to);
    parents_[to].push_back(from);
  }
  DataFlowGraph build() const {
    DataFlowGraph g;
    for (size_t v = 0; v < vertices_.size(); ++v) {
      g.kind.push_back(vertices_[v].kind);
      g.size.push_back(vertices_[v].size);
      g.twiddle_index.push_back(vertices_[v].index);
      g.stage.push_back(vertices_[v].stage);
      g.level.push_back(vertices_[v].level);
      for (uint32_t c : children_[v]) g.child.push_back(c);
      for (uint32_t p : parents_[v]) g.parent.push_back(p);
      g.child_begin.push_back(static_cast<uint32_t>(g.child.size()));
      g.parent_begin.push_back(static_cast<uint32_t>(g.parent.size()));
    }
    return g;
  }

 private:
  struct Vertex {
    DeviceKind kind;
    int32_t size, index, stage, level;
  };
  std::vector<Vertex> vertices_;
  std::vector<std::vector<uint32_t>> children_, parents_;
};

/// The cleaned graph of DFT_{2}: the block (stage 1, level 1), two inputs (stage 0), two outputs
/// (stage 2) and the root, with the block's edges to the outputs and the root's to the inputs.
inline DataFlowGraph dft2_cleaned_graph() {
  GraphBuilder b;
  uint32_t dft = b.add(DEV_DFT, 2, 0, 1, 1);
  uint32_t in0 = b.add(DEV_INPUT, 0, 0, 0, 0), in1 = b.add(DEV_INPUT, 0, 0, 0, 1);
  uint32_t out0 = b.add(DEV_OUTPUT, 0, 0, 2, 0), out1 = b.add(DEV_OUTPUT, 0, 0, 2, 1);
  uint32_t root = b.add(DEV_ROOT, 0, 0, 0, 0);
  for (uint32_t in : {in0, in1}) b.edge(in, dft);
  for (uint32_t out : {out0, out1}) b.edge(dft, out);
  for (uint32_t in : {in0, in1}) b.edge(root, in);
  return b.build();
}

}  // namespace vexa_test

#endif  // VEXA_GRAPH_GRAPH_TEST_UTIL_H_
