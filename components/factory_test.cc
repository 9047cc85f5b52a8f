/*
 * Checks that create_comp_from_eqnode turns a term node into the component that the kind's own
 * CComp constructor builds, and that bad nodes end the run with a message. The work happens inside
 * vexa_test::run_captured, which hands back the exit status and both output streams, so a case
 * that ends the run can still be examined. Facts needed from inside a run are printed after an
 * '@', which separates them from the component code's own lines. How much those lines hold depends
 * on the global debug level, so the captured runs set it themselves.
 */
#include "components/factory.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "components/ccomp.h"
#include "components/leaves.h"
#include "components/term_test_util.h"
#include "expression/eq_node.h"
#include "tests/test_support.h"
#include "util/trace.h"

namespace {

// One row of the dispatch table. Node and component are held as functions so that both are built
// inside the captured run, next to the counter readings and the debug setting they depend on.
struct Dispatch {
  const char* name;
  std::function<Eq_Node*()> node;
  std::function<CComp*()> direct;
  const char* trace;
  int counted;  // components the term adds to component_store().created; -1: not checked
};

// Each term kind gives the component its own constructor gives, with the kind's trace.
TEST(Factory, DispatchesEveryTermKind) {
  const std::vector<Dispatch> cases = {
      {"I_{8}", [] { return new Eq_Node(8); }, [] { return new CComp(NT_I, 8); }, "CComp: creating I comp\n", 1},
      {"DHT_{16}", [] { return new Eq_Node(DST_DHT, 16); }, [] { return new CComp(DST_DHT, 16); },
       "CComp: creating Transf comp\n", 1},
      {"[(2,3),4]", [] { return new Eq_Node(NT_PERM, std::string("(2,3),4")); },
       [] { return new CComp(NT_PERM, std::string("(2,3),4")); }, "CComp: creating Perm comp\n", 1},
      {"T_{8,2}", [] { return new Eq_Node(NT_TWIDDLE, std::string("8,2")); },
       [] { return new CComp(NT_TWIDDLE, std::string("8,2")); }, "CComp: creating Twidd comp\n", 1},
      {"U_{4}", [] { return new Eq_Node(NT_U, 4); }, [] { return new CComp(NT_U, 4); },
       "CComp: creating U comp\n", 1},
      {"UT_{4}", [] { return new Eq_Node(NT_UT, 4); }, [] { return new CComp(NT_UT, 4); },
       "CComp: creating U comp\n", 1},
      {"M{(1 2)(3 4)}", [] { return new Eq_Node(NT_MATRIX, std::string("(1 2)(3 4)")); },
       [] { return new CComp(NT_MATRIX, std::string("(1 2)(3 4)")); }, "CComp: creating Matrix comp\n", -1},
      {"G{2 1}", [] { return new Eq_Node(NT_DIAGONAL, std::string("2 1")); },
       [] {
         // The constructor takes the list by pointer, so this local list must live through the
         // call. The node's text "2 1" has to read as the same two values.
         std::vector<float> v = {2.0f, 1.0f};
         return new CComp(NT_DIAGONAL, &v);
       },
       "CComp: creating Diagonal comp\n", 0},
      {"B_{4}", [] { return new Eq_Node(NT_BUTT_MATRIX, 4); }, [] { return new CComp(NT_BUTT_MATRIX, 4); },
       "CComp: creating ButterflyMatrix comp\n", -1},
      {"H_{4}", [] { return new Eq_Node(NT_HALF_TWIDDLE, 4); }, [] { return new CComp(NT_HALF_TWIDDLE, 4); },
       "CComp: creating HalfTwiddle comp\n", 1},
  };
  for (const Dispatch& c : cases) {
    vexa_test::Captured run = vexa_test::run_captured([&] {
      debug = 0;
      Eq_Node* node = c.node();
      int before = component_store().created;
      CComp* made = create_comp_from_eqnode(node);
      // The difference is taken before the direct constructor runs, because that one raises the
      // same counter.
      int count = component_store().created - before;
      CComp* expected = c.direct();
      bool same = term_test::layout(*made) == term_test::layout(*expected) &&
                  term_test::flow(*made) == term_test::flow(*expected);
      std::printf("@%d %d", same ? 1 : 0, count);
    });
    ASSERT_EQ(run.status, 0) << c.name;
    // Permutation and twiddle terms print lines even at debug 0, so the check starts at the
    // marker. A run that ended early has no marker, which is why the status is asserted first.
    std::string tail = run.out.substr(run.out.find('@'));
    EXPECT_EQ(tail.substr(0, 3), "@1 ") << c.name;
    if (c.counted >= 0) {
      EXPECT_EQ(tail, "@1 " + std::to_string(c.counted)) << c.name;
    }

    run = vexa_test::run_captured([&] {
      Eq_Node* node = c.node();
      // Raised only after the node exists, so the captured text starts with the factory's own
      // trace line.
      debug = 1;
      create_comp_from_eqnode(node);
    });
    EXPECT_EQ(run.status, 0) << c.name;
    EXPECT_EQ(run.out.rfind(c.trace, 0), 0u) << c.name;
    const std::string last = "returning create_comp_from_eqnode\n";
    // The subtraction below is unsigned and would wrap on shorter output.
    ASSERT_GE(run.out.size(), last.size()) << c.name;
    EXPECT_EQ(run.out.substr(run.out.size() - last.size()), last) << c.name;
  }
}

TEST(Factory, FanOutTraceShowsTheComponent) {
  vexa_test::Captured run = vexa_test::run_captured([] {
    Eq_Node node(NT_UT, 2);
    debug = 1;
    CComp* c = create_comp_from_eqnode(&node);
    std::printf("@%s", c->get_info().c_str());
  });
  std::string info = run.out.substr(run.out.find('@') + 1);
  // The trace must hold exactly the text get_info gives for the returned component, directly
  // followed by the closing line. A UT term is announced as a U_node too.
  EXPECT_NE(run.out.find("This is supposed to be a U_node\n" + info + "returning create_comp_from_eqnode\n"),
            std::string::npos);
}

TEST(Factory, SilentForAnIdentityAtDebugZero) {
  vexa_test::Captured run = vexa_test::run_captured([] {
    debug = 0;
    Eq_Node node(8);
    create_comp_from_eqnode(&node);
  });
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
}

TEST(Factory, BadTermsEndTheRunWithTheirPosition) {
  struct Case {
    std::function<Eq_Node*()> node;
    std::string what;
  };
  // The factory asks for at least 1 where the U and UT constructors take 0. In "1 1e39" the second
  // number is beyond the float range and becomes inf; in ",4" the count is the empty text before
  // the comma, which reads as 0.
  const std::vector<Case> cases = {
      {[] { return new Eq_Node(NT_U, 0); }, "U term with size 0: sizes must be from 1 to 4194304"},
      {[] { return new Eq_Node(NT_UT, 0); }, "UT term with size 0: sizes must be from 1 to 4194304"},
      {[] { return new Eq_Node(NT_U, -1); }, "U term with size -1: sizes must be from 1 to 4194304"},
      {[] { return new Eq_Node(0); }, "I term with size 0: sizes must be from 1 to 4194304"},
      {[] { return new Eq_Node(DST_DFT, 5000000); }, "DFT term with size 5000000: sizes must be from 1 to 4194304"},
      {[] { return new Eq_Node(NT_BUTT_MATRIX, 5); },
       "B term with size 5: butterfly sizes must be even, from 2 to 1048576"},
      {[] { return new Eq_Node(NT_DIAGONAL, std::string("   ")); },
       "G term with no values: a diagonal needs at least one value"},
      {[] { return new Eq_Node(NT_DIAGONAL, std::string("1 1e39")); },
       "G term with value inf at position 2: values must be finite and fit an int"},
      {[] { return new Eq_Node(NT_MATRIX, std::string("(1 2)(3 4")); },
       "M term with a row opened at character 6 and never closed: rows are written as (a b ...) one after "
       "another"},
      {[] { return new Eq_Node(NT_TWIDDLE, std::string(",4")); },
       "T term with count 0: counts must be from 1 to 4194304"},
  };
  for (const Case& c : cases) {
    vexa_test::Captured run = vexa_test::run_captured([&] {
      debug = 0;
      Eq_Node* node = c.node();
      node->position = 11;
      create_comp_from_eqnode(node);
    });
    EXPECT_EQ(run.status, 1) << c.what;
    // Equality of the whole output also shows that nothing was printed before the check failed,
    // such as the twiddle lines.
    EXPECT_EQ(run.out, "ERROR: " + c.what + ". Good bye.\n") << c.what;
    EXPECT_EQ(run.err, formula_error_detail(c.what, 11) + "\n") << c.what;
  }
}

TEST(Factory, OperatorAndParenthesisNodesHaveNoComponent) {
  for (Node_Type kind : {NT_OPERATION, NT_RIGHT_PAR}) {
    vexa_test::Captured run = vexa_test::run_captured([&] {
      debug = 0;
      Eq_Node* node = kind == NT_OPERATION ? new Eq_Node(OP_KRON) : new Eq_Node(NT_RIGHT_PAR);
      create_comp_from_eqnode(node);
    });
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out.rfind("ERROR:", 0), 0u);
    // The only newline is the last character, so the error is a single line.
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1);
  }
}

}  // namespace
