/*
 * Pins down the edge bookkeeping, the printed text and the stable addresses that a node graph
 * rests on. Each test makes its nodes through a NodeGraph, which owns them, and links them with
 * the edge adders or by filling the lists directly. List checks compare whole vectors of
 * addresses, so order and duplicates count. Trace lines are checked in captured runs that set the
 * debug level first.
 */
#include "graph/node.h"

#include <gtest/gtest.h>

#include "driver/vexa_gl.h"
#include "util/string_funcs.h"
#include "tests/test_support.h"
#include "util/trace.h"

namespace {

using Nodes = std::vector<Node*>;

TEST(NodeTest, FreshNodesHoldZeroInEveryUnsetField) {
  NodeGraph graph;
  Node* plain = graph.make();
  Node* dft = graph.make(DEV_DFT, 8, 70000);
  for (Node* n : {plain, dft}) {
    EXPECT_EQ(n->stage, 0);
    EXPECT_EQ(n->level, 0);
    EXPECT_EQ(n->x, 0);
    EXPECT_EQ(n->y, 0);
    EXPECT_EQ(n->partition, 0);
    EXPECT_FALSE(n->visible);
    EXPECT_TRUE(n->children.empty());
    EXPECT_TRUE(n->parents.empty());
  }
  EXPECT_EQ(plain->type, DEV_I);
  EXPECT_EQ(plain->size, 0);
  EXPECT_EQ(dft->type, DEV_DFT);
  EXPECT_EQ(dft->size, 8);
  EXPECT_EQ(dft->index, 70000);  // indexes are not cut to 16 bits
  EXPECT_NE(plain, dft);
}

// Two a->b edges are two entries on each side. Removing one fully takes a call from each end,
// which is why b still lists a twice after a's call.
TEST(NodeTest, EdgeAddersUpdateBothSidesAndKeepParallelEdges) {
  NodeGraph graph;
  Node* a = graph.make(DEV_DFT, 2, 0);
  Node* b = graph.make(DEV_DFT, 2, 0);
  Node* c = graph.make(DEV_DFT, 2, 0);
  a->add_source_edge(b);
  a->add_source_edge(b);
  c->add_dest_edge(a);  // a -> c
  EXPECT_EQ(a->children, (Nodes{b, b, c}));
  EXPECT_EQ(b->parents, (Nodes{a, a}));
  EXPECT_EQ(c->parents, (Nodes{a}));
  EXPECT_TRUE(a->parents.empty());

  a->delete_edge(b);  // only a's side changes
  EXPECT_EQ(a->children, (Nodes{b, c}));
  EXPECT_EQ(b->parents, (Nodes{a, a}));
  b->delete_edge(a);
  EXPECT_EQ(b->parents, (Nodes{a}));
}

TEST(NodeTest, DeleteEdgeTakesTheFirstOccurrenceFromEachList) {
  NodeGraph graph;
  Node* n = graph.make();
  Node* x = graph.make();
  Node* y = graph.make();
  // The lists are filled by hand with x at different positions, 1 among the children and 0 among
  // the parents, to show that each list is searched on its own.
  n->children = {y, x, y, x};
  n->parents = {x, y, x};
  n->delete_edge(x);
  EXPECT_EQ(n->children, (Nodes{y, y, x}));
  EXPECT_EQ(n->parents, (Nodes{y, x}));
}

TEST(NodeTest, DeleteEdgeTracesThePositionOnlyForAParent) {
  auto run = [](int level, bool as_parent, bool as_child) {
    return vexa_test::run_captured([=] {
      NodeGraph graph;
      debug = level;
      Node* n = graph.make();
      Node* other = graph.make();
      Node* x = graph.make();
      // Two other parents stand before x, so a traced position must be 2, and two parents are left
      // whether or not x was added.
      n->parents = {other, other};
      if (as_parent) n->parents.push_back(x);
      if (as_child) n->children = {x};
      n->delete_edge(x);
      std::printf("left %zu %zu\n", n->children.size(), n->parents.size());
    });
  };
  EXPECT_EQ(run(1, true, false).out, "Located edge to erase at 2\nleft 0 2\n");
  EXPECT_EQ(run(-1, true, true).out, "Located edge to erase at 2\nleft 0 2\n");
  EXPECT_EQ(run(1, false, true).out, "left 0 2\n");
  EXPECT_EQ(run(1, false, false).out, "left 0 2\n");
  // Level 0 silences the line but the edge is still removed; levels 1 and -1 both print it.
  EXPECT_EQ(run(0, true, true).out, "left 0 2\n");
}

TEST(NodeTest, GetInfoListsChildrenThenParents) {
  NodeGraph graph;
  Node* n = graph.make(DEV_T, 16, 5);
  EXPECT_EQ(n->get_info(), "Node [" + hex_id(n) + "] Type: T Size: 16 Index: 5");

  Node* c1 = graph.make();
  Node* c2 = graph.make();
  Node* p = graph.make();
  n->add_source_edge(c1);
  n->add_source_edge(c2);
  n->add_dest_edge(p);
  EXPECT_EQ(n->get_info(), "Node [" + hex_id(n) + "] Type: T Size: 16 Index: 5\nChildren: [" + hex_id(c1) + "] [" +
                               hex_id(c2) + "]\nParent: [" + hex_id(p) + "]");

  // Without children the Children line is left out altogether, not printed empty.
  Node* only_parent = graph.make(DEV_CHANNEL, 1, 0);
  only_parent->add_dest_edge(p);
  EXPECT_EQ(only_parent->get_info(),
            "Node [" + hex_id(only_parent) + "] Type: CHAN Size: 1 Index: 0\nParent: [" + hex_id(p) + "]");
}

TEST(NodeTest, ListGettersReturnCopies) {
  NodeGraph graph;
  Node* a = graph.make();
  Node* b = graph.make();
  a->add_source_edge(b);
  Nodes children = a->get_children();
  Nodes parents = b->get_parents();
  // Changing the returned vectors must leave the nodes' own lists as they were.
  children.clear();
  parents.push_back(b);
  EXPECT_EQ(a->children, (Nodes{b}));
  EXPECT_EQ(b->parents, (Nodes{a}));
}

TEST(NodeTest, NodesKeepTheirAddressesAsTheGraphGrowsAndMoves) {
  // Edges and the traces hold node addresses, so no node may move while its graph lives.
  NodeGraph graph;
  Nodes made;
  for (int i = 0; i < 5000; ++i) {
    made.push_back(graph.make(DEV_T, 1, i));
    if (i > 0) made[i - 1]->add_source_edge(made[i]);
  }
  // Moving the deque hands over its elements in place, so pointers taken before the move, and the
  // edges made from them, still hold.
  NodeGraph moved = std::move(graph);
  ASSERT_EQ(moved.storage.size(), 5000u);
  for (int i = 0; i < 5000; ++i) {
    EXPECT_EQ(&moved.storage[i], made[i]);
    ASSERT_EQ(made[i]->index, i);
  }
  EXPECT_EQ(made[4998]->children, (Nodes{made[4999]}));
  EXPECT_TRUE(moved.nodes.empty());  // making a node does not list it
}

}  // namespace
