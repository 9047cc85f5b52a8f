#include "partition/metis5_graph.h"

#include <gtest/gtest.h>

#include "output/output_file.h"
#include "partition/test_graphs.h"
#include "tests/test_support.h"

namespace {

// The METIS 5 graph file of `g`, written whole and read back.
std::string metis5_text(const PartitionGraph& g) {
  vexa_test::TempDir dir;
  OutputFile file(dir.file("g.gph"));
  write_metis5_graph(file, metis5_edges(g), g.weight);
  file.commit();
  return dir.read("g.gph");
}

TEST(Metis5Graph, MergedEdgesAndIsolatedRoot) {
  // Vertex 0 feeds vertex 1 twice and vertex 2 once; the root 3 feeds vertex 0 (left out).
  PartitionGraph g = partition_test::graph_from_children({{1, 1, 2}, {}, {}, {0}}, {5, 1, 1, 0}, {1, 2, 2, 0},
                                                         {0, 0, 1, 0}, 3);
  EXPECT_EQ(metis5_text(g), "4 2 011\n5 2 2 3 1\n1 1 2\n1 1 1\n0\n");
}

TEST(Metis5Graph, HeaderCountsEveryEdgeOnce) {
  PartitionGraph g = partition_test::butterfly_network(3, partition_test::Network::kPease);
  std::string text = metis5_text(g);
  // 8 input edges, 3 stages of 4 butterflies with 2 outputs each: 32 edges, no root edge.
  EXPECT_EQ(text.substr(0, text.find('\n')), "29 32 011");
  EXPECT_EQ(text.substr(text.size() - 3), "\n0\n");  // the root's line: its weight alone
}

TEST(Metis5Graph, LongNeighbourListsAreWrittenWhole) {
  // A hub with far more neighbours than one record holds, each reached once.
  const int32_t leaves = 5000;
  std::vector<std::vector<int32_t>> children(leaves + 1);
  for (int32_t v = 1; v <= leaves; ++v) children[0].push_back(v);
  PartitionGraph g = partition_test::graph_from_children(children, std::vector<int32_t>(leaves + 1, 1),
                                                         std::vector<int32_t>(leaves + 1, 0),
                                                         std::vector<int32_t>(leaves + 1, 0), -1);
  std::string expected = "5001 5000 011\n1";
  for (int32_t v = 1; v <= leaves; ++v) expected += " " + std::to_string(v + 1) + " 1";
  expected += "\n";
  for (int32_t v = 1; v <= leaves; ++v) expected += "1 1 1\n";
  EXPECT_EQ(metis5_text(g), expected);
}

}  // namespace
