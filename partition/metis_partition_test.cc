/*
 * Checks the conversion of option texts into partitioning options, and the functions that divide a
 * graph into parts. The option tests run tables of texts through the reader and compare either the
 * converted values or the error texts. The mapping tests build small butterfly networks, partition
 * them, check that the result is well formed, and then compare its edge cut and load balance with
 * bounds worked out by hand. Each test builds its own graphs and options, so the order in which
 * the tests run does not matter.
 */
#include "partition/metis_partition.h"

#include <gtest/gtest.h>

#include <limits>

#include "partition/partition_report.h"
#include "partition/test_graphs.h"

namespace {

using partition_test::butterfly_network;
using partition_test::Network;

// Every vertex has a part in 0..parts-1 and the root has part 0.
void expect_valid(const PartitionGraph& g, const std::vector<int32_t>& part, int32_t parts) {
  // A fatal assertion leaves this helper but not the test that called it. It stops here on a wrong
  // size because the root lookup below would otherwise index past the end of a short vector.
  ASSERT_EQ(part.size(), static_cast<size_t>(g.vertex_count));
  for (int32_t p : part) {
    EXPECT_GE(p, 0);
    EXPECT_LT(p, parts);
  }
  // A negative root means the graph has none, so there is no entry to look up.
  if (g.root >= 0) {
    EXPECT_EQ(part[g.root], 0);
  }
}

// The two wanted values are compared only in accepted cases; rejected rows fill them with zeros
// that nothing reads.
struct OptionCase {
  const char* parts;
  const char* tolerance;
  bool ok;
  int32_t want_parts;
  double want_tolerance;
};

TEST(PartitionOptions, ReadsAndRejects) {
  // Tolerances are given in percent and stored as fractions, so "2.5" becomes 0.025, and a null
  // one keeps the default 0.05. A null part count is accepted and leaves 0, while the text "0" is
  // rejected. A leading space or trailing characters, as in " 4", "4x" and "5%", make a number
  // invalid.
  const OptionCase cases[] = {
      {"4", nullptr, true, 4, 0.05},     {"2", "2.5", true, 2, 0.025},   {nullptr, "10", true, 0, 0.10},
      {"1", nullptr, false, 0, 0},       {"0", nullptr, false, 0, 0},    {"-3", nullptr, false, 0, 0},
      {"abc", nullptr, false, 0, 0},     {"4x", nullptr, false, 0, 0},   {"", nullptr, false, 0, 0},
      {" 4", nullptr, false, 0, 0},      {"99999999999", nullptr, false, 0, 0},
      {"4", "0", false, 0, 0},           {"4", "-1", false, 0, 0},       {"4", "abc", false, 0, 0},
      {"4", "150", false, 0, 0},         {"4", "nan", false, 0, 0},      {"4", "5%", false, 0, 0},
      {"2147483647", nullptr, true, 2147483647, 0.05},                    {"2147483648", nullptr, false, 0, 0},
  };
  for (const OptionCase& c : cases) {
    // Null texts are shown as "-", since building a std::string from a null pointer is undefined.
    SCOPED_TRACE(std::string(c.parts ? c.parts : "-") + " / " + (c.tolerance ? c.tolerance : "-"));
    PartitionOptionTexts texts;
    texts.parts = c.parts;
    texts.tolerance = c.tolerance;
    // Fresh options for each case, so a default expected below cannot be a value left by an
    // earlier row.
    PartitionOptions o;
    std::string message, detail;
    EXPECT_EQ(read_partition_options(texts, &o, &message, &detail), c.ok);
    if (c.ok) {
      EXPECT_EQ(o.parts, c.want_parts);
      EXPECT_DOUBLE_EQ(o.tolerance, c.want_tolerance);
      EXPECT_TRUE(o.balance_stages);
    } else {
      // One line for standard output, a detail for standard error.
      EXPECT_EQ(message.find('\n'), message.size() - 1);
      // The search starts and ends at position 0, which makes it a prefix test. It also catches an
      // empty message, for which both sides of the newline check above would be the same largest
      // size_t value.
      EXPECT_EQ(message.rfind("ERROR: ", 0), 0u);
      EXPECT_FALSE(detail.empty());
    }
  }
  // Neither a part count nor a tolerance is given here: the flags alone must be accepted. The
  // total balance flag is stored inverted, as balance_stages.
  PartitionOptionTexts flags;
  flags.total_balance = true;
  flags.metis5 = true;
  PartitionOptions o;
  std::string message, detail;
  ASSERT_TRUE(read_partition_options(flags, &o, &message, &detail));
  EXPECT_FALSE(o.balance_stages);
  EXPECT_TRUE(o.metis5);
  EXPECT_EQ(o.refine, RefineMode::kBoth);
  EXPECT_EQ(o.objective, RefineObjective::kCut);
  EXPECT_FALSE(o.objective_given);

  // The range error names the bound that was passed.
  PartitionOptionTexts huge;
  // One more than the largest int32_t, so the upper bound is tested at its edge; 1 does the same
  // for the lower bound of 2.
  huge.parts = "2147483648";
  EXPECT_FALSE(read_partition_options(huge, &o, &message, &detail));
  EXPECT_EQ(message, "ERROR: -parts 2147483648 is out of range: at most 2147483647 parts. Aborting.\n");
  huge.parts = "1";
  EXPECT_FALSE(read_partition_options(huge, &o, &message, &detail));
  EXPECT_EQ(message, "ERROR: -parts 1 is out of range: at least 2 parts. Aborting.\n");
}

TEST(PartitionOptions, RefinementAndObjectiveWords) {
  // The words are case sensitive, so "KL" fails where "kl" passes, and an empty text counts as a
  // wrong word, not as an absent option.
  const struct {
    const char* refine;
    const char* objective;
    bool ok;
    RefineMode mode;
    RefineObjective want;
  } cases[] = {
      {"kl", nullptr, true, RefineMode::kSwaps, RefineObjective::kCut},
      {"fm", "vol", true, RefineMode::kMoves, RefineObjective::kVolume},
      {"both", "cut", true, RefineMode::kBoth, RefineObjective::kCut},
      {"none", nullptr, true, RefineMode::kNone, RefineObjective::kCut},
      {"KL", nullptr, false, RefineMode::kBoth, RefineObjective::kCut},
      {"", nullptr, false, RefineMode::kBoth, RefineObjective::kCut},
      {nullptr, "mapped", false, RefineMode::kBoth, RefineObjective::kCut},
      {nullptr, "volume", false, RefineMode::kBoth, RefineObjective::kCut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.refine ? c.refine : "-") + " / " + (c.objective ? c.objective : "-"));
    PartitionOptionTexts texts;
    texts.refine = c.refine;
    texts.objective = c.objective;
    PartitionOptions o;
    std::string message, detail;
    ASSERT_EQ(read_partition_options(texts, &o, &message, &detail), c.ok);
    if (c.ok) {
      EXPECT_EQ(o.refine, c.mode);
      EXPECT_EQ(o.objective, c.want);
      // The objective alone cannot tell an explicit "cut" from the default, as both give kCut;
      // this flag keeps them apart.
      EXPECT_EQ(o.objective_given, c.objective != nullptr);
    } else {
      // Each rejected row gives just one of the two texts, so whichever is not null must be the
      // one the message names.
      EXPECT_EQ(message.rfind(c.refine != nullptr ? "ERROR: -refine needs kl, fm, both or none, not \""
                                                  : "ERROR: -obj needs cut or vol, not \"",
                              0),
                0u)
          << message;
      EXPECT_FALSE(detail.empty());
    }
  }
}

// Blocks of rotated data lines: for a part count that is no power of two, every stage is dealt out as
// evenly as whole vertices allow, and the cut stays near the transpose hand mapping's N (1 - 1/K).
TEST(RotationMapping, AnyPartCountNearTheTransposeCut) {
  for (Network network : {Network::kInPlace, Network::kPease}) {
    PartitionGraph g = butterfly_network(10, network);
    for (int32_t parts : {3, 5, 6, 12}) {
      SCOPED_TRACE(std::to_string(parts));
      PartitionChoice c = best_rotation_mapping(g, parts);
      expect_valid(g, c.part, parts);
      EXPECT_LE(balance_excess(g, c.part, parts, 0.0, true), 1.0 + 1e-9);
      // With 1024 lines, 3 parts give a reference of about 682.7 and so a limit of 1024 cut edges;
      // 12 parts give about 938.7 and a limit of 1408.
      double reference = 1024.0 * (1.0 - 1.0 / parts);
      EXPECT_LE(static_cast<double>(edge_cut(g, c.part)), 1.5 * reference) << edge_cut(g, c.part) / reference;
      // The level mapping's cyclic deal cuts nearly every butterfly for such part counts.
      EXPECT_LT(edge_cut(g, c.part), edge_cut(g, best_level_mapping(g, parts, RankKey::kDataLine).part));
    }
  }
  // 40000 parts exceed kMaxRotationParts, so the answer is empty although the network has just 8
  // lines.
  EXPECT_TRUE(best_rotation_mapping(butterfly_network(3, Network::kInPlace), 40000).part.empty());
}

TEST(PartitionOptions, WorkVerticesLeaveOutRootAndWeightless) {
  PartitionGraph g = partition_test::graph_from_children({{1}, {2}, {}, {0}}, {3, 0, 1, 0}, {1, 2, 3, 0},
                                                         {0, 0, 0, 0}, 3);
  // Vertices 0 and 2 count, with weights 3 and 1. Vertex 1 weighs nothing and vertex 3 is the
  // root.
  EXPECT_EQ(work_vertex_count(g), 2);
}

// The hand mapping of the transpose algorithm cuts N (1 - 1/K) edges where K <= sqrt(N) (one transpose
// frees every butterfly); the structured mapping finds it for the in-place network by level and for the
// self-sorting one only through the data lines.
TEST(LevelMapping, ReachesTransposeBound) {
  const int log_n = 6;
  const int64_t n = 1 << log_n;
  for (int32_t parts : {2, 4, 8}) {
    SCOPED_TRACE(parts);
    // The division is exact for these part counts: 2, 4 and 8 parts of 64 points give bounds of
    // 32, 48 and 56.
    int64_t bound = n - n / parts;
    PartitionGraph in_place = butterfly_network(log_n, Network::kInPlace);
    PartitionChoice by_level = best_level_mapping(in_place, parts, RankKey::kLevel);
    expect_valid(in_place, by_level.part, parts);
    EXPECT_EQ(edge_cut(in_place, by_level.part), bound);
    EXPECT_LE(balance_excess(in_place, by_level.part, parts, 0.0001, true), 1.0);

    PartitionGraph pease = butterfly_network(log_n, Network::kPease);
    PartitionChoice by_line = best_level_mapping(pease, parts, RankKey::kDataLine);
    expect_valid(pease, by_line.part, parts);
    EXPECT_EQ(edge_cut(pease, by_line.part), bound);
    EXPECT_LE(balance_excess(pease, by_line.part, parts, 0.0001, true), 1.0);
    // Ranking the same network by level must stay strictly above the bound, which shows that the
    // data lines make the difference and not the network's shape.
    EXPECT_GT(edge_cut(pease, best_level_mapping(pease, parts, RankKey::kLevel).part), bound);
  }
}

// Past sqrt(N) parts one transpose is not enough: 16 parts of 64 points take two, 2 * 64 * (1 - 1/16)
// cut edges, which one switch of deal cannot reach and the per-stage choice of bits does.
TEST(WindowMapping, FindsSeveralTransposes) {
  for (Network network : {Network::kInPlace, Network::kPease}) {
    PartitionGraph g = butterfly_network(6, network);
    PartitionChoice windows = best_window_mapping(g, 16);
    expect_valid(g, windows.part, 16);
    // 2 * 64 * 15/16 is 120. A smaller cut would pass too, whereas the single switch below has to
    // exceed this figure.
    EXPECT_LE(edge_cut(g, windows.part), 120);
    EXPECT_LE(balance_excess(g, windows.part, 16, 0.0001, true), 1.0);
    EXPECT_GT(edge_cut(g, best_level_mapping(g, 16, RankKey::kDataLine).part), 120);
  }
  EXPECT_TRUE(best_window_mapping(butterfly_network(4, Network::kInPlace), 3).part.empty());
}

TEST(LevelMapping, DealsBlocksAndCyclic) {
  PartitionGraph g = butterfly_network(3, Network::kInPlace);
  // Inputs are vertices 0..7 at levels 0..7; stage 0 holds them alone.
  std::vector<int32_t> blocks = level_mapping(g, 4, RankKey::kLevel, LevelDeal::kBlocks, LevelDeal::kCyclic, 1);
  // No stage comes before switch stage 0, so the inputs fall to the second deal; with switch stage
  // 1 above they still get the first. Input 5 of 8 thus goes to part 2 by blocks and to part 5 mod
  // 4 = 1 by cyclic dealing.
  std::vector<int32_t> cyclic = level_mapping(g, 4, RankKey::kLevel, LevelDeal::kBlocks, LevelDeal::kCyclic, 0);
  EXPECT_EQ(std::vector<int32_t>(blocks.begin(), blocks.begin() + 8), (std::vector<int32_t>{0, 0, 1, 1, 2, 2, 3, 3}));
  EXPECT_EQ(std::vector<int32_t>(cyclic.begin(), cyclic.begin() + 8), (std::vector<int32_t>{0, 1, 2, 3, 0, 1, 2, 3}));
  // The switch search reports the cut it found by measuring every switch stage.
  int64_t best = std::numeric_limits<int64_t>::max();
  for (LevelDeal first : {LevelDeal::kBlocks, LevelDeal::kCyclic}) {
    LevelDeal second = first == LevelDeal::kBlocks ? LevelDeal::kCyclic : LevelDeal::kBlocks;
    // Switch stage 0 gives the whole graph to the second deal, so the range includes mappings that
    // never switch.
    for (int32_t t = 0; t <= 5; ++t) {
      best = std::min(best, edge_cut(g, level_mapping(g, 4, RankKey::kLevel, first, second, t)));
    }
  }
  // The chosen mapping is measured afresh, so an error in the search's own count of cut edges
  // shows up here as a worse choice.
  EXPECT_EQ(edge_cut(g, best_level_mapping(g, 4, RankKey::kLevel).part), best);
}

TEST(MetisPartition, ValidBalancedAndRepeatable) {
  PartitionGraph g = butterfly_network(6, Network::kInPlace);
  for (bool recursive : {false, true}) {
    for (bool per_stage : {false, true}) {
      SCOPED_TRACE(std::to_string(recursive) + std::to_string(per_stage));
      std::vector<int32_t> part = metis_partition(g, 4, 0.05, per_stage, recursive);
      expect_valid(g, part, 4);
      // The last argument stays false even when METIS was given a constraint per stage, so both
      // variants are held to the limit on the total load.
      EXPECT_LE(balance_excess(g, part, 4, 0.05, false), 1.0);
      // Whole vectors are compared, not just cuts: a second call must give each vertex the same
      // part again.
      EXPECT_EQ(metis_partition(g, 4, 0.05, per_stage, recursive), part);
    }
  }
}

}  // namespace
