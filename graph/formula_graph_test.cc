/*
 * Runs whole formulas through formula_to_graph at trace levels 0 and 1, checking that failures
 * return as values with their message and that tracing changes nothing in the graph but the vertex
 * identities.
 */
#include "graph/formula_graph.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/test_support.h"

namespace {

using vexa_test::output_of;

Result<DataFlowGraph> graph_of(const std::string& formula, int level) {
  // Starts as a failure, so a call that never assigned g could not pass for a success.
  Result<DataFlowGraph> g = Failure{};
  // The captured text is dropped; only the result matters here.
  output_of([&] { g = formula_to_graph(formula); }, level);
  return g;
}

// Every failure on the way comes back as a value, at any trace level: the front end's, the
// evaluation's and the algebra's.
TEST(FormulaToGraph, FailuresComeBackWithTheirLines) {
  struct Case {
    const char* formula;
    const char* out;
  } cases[] = {
      {"I_{2} \\otimes x", "Unrecognized operator or operations in expression. Good bye.\n"},
      {"( I_{2}", "ERROR: Stack is empty before solving expression. Program will exit\n"},
      {"I_{2} )", "ERROR: Mismatched parenthesis in expression!!!\n"},
      {"I_{2} I_{2}", "ERROR: The formula has operands with no operator between them. Good bye.\n"},
      {"DFT_{4} \\times DFT_{2}",
       "Error in CComp Mult: Number of ports don't match for multiplication of components (2<>4)\n"},
      {"[(1,2),4,]", "Invalid permutation literal: [(1,2),4,]. Good bye.\n"},
      {"B_{5}", "ERROR: B term with size 5: butterfly sizes must be even, from 2 to 1048576. Good bye.\n"},
  };
  // Level 1 shows that tracing alters neither the message nor the status.
  for (int level : {0, 1}) {
    for (const Case& c : cases) {
      Result<DataFlowGraph> g = graph_of(c.formula, level);
      ASSERT_FALSE(g.ok()) << c.formula;
      EXPECT_EQ(g.failure().out, c.out) << c.formula;
      EXPECT_EQ(g.failure().status, 1);
      EXPECT_FALSE(g.failure().detail.empty()) << c.formula;
    }
  }
}

// A traced run makes the same graph, and names each vertex for the trace lines that follow.
TEST(FormulaToGraph, TracedRunsMakeTheSameGraphWithNamedVertices) {
  const std::string formula = "(I_{2} \\otimes DFT_{2}) \\times [(2,3),4] \\times (DFT_{2} \\otimes I_{2})";
  DataFlowGraph plain = std::move(*graph_of(formula, 0)), traced = std::move(*graph_of(formula, 1));
  EXPECT_TRUE(plain.trace_id.empty());
  // The identities come from a lowering with more vertices, so their number must be cut to those
  // kept: four DFTs, four inputs, four outputs and the root, 13 in all.
  ASSERT_EQ(traced.trace_id.size(), traced.vertex_count());
  EXPECT_EQ(traced.kind, plain.kind);
  EXPECT_EQ(traced.stage, plain.stage);
  EXPECT_EQ(traced.level, plain.level);
  EXPECT_EQ(traced.child, plain.child);
  EXPECT_EQ(traced.parent, plain.parent);
  // Strictly rising identities are also distinct, so no two vertices share a name in the trace.
  for (uint32_t v = 1; v < traced.vertex_count(); ++v) EXPECT_LT(traced.trace_id[v - 1], traced.trace_id[v]);
}

}  // namespace
