#include "partition/partition_choice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "partition/partition_report.h"
#include "partition/test_graphs.h"
#include "tests/test_support.h"

namespace {

using partition_test::butterfly_network;
using partition_test::Network;

TEST(ChoosePartition, StructuredMappingWinsOnButterflies) {
  PartitionGraph g = butterfly_network(6, Network::kPease);
  PartitionOptions o;
  o.parts = 8;
  RefinedStart c = choose_partition(g, o);
  EXPECT_EQ(edge_cut(g, c.part), 64 - 8);
  EXPECT_EQ(c.start.rfind("by data line: ", 0), 0u) << c.start;
  for (Network network : {Network::kInPlace, Network::kPease}) {
    PartitionGraph net = butterfly_network(6, network);
    o.parts = 16;
    EXPECT_LE(edge_cut(net, choose_partition(net, o).part), 120);
  }
}

TEST(ChoosePartition, MetisWhereTheStructureDoesNotHelp) {
  // An 8 x 8 grid in one stage (edges right and down) with scrambled levels: dealing by level cuts most
  // edges, and the data lines (one line from the corner) rank row by row, which gives row bands of cut
  // 24, while quadrants cut 16.
  const int32_t side = 8, n = side * side;
  std::vector<std::vector<int32_t>> children(static_cast<size_t>(n));
  std::vector<int32_t> weight(n, 1), stage(n, 1), level(n);
  for (int32_t v = 0; v < n; ++v) {
    if (v % side + 1 < side) children[v].push_back(v + 1);
    if (v + side < n) children[v].push_back(v + side);
    level[v] = (v * 37) % n;
  }
  PartitionGraph g = partition_test::graph_from_children(children, weight, stage, level, -1);
  PartitionOptions o;
  o.parts = 4;
  RefinedStart c = choose_partition(g, o);
  EXPECT_TRUE(c.within());
  EXPECT_LE(balance_excess(g, c.part, 4, o.tolerance, true), 1.0);
  EXPECT_LT(edge_cut(g, c.part), 24);
}

}  // namespace

namespace {

// A looser tolerance never gives a worse result: on graphs where the structure helps and where it
// does not, the cut at each standard tolerance is at most the cut at every tighter one.
TEST(ChoosePartition, LooserToleranceIsNeverWorse) {
  const PartitionGraph graphs[] = {butterfly_network(6, Network::kInPlace), butterfly_network(5, Network::kPease)};
  for (const PartitionGraph& g : graphs) {
    for (int32_t parts : {3, 6}) {
      int64_t tighter = INT64_MAX;
      for (double tolerance : {0.01, 0.02, 0.03, 0.05, 0.1, 0.2}) {
        PartitionOptions o;
        o.parts = parts;
        o.tolerance = tolerance;
        RefinedStart c = choose_partition(g, o);
        EXPECT_TRUE(c.within()) << parts << " " << tolerance;
        EXPECT_LE(balance_excess(g, c.part, parts, tolerance, true), 1.0 + 1e-9);
        int64_t cut = edge_cut(g, c.part);
        EXPECT_LE(cut, tighter) << parts << " parts at " << tolerance;
        tighter = cut;
      }
    }
  }
}

// A random start is dealt and then repaired and refined; the choice repeats exactly.
TEST(ChoosePartition, RandomStartIsRepairedAndRefined) {
  PartitionGraph g = butterfly_network(5, Network::kInPlace);
  PartitionOptions o;
  o.parts = 4;
  RefinedStart a = choose_partition(g, o, nullptr, true);
  RefinedStart b = choose_partition(g, o, nullptr, true);
  EXPECT_EQ(a.part, b.part);
  EXPECT_EQ(a.start, "random");
  EXPECT_TRUE(a.within());
  EXPECT_LT(edge_cut(g, a.part), a.before.edge_cut);
  EXPECT_EQ(method_text(a, RefineMode::kBoth).rfind("random; ", 0), 0u) << method_text(a, RefineMode::kBoth);
  o.refine = RefineMode::kNone;
  RefinedStart unrefined = choose_partition(g, o, nullptr, true);
  EXPECT_EQ(unrefined.refinement.passes, 0);
  EXPECT_EQ(method_text(unrefined, RefineMode::kNone), "random; repaired");
}

// Parts close to the number of vertices with work: METIS cannot bisect such graphs (and says so on
// standard output), so single vertices are spread instead; no part is empty and nothing is printed.
TEST(ChoosePartition, NearlyOneVertexPerPart) {
  PartitionGraph g = butterfly_network(3, Network::kInPlace);  // 8 + 12 + 8 vertices with work
  for (int32_t parts : {14, 27, 28}) {
    PartitionOptions o;
    o.parts = parts;
    RefinedStart c;
    vexa_test::Captured out = vexa_test::run_captured([&] {
      c = choose_partition(g, o);
      std::vector<int32_t> used(static_cast<size_t>(parts), 0);
      for (int32_t v = 0; v < g.vertex_count; ++v) {
        if (v != g.root) ++used[c.part[v]];
      }
      std::fflush(stdout);
      std::_Exit(std::count(used.begin(), used.end(), 0) == 0 && c.within() ? 0 : 3);
    });
    EXPECT_EQ(out.status, 0) << parts;
    EXPECT_EQ(out.out, "") << parts;
  }
  // METIS itself, asked for far too many parts, prints nothing either.
  vexa_test::Captured metis = vexa_test::run_captured([&] {
    metis_partition(g, 27, 0.05, true, true);
    std::fflush(stdout);
    std::_Exit(0);
  });
  EXPECT_EQ(metis.out, "");
}

TEST(ChoosePartition, MethodTextNamesWhatRan) {
  RefinedStart r;
  r.start = "METIS k-way, one constraint in total";
  EXPECT_EQ(method_text(r, RefineMode::kSwaps), "METIS k-way, one constraint in total; refined by KL swaps");
  r.refinement.repair_moves = 3;
  r.refinement.filled_parts = 2;
  EXPECT_EQ(method_text(r, RefineMode::kMoves),
            "METIS k-way, one constraint in total; 2 empty parts filled; repaired; refined by FM moves");
  EXPECT_EQ(method_text(r, RefineMode::kNone), "METIS k-way, one constraint in total; 2 empty parts filled; repaired");
}

}  // namespace
