#include "partition/annealing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "partition/mapping_test_graphs.h"
#include "partition/scotch_mapping.h"

namespace {

using mapping_test::topology_of;

const MoveKind kKinds[] = {MoveKind::kMoveVertex, MoveKind::kSwapVertices, MoveKind::kMoveToNeighbour};

// The result's cost is recomputed from scratch, so a fault of the per-move updates or of keeping
// the best mapping shows as a result worse than its start.
TEST(AnnealingTest, NeverWorseThanItsStart) {
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    PartitionGraph g = mapping_test::random_graph(60, 150, seed);
    for (const char* text : {"ring 4\n", "mesh 2 3\n", "elements 3\nchannel 0 1 1\nchannel 1 2 7\n"}) {
      Topology t = topology_of(text);
      ElementDistances d = element_distances(t);
      std::vector<int32_t> scotch;
      std::string err;
      ASSERT_TRUE(map_with_scotch(g, t, &scotch, &err)) << err;
      for (const auto& start : {scotch, random_mapping(g, t.element_count, seed)}) {
        for (MoveKind kind : kKinds) {
          AnnealingSettings s;
          s.move_kind = kind;
          s.seed = seed;
          // Hot enough that the search wanders far from the start, past the best seen.
          s.start_temperature = 50;
          s.temperature_steps = 30;
          AnnealingResult r = anneal(g, d, start, s);
          EXPECT_EQ(r.before.total, annealing_cost(g, start, d).total);
          EXPECT_EQ(r.after.total, annealing_cost(g, r.element, d).total);
          EXPECT_LE(r.after.total, r.before.total) << text << " seed " << seed;
          EXPECT_EQ(r.element[static_cast<size_t>(g.root)], 0);
          EXPECT_GT(r.accepted_moves, static_cast<int64_t>(g.vertex_count));
        }
      }
    }
  }
}

TEST(AnnealingTest, ImprovesARandomStartAndRemovesOverload) {
  PartitionGraph g = mapping_test::butterfly(5);
  Topology t = topology_of("torus 2 4\n");
  ElementDistances d = element_distances(t);
  std::vector<int32_t> start = random_mapping(g, t.element_count, 3);
  // Pile an eighth of the vertices onto element 0 as well.
  for (int32_t v = 0; v < g.root; v += 8) start[static_cast<size_t>(v)] = 0;
  for (MoveKind kind : kKinds) {
    AnnealingSettings s;
    s.move_kind = kind;
    AnnealingResult r = anneal(g, d, start, s);
    EXPECT_GT(r.before.overload, 0);
    EXPECT_LT(r.after.mapped * 3, r.before.mapped * 2) << static_cast<int>(kind);
    // Swaps keep every element's vertex count, so only the moves can take the overload away.
    if (kind != MoveKind::kSwapVertices) {
      EXPECT_EQ(r.after.overload, 0) << static_cast<int>(kind);
    }
  }
}

// The library balances the whole run only; the annealing balances every stage as well, at a small
// price in communication.
TEST(AnnealingTest, BalancesEveryStage) {
  PartitionGraph g = mapping_test::butterfly(7);
  for (int32_t v = 0; v < g.root; ++v) g.stage[static_cast<size_t>(v)] = v / 128;
  Topology t = topology_of("torus 2 4\n");
  ElementDistances d = element_distances(t);
  std::vector<int32_t> scotch;
  std::string err;
  ASSERT_TRUE(map_with_scotch(g, t, &scotch, &err)) << err;
  AnnealingResult r = anneal(g, d, scotch, AnnealingSettings());
  EXPECT_GT(r.before.overload, 0);
  EXPECT_EQ(r.after.overload, 0);
  // 5 % above 16 vertices is no whole vertex more: every stage is dealt out exactly, which costs more
  // communication than the library's total balance.
  EXPECT_LT(r.after.mapped, r.before.mapped * 3 / 2);
  const int64_t allowed = 16;  // 16 vertices per element and stage, and 5 % more is less than a vertex
  for (int32_t stage = 0; stage < 8; ++stage) {
    std::vector<int64_t> load(8, 0);
    for (size_t v = static_cast<size_t>(stage) * 128; v < static_cast<size_t>(stage + 1) * 128; ++v) {
      ++load[static_cast<size_t>(r.element[v])];
    }
    for (int64_t l : load) EXPECT_LE(l, allowed) << "stage " << stage;
  }
}

TEST(AnnealingTest, SettingsAreHonouredAndRunsRepeat) {
  PartitionGraph g = mapping_test::butterfly(4);
  ElementDistances d = element_distances(topology_of("ring 4\n"));
  std::vector<int32_t> start = random_mapping(g, 4, 1);
  AnnealingSettings s;
  s.temperature_steps = 7;
  s.stop_steps = 100;
  s.start_temperature = 2;
  s.cooling_factor = 0.5;
  AnnealingResult first = anneal(g, d, start, s);
  AnnealingResult second = anneal(g, d, start, s);
  EXPECT_EQ(first.steps, 7);
  EXPECT_EQ(first.element, second.element);
  EXPECT_EQ(first.accepted_moves, second.accepted_moves);
  s.seed = 2;
  EXPECT_NE(anneal(g, d, start, s).accepted_moves, first.accepted_moves);

  // From the best mapping there is (one vertex per element: together they would overload one), no step
  // finds a better one: the search stops after stop_steps.
  PartitionGraph pair = mapping_test::graph_of(2, {{0, 1}});
  AnnealingSettings patient;
  patient.stop_steps = 3;
  AnnealingResult settled = anneal(pair, element_distances(topology_of("ring 2\n")), {0, 1, 0}, patient);
  EXPECT_EQ(settled.steps, 3);
  EXPECT_EQ(settled.after.total, 1);
  EXPECT_EQ(settled.after.overload, 0);
  EXPECT_EQ(settled.element, (std::vector<int32_t>{0, 1, 0}));
}

TEST(AnnealingTest, RandomMappingDealsEvenly) {
  PartitionGraph g = mapping_test::graph_of(10, {});
  std::vector<int32_t> element = random_mapping(g, 4, 9);
  std::vector<int32_t> count(4, 0);
  for (int32_t v = 0; v < 10; ++v) ++count[static_cast<size_t>(element[static_cast<size_t>(v)])];
  EXPECT_EQ(count, (std::vector<int32_t>{3, 3, 2, 2}));
  EXPECT_EQ(element[10], 0);
  EXPECT_EQ(random_mapping(g, 4, 9), element);
  EXPECT_NE(random_mapping(g, 4, 10), element);
}

}  // namespace
