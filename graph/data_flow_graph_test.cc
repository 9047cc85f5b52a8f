#include "graph/data_flow_graph.h"

#include <gtest/gtest.h>

#include "graph/node.h"

namespace {

// A root feeding two inputs, one of which passes a hidden node: the hidden node and every edge to
// it are left out, and each list keeps its order.
TEST(DataFlowGraphTest, KeepsVisibleNodesAndNeighbourOrder) {
  Node root(DEV_ROOT, 0, 0), a(DEV_INPUT, 0, 0), b(DEV_INPUT, 0, 1), hidden(DEV_I, 2, 0), d(DEV_DFT, 2, 0);
  for (Node* n : {&root, &a, &b, &d}) n->visible = true;
  root.add_source_edge(&b);
  root.add_source_edge(&a);
  a.add_source_edge(&d);
  b.add_source_edge(&hidden);
  b.add_source_edge(&d);
  d.stage = 3;
  d.level = 1;
  std::vector<Node*> nodes{&a, &b, &hidden, &d};
  DataFlowGraph g = graph_from_nodes(nodes, &root, true);
  ASSERT_EQ(g.vertex_count(), 4u);
  ASSERT_TRUE(g.has_root());
  EXPECT_EQ(g.root(), 3u);
  EXPECT_EQ(std::vector<uint32_t>(g.children(3).begin(), g.children(3).end()), (std::vector<uint32_t>{1, 0}));
  EXPECT_EQ(std::vector<uint32_t>(g.children(1).begin(), g.children(1).end()), (std::vector<uint32_t>{2}));
  EXPECT_EQ(std::vector<uint32_t>(g.parents(2).begin(), g.parents(2).end()), (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(g.stage[2], 3);
  EXPECT_EQ(g.level[2], 1);
  EXPECT_EQ(g.edge_count(), 4u);
  EXPECT_EQ(g.traced_node[2], &d);
}

// The vertex numbers borrow the index fields: a hidden node whose twiddle index equals a vertex
// number is still left out, a node listed twice keeps its first number, and every index is back.
TEST(DataFlowGraphTest, IndexFieldsComeBackAndDecideNothing) {
  Node a(DEV_T, 4, 1), b(DEV_T, 4, 0), hidden(DEV_T, 4, 1), c(DEV_T, 4, 7);
  for (Node* n : {&a, &b, &c}) n->visible = true;
  a.add_source_edge(&hidden);  // hidden's index 1 names b's vertex, yet hidden is not listed
  a.add_source_edge(&c);
  c.add_source_edge(&a);
  std::vector<Node*> nodes{&a, &b, &hidden, &c, &a};
  DataFlowGraph g = graph_from_nodes(nodes, nullptr, false);
  ASSERT_EQ(g.vertex_count(), 4u);
  EXPECT_EQ(std::vector<uint32_t>(g.children(0).begin(), g.children(0).end()), (std::vector<uint32_t>{2}));
  EXPECT_EQ(std::vector<uint32_t>(g.children(2).begin(), g.children(2).end()), (std::vector<uint32_t>{0}));
  EXPECT_EQ(std::vector<uint32_t>(g.parents(2).begin(), g.parents(2).end()), (std::vector<uint32_t>{0}));
  EXPECT_EQ(std::vector<int32_t>(g.twiddle_index.begin(), g.twiddle_index.end()), (std::vector<int32_t>{1, 0, 7, 1}));
  EXPECT_EQ(a.index, 1);
  EXPECT_EQ(b.index, 0);
  EXPECT_EQ(hidden.index, 1);
  EXPECT_EQ(c.index, 7);
}

}  // namespace
