#include "partition/metis5_graph.h"

#include <gtest/gtest.h>

#include "partition/test_graphs.h"

namespace {

TEST(Metis5Graph, MergedEdgesAndIsolatedRoot) {
  // Vertex 0 feeds vertex 1 twice and vertex 2 once; the root 3 feeds vertex 0 (left out).
  PartitionGraph g = partition_test::graph_from_children({{1, 1, 2}, {}, {}, {0}}, {5, 1, 1, 0}, {1, 2, 2, 0},
                                                         {0, 0, 1, 0}, 3);
  EXPECT_EQ(metis5_graph_text(g), "4 2 011\n5 2 2 3 1\n1 1 2\n1 1 1\n0\n");
}

TEST(Metis5Graph, HeaderCountsEveryEdgeOnce) {
  PartitionGraph g = partition_test::butterfly_network(3, partition_test::Network::kPease);
  std::string text = metis5_graph_text(g);
  // 8 input edges, 3 stages of 4 butterflies with 2 outputs each: 32 edges, no root edge.
  EXPECT_EQ(text.substr(0, text.find('\n')), "29 32 011");
  EXPECT_EQ(text.substr(text.size() - 3), "\n0\n");  // the root's line: its weight alone
}

}  // namespace
