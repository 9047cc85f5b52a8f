#include "graph/forward_lowering.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <queue>
#include <string>
#include <vector>

#include "components/ccomp.h"
#include "components/compact_component.h"
#include "components/evaluate.h"
#include "components/leaves.h"
#include "expression/eq_node.h"
#include "formulation/build_formulation.h"
#include "graph/cleanup.h"
#include "graph/lower.h"
#include "graph/node.h"
#include "tests/formula_generator.h"

namespace {

// Evaluation writes its progress lines to standard output; the comparison needs none of them.
class QuietStdout {
 public:
  QuietStdout() {
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, STDOUT_FILENO);
    close(null_fd);
  }
  ~QuietStdout() {
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

void forget_run() {
  release_components();
}

struct Lowered {
  DataFlowGraph graph;
  int output_stage = 0;
};

// The graph the traced way makes: every component and node, then the clean-up.
Lowered traced_graph(const std::string& formula) {
  QuietStdout quiet;
  forget_run();
  CComp* comp = evaluate_formula(formula);
  int output_stage = assign_all_stages(comp);
  comp->assign_levels(0);
  NodeGraph nodes;
  comp_to_nodes(nodes, comp);
  connect_IO(nodes, comp, output_stage);
  set_all_visible(nodes);
  hide_weightless_nodes(nodes);
  compact_stages(nodes, output_stage);
  Lowered out{graph_from_nodes(nodes.nodes, nodes.root, false), output_stage};
  forget_run();
  return out;
}

Lowered forwarded_graph(const std::string& formula) {
  QuietStdout quiet;
  forget_run();
  PartArena parts;
  int32_t top = evaluate_parts(parts, formula);
  Lowered out{lower_to_graph(parts, top), static_cast<int>(output_stage_of(parts, top))};
  forget_run();
  return out;
}

void expect_same_graph(const std::string& formula) {
  SCOPED_TRACE(formula);
  Lowered want = traced_graph(formula);
  Lowered got = forwarded_graph(formula);
  EXPECT_EQ(got.output_stage, want.output_stage);
  const DataFlowGraph& w = want.graph;
  const DataFlowGraph& g = got.graph;
  ASSERT_EQ(g.vertex_count(), w.vertex_count());
  EXPECT_TRUE(g.has_root());
  EXPECT_EQ(g.kind, w.kind);
  EXPECT_EQ(g.size, w.size);
  EXPECT_EQ(g.twiddle_index, w.twiddle_index);
  EXPECT_EQ(g.stage, w.stage);
  EXPECT_EQ(g.level, w.level);
  EXPECT_EQ(g.child_begin, w.child_begin);
  EXPECT_EQ(g.child, w.child);
  EXPECT_EQ(g.parent_begin, w.parent_begin);
  EXPECT_EQ(g.parent, w.parent);
  EXPECT_TRUE(g.traced_node.empty());
}

TEST(LowerToGraph, BuilderTypesMatchTheTracedGraph) {
  for (const char* type : {"CT", "GS", "S", "TS", "P"}) {
    for (int size : {2, 8, 64, 512}) {
      std::string formula;
      {
        QuietStdout quiet;
        formula = build_formulation(type, size);
      }
      expect_same_graph(formula);
    }
  }
}

// Routing-only chains from an input to an output and between blocks, direct sums of parts of
// different depths, products nested to different depths, and tensor products of all of them.
TEST(LowerToGraph, HandPickedFormulasMatchTheTracedGraph) {
  const char* formulas[] = {
      "I_{4}",
      "[(1,2,3),4] \\times I_{4} \\times [(2,4),4]",
      "T_{4,1} \\times [(1,4),4]",
      "DFT_{2} \\times I_{2} \\times [(1,2),2] \\times DFT_{2}",
      "(I_{2} \\otimes DFT_{2}) \\times [(2,3),4] \\times T_{4,1} \\times (DFT_{2} \\otimes I_{2})",
      "(I_{2} \\otimes (I_{2} \\otimes DFT_{2})) \\times (DFT_{4} \\osum I_{4})",
      "(DFT_{2} \\times DFT_{2} \\times DFT_{2}) \\osum I_{3} \\osum (T_{2,2} \\times I_{2})",
      "((DFT_{2} \\times T_{2,3}) \\otimes (I_{2} \\times (DFT_{2} \\times T_{2,2}) \\times I_{2})) \\times I_{4}",
      "H_{4} \\times G{1 1 2 1} \\times ((UT_{2} \\otimes I_{4}) \\times (U_{2} \\otimes I_{4}))",
      "(UT_{2} \\otimes (I_{2} \\times DFT_{2})) \\times (I_{2} \\otimes [(1,2),2])",
      "(U_{3} \\otimes DFT_{2}) \\times (UT_{3} \\otimes I_{2})",
      "(M{(1 0 2)(0 1 0)(3 0 1)} \\osum I_{1}) \\times B_{4} \\times [4]",
      "B_{8} \\times (I_{4} \\otimes B_{2})",
      "I_{3} \\otimes (I_{2} \\otimes (I_{2} \\otimes [(1,2),2]))",
  };
  for (const char* f : formulas) expect_same_graph(f);
}

TEST(LowerToGraph, RandomFormulasMatchTheTracedGraph) {
  vexa_test::FormulaGenerator gen(1234);
  for (int n = 0; n < 300; ++n) expect_same_graph(gen.formula(1 + n % 9, 1 + (n / 9) % 9, 1 + n % 5));
}

// A graph of many vertices in one list: the child list of the root and the parent lists of the
// outputs, built by counting, keep the terminals' order.
TEST(LowerToGraph, TerminalListsOfALargeIdentityKeepTheirOrder) {
  Lowered got = forwarded_graph("I_{5000}");
  const DataFlowGraph& g = got.graph;
  ASSERT_EQ(g.vertex_count(), 10001u);
  ASSERT_EQ(g.children(g.root()).size(), 5000u);
  for (uint32_t i = 0; i < 5000; ++i) {
    ASSERT_EQ(g.children(g.root())[i], i);
    ASSERT_EQ(g.kind[i], DEV_INPUT);
    ASSERT_EQ(std::vector<uint32_t>(g.children(i).begin(), g.children(i).end()), std::vector<uint32_t>{5000 + i});
    ASSERT_EQ(g.stage[5000 + i], 1);  // the outputs' stage follows the inputs' when nothing lies between
  }
}

}  // namespace

namespace {

// The estimate counts exactly the vertices and edges that lowering makes, and its bytes cover the
// graph and the edge records that lowering holds while it builds the lists.
TEST(EstimateLowering, CountsWhatLoweringMakes) {
  std::string pease;
  {
    QuietStdout quiet;
    pease = build_formulation("P", 1024);
  }
  for (const std::string& formula : {pease, std::string("DFT_{2} \\otimes I_{4096}"),
                                     std::string("(U_{3} \\otimes DFT_{2}) \\times (UT_{3} \\otimes I_{2})"),
                                     std::string("I_{7}")}) {
    SCOPED_TRACE(formula);
    QuietStdout quiet;
    forget_run();
    PartArena parts;
    int32_t top = evaluate_parts(parts, formula);
    LoweringEstimate estimate = estimate_lowering(parts, top);
    DataFlowGraph g = lower_to_graph(parts, top);
    forget_run();
    EXPECT_EQ(estimate.vertices, g.vertex_count());
    EXPECT_EQ(estimate.edges, g.edge_count());
    uint64_t graph_bytes = 4 * (g.kind.size() + g.size.size() + g.twiddle_index.size() + g.stage.size() +
                                g.level.size() + g.child_begin.size() + g.parent_begin.size() + g.child.size() +
                                g.parent.size());
    EXPECT_GE(estimate.bytes, graph_bytes + 12 * g.edge_count());
    EXPECT_LE(estimate.bytes, 3 * graph_bytes + 12 * g.edge_count() + 4096);
  }
}

}  // namespace
