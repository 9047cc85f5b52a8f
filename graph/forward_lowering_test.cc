#include "graph/forward_lowering.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/evaluate.h"
#include "components/part_arena.h"
#include "formulation/build_formulation.h"
#include "tests/formula_generator.h"
#include "tests/reference_model.h"
#include "tests/test_support.h"

namespace {

using vexa_test::output_of;

struct Lowered {
  DataFlowGraph graph;
  int64_t output_stage = 0;
  LoweringEstimate estimate;
};

Lowered lowered(const std::string& formula, Lowering mode = Lowering::kCleaned) {
  Lowered out;
  output_of([&] {
    PartArena parts;
    int32_t top = *evaluate_formula(parts, formula);
    out.graph = std::move(*lower_to_graph(parts, top, mode));
    out.output_stage = output_stage_of(parts, top);
    out.estimate = estimate_lowering(parts, top);
  });
  return out;
}

void expect_same_graph(const DataFlowGraph& g, const DataFlowGraph& w) {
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
  EXPECT_TRUE(g.trace_id.empty());
}

// Both graphs of the lowering against the reference: the cleaned one, and the one of every device.
void expect_reference_graphs(const std::string& formula) {
  SCOPED_TRACE(formula);
  int output_stage = 0;
  reference::Graph every = reference::every_device_graph(formula, &output_stage);
  Lowered raw = lowered(formula, Lowering::kEveryDevice);
  EXPECT_EQ(raw.output_stage, output_stage);
  expect_same_graph(raw.graph, reference::as_data_flow_graph(every));
  expect_same_graph(lowered(formula).graph, reference::cleaned_graph(formula));
}

std::string builder_formula(const char* type, int size) {
  std::string formula;
  output_of([&] { formula = build_formulation(type, size); });
  return formula;
}

TEST(LowerToGraph, BuilderTypesMatchTheReference) {
  for (const char* type : {"CT", "GS", "S", "TS", "P"}) {
    for (int size : {2, 8, 64, 512}) expect_reference_graphs(builder_formula(type, size));
  }
}

// Routing-only chains from an input to an output and between blocks, direct sums of parts of
// different depths, products nested to different depths, and tensor products of all of them.
TEST(LowerToGraph, HandPickedFormulasMatchTheReference) {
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
      // Direct sums nested on either side, inside products and tensor products.
      "DFT_{2} \\osum (I_{1} \\osum (DFT_{3} \\osum ([(1,2),2] \\osum T_{2,2})))",
      "((DFT_{2} \\times I_{2}) \\osum I_{1} \\osum (U_{2} \\times UT_{2})) \\otimes (I_{2} \\osum DFT_{2})",
      "M{(1 0 0 2 0)(0 0 3 0 1)}",
  };
  for (const char* f : formulas) expect_reference_graphs(f);
}

TEST(LowerToGraph, RandomFormulasMatchTheReference) {
  vexa_test::FormulaGenerator gen(1234);
  for (int n = 0; n < 300; ++n) expect_reference_graphs(gen.formula(1 + n % 9, 1 + (n / 9) % 9, 1 + n % 5));
}

// A graph of many vertices in one list: the child list of the root and the parent lists of the
// outputs, built by counting, keep the terminals' order.
TEST(LowerToGraph, TerminalListsOfALargeIdentityKeepTheirOrder) {
  const DataFlowGraph g = lowered("I_{5000}").graph;
  ASSERT_EQ(g.vertex_count(), 10001u);
  ASSERT_EQ(g.children(g.root()).size(), 5000u);
  for (uint32_t i = 0; i < 5000; ++i) {
    ASSERT_EQ(g.children(g.root())[i], i);
    ASSERT_EQ(g.kind[i], DEV_INPUT);
    ASSERT_EQ(std::vector<uint32_t>(g.children(i).begin(), g.children(i).end()), std::vector<uint32_t>{5000 + i});
    ASSERT_EQ(g.stage[5000 + i], 1);  // the outputs' stage follows the inputs' when nothing lies between
  }
}

// The estimate counts exactly the vertices and edges that lowering makes, and its bytes cover the
// graph and the edge records that lowering holds while it builds the lists.
TEST(EstimateLowering, CountsWhatLoweringMakes) {
  for (const std::string& formula : {builder_formula("P", 1024), std::string("DFT_{2} \\otimes I_{4096}"),
                                     std::string("(U_{3} \\otimes DFT_{2}) \\times (UT_{3} \\otimes I_{2})"),
                                     std::string("I_{7}")}) {
    SCOPED_TRACE(formula);
    Lowered l = lowered(formula);
    const DataFlowGraph& g = l.graph;
    EXPECT_EQ(l.estimate.vertices, g.vertex_count());
    EXPECT_EQ(l.estimate.edges, g.edge_count());
    uint64_t graph_bytes = 4 * (g.kind.size() + g.size.size() + g.twiddle_index.size() + g.stage.size() +
                                g.level.size() + g.child_begin.size() + g.parent_begin.size() + g.child.size() +
                                g.parent.size());
    EXPECT_GE(l.estimate.bytes, graph_bytes + 12 * g.edge_count());
    EXPECT_LE(l.estimate.bytes, 3 * graph_bytes + 12 * g.edge_count() + 4096);
  }
}

// A long column of direct sums, nested on either side, holds each part's ports once: its memory
// grows with its length, not with its square.
TEST(EstimateLowering, ColumnsOfManyPartsGrowInProportion) {
  auto column = [](int n, bool nested_left) {
    std::string f = "DFT_{1}";
    for (int k = 1; k < n; ++k) f = nested_left ? "(" + f + ") \\osum DFT_{1}" : "DFT_{1} \\osum (" + f + ")";
    return f;
  };
  for (bool nested_left : {true, false}) {
    SCOPED_TRACE(nested_left);
    Lowered small = lowered(column(250, nested_left)), large = lowered(column(1000, nested_left));
    EXPECT_LT(large.estimate.bytes, 6 * small.estimate.bytes);
    EXPECT_EQ(large.graph.vertex_count(), 1000u * 3 + 1);
  }
}

}  // namespace
