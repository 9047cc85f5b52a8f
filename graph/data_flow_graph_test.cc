#include "graph/data_flow_graph.h"

#include <gtest/gtest.h>

#include "graph/graph_test_util.h"

namespace {

// A traced vertex is described by its identity, kind, size and index, then its children and parents
// in their order; one without edges is one line.
TEST(TracedVertexInfo, NamesTheNeighboursInOrder) {
  vexa_test::GraphBuilder b;
  uint32_t in0 = b.add(DEV_INPUT, 0, 0, 0, 0), in1 = b.add(DEV_INPUT, 0, 0, 0, 1);
  uint32_t t = b.add(DEV_T, 1, 3, 1, 0), out = b.add(DEV_OUTPUT, 0, 0, 2, 0), alone = b.add(DEV_DFT, 4, 0, 1, 1);
  b.edge(in1, t);
  b.edge(in0, t);
  b.edge(t, out);
  DataFlowGraph g = b.build();
  EXPECT_EQ(traced_vertex_info(g, t), "Node [vertex 2] Type: T Size: 1 Index: 3\nChildren: [vertex 3]\n"
                                      "Parent: [vertex 1] [vertex 0]");
  g.trace_id = {0xa00000000ull, 0xb00000000ull, 0xc00000000ull, 0xd00000000ull, 0xe00000000ull};
  EXPECT_EQ(traced_vertex_info(g, t), "Node [c00000000] Type: T Size: 1 Index: 3\nChildren: [d00000000]\n"
                                      "Parent: [b00000000] [a00000000]");
  EXPECT_EQ(traced_vertex_info(g, alone), "Node [e00000000] Type: DFT Size: 4 Index: 0");
  EXPECT_EQ(vertex_trace_id(g, in0), "a00000000");
}

}  // namespace
