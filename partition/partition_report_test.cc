#include "partition/partition_report.h"

#include <gtest/gtest.h>

#include "partition/test_graphs.h"

namespace {

using partition_test::graph_from_children;

// Vertices 0-1-2-3 in a path (0 and 1 in stage 1, 2 and 3 in stage 2), a repeated edge 0->1, and the
// root 4 with the child 0, which no measure may count.
PartitionGraph path_graph() {
  return graph_from_children({{1, 1}, {2}, {3}, {}, {0}}, {2, 2, 3, 1, 0}, {1, 1, 2, 2, 0}, {0, 1, 0, 1, 0}, 4);
}

TEST(PartitionReport, CutVolumeAndLoads) {
  PartitionGraph g = path_graph();
  // 0 | 1 2 3: the merged edge 0-1 of weight 2 is cut; vertex 0 sees part 1, vertex 1 sees part 0.
  PartitionReport r = measure_partition(g, {0, 1, 1, 1, 0}, 2);
  EXPECT_EQ(r.edge_cut, 2);
  EXPECT_EQ(edge_cut(g, {0, 1, 1, 1, 0}), 2);
  EXPECT_EQ(r.volume, 2);
  EXPECT_EQ(r.load, (std::vector<int64_t>{2, 6}));
  EXPECT_EQ(r.min_load, 2);
  EXPECT_EQ(r.max_load, 6);
  EXPECT_DOUBLE_EQ(r.imbalance, 6.0 * 2 / 8 - 1);
  // Stage 1 holds 2 | 2 (balanced), stage 2 holds 0 | 4: the worst stage is 2, with 4 over a mean of 2.
  EXPECT_EQ(r.worst_stage, 2);
  EXPECT_DOUBLE_EQ(r.worst_stage_imbalance, 1.0);

  // 0 1 | 2 3 cuts the single edge 1-2; the root's part does not matter.
  PartitionReport s = measure_partition(g, {0, 0, 1, 1, 1}, 2);
  EXPECT_EQ(s.edge_cut, 1);
  EXPECT_EQ(s.volume, 2);
  EXPECT_EQ(s.load, (std::vector<int64_t>{4, 4}));
}

TEST(PartitionReport, VolumeCountsEachForeignPartOnce) {
  // A star: centre 0 with four leaves in parts 1, 1, 2 and 0.
  PartitionGraph g = graph_from_children({{1, 2, 3, 4}, {}, {}, {}, {}}, {1, 1, 1, 1, 1}, {0, 1, 1, 1, 1},
                                         {0, 0, 1, 2, 3}, -1);
  PartitionReport r = measure_partition(g, {0, 1, 1, 2, 0}, 3);
  EXPECT_EQ(r.edge_cut, 3);
  EXPECT_EQ(r.volume, 2 + 1 + 1 + 1);  // the centre sees parts 1 and 2; three leaves see part 0
}

TEST(PartitionReport, BalanceLimitAllowsWhatWholeVerticesForce) {
  PartitionGraph g = path_graph();
  // Stage 2 has weights 3 and 1: 3 | 1 is as even as whole vertices allow (the heaviest, 3, alone).
  EXPECT_DOUBLE_EQ(balance_excess(g, {0, 1, 0, 1, 0}, 2, 0.05, true), 1.0);
  // Everything in one part: stage 1 carries 4 where 2 | 2 was possible (limit 2.1); the total of 8 is
  // over its limit of 6 (the heaviest vertex, 3, times ceil(4 / 2)).
  EXPECT_DOUBLE_EQ(balance_excess(g, {0, 0, 0, 0, 0}, 2, 0.05, true), 4.0 / 2.1);
  EXPECT_DOUBLE_EQ(balance_excess(g, {0, 0, 0, 0, 0}, 2, 0.05, false), 8.0 / 6.0);
  PartitionGraph net = partition_test::butterfly_network(3, partition_test::Network::kInPlace);
  std::vector<int32_t> part(static_cast<size_t>(net.vertex_count), 0);
  for (int32_t v = 0; v < net.vertex_count; ++v) part[v] = net.level[v] < 4 ? 0 : 1;
  // Levels split in halves: the first stage's butterflies (levels 0-3, weight 5) all fall in part 0,
  // 20 where the limit is 10 * 1.05; every other stage is even.
  EXPECT_DOUBLE_EQ(balance_excess(net, part, 2, 0.05, true), 20.0 / 10.5);
  // In total part 0 carries 4 + 8 * 5 + 4 = 48 and part 1 28: the limit is max(38 * 1.05, 38 + 5).
  EXPECT_DOUBLE_EQ(balance_excess(net, part, 2, 0.05, false), 48.0 / 43.0);
}

TEST(PartitionReport, ReportText) {
  PartitionReport r;
  r.parts = 4;
  r.edge_cut = 48;
  r.volume = 72;
  r.min_load = 100;
  r.max_load = 103;
  r.imbalance = 0.012;
  r.worst_stage = 3;
  r.worst_stage_imbalance = 0.04;
  EXPECT_EQ(report_text(r, "METIS k-way"),
            "Partition: 4 parts (METIS k-way)\nEdge cut: 48\nCommunication volume: 72\n"
            "Load per part: min 100, max 103, imbalance 1.2 %\nWorst stage imbalance: 4.0 % (stage 3)\n");
}

TEST(PartitionReport, RefinementSharesAndWarningLines) {
  PartitionReport before, after;
  before.edge_cut = 20;
  before.volume = 31;
  before.worst_stage_imbalance = 0.125;
  after.edge_cut = 18;
  after.volume = 29;
  after.worst_stage_imbalance = 0.04;
  EXPECT_EQ(refinement_text(before, after),
            "Refinement: edge cut 20 -> 18, communication volume 31 -> 29, worst stage 12.5 % -> 4.0 %\n");
  EXPECT_EQ(refinement_text(before, after, 40, 36),
            "Refinement: edge cut 20 -> 18, communication volume 31 -> 29, mapped cost 40 -> 36, worst stage "
            "12.5 % -> 4.0 %\n");
  after.load = {30, 10};
  EXPECT_EQ(share_text(after, {0.7, 0.3}),
            "Load of element 0: 30, 75.0 % of the work, share 70.0 %\n"
            "Load of element 1: 10, 25.0 % of the work, share 30.0 %\n");

  PartitionGraph g = path_graph();
  LoadLimits limits = load_limits(g, 2, 0.05, true);
  EXPECT_EQ(limit_warning(g, limits, {0, 1, 0, 1, 0}, 0.05), "");
  // Stage 1 (vertices 0 and 1, 2 each) all in part 0: 4 where 2 is fair.
  EXPECT_EQ(limit_warning(g, limits, {0, 0, 0, 1, 0}, 0.05),
            "vexa_gl: warning: no partition found keeps every stage within the load tolerance of 5 %; the worst "
            "is stage 1, whose busiest part carries 100.0 % above its fair load");
  LoadLimits total = load_limits(g, 2, 0.05, false);
  EXPECT_EQ(limit_warning(g, total, {0, 0, 0, 0, 0}, 0.05),
            "vexa_gl: warning: no partition found keeps the load within the tolerance of 5 %; the busiest part "
            "carries 100.0 % above its fair load");
}

// With shares that follow element capacities, the imbalances are measured against the fair loads.
TEST(PartitionReport, ImbalanceAgainstUnevenShares) {
  PartitionGraph g = path_graph();
  g.kind = {2, 2, 2, 2, 6};
  g.size = {2, 2, 2, 2, 0};
  ElementCapacities capacities = {{2, 2, {3.0, 1.0}}};
  LoadLimits limits = load_limits(g, 2, 0.05, true, &capacities);
  // Parts: 0 1 | 2 3 in stage terms: stage 1 holds 2 | 2 where 3 | 1 is fair, stage 2 holds 3 | 1.
  PartitionReport r = measure_partition(g, {0, 1, 0, 1, 0}, 2, &limits);
  EXPECT_EQ(r.worst_stage, 1);
  EXPECT_DOUBLE_EQ(r.worst_stage_imbalance, 2.0 / 1.0 - 1.0);
  EXPECT_DOUBLE_EQ(r.imbalance, 3.0 / 2.0 - 1.0);  // part 1 carries 3 of a fair 8 / 4
}

}  // namespace
