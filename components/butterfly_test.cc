/*
 * Checks the butterfly at three depths: the permutation's wiring against tables written out by
 * hand, the whole chain by following symbolic inputs to its outputs, and the wrapper component
 * that holds the chain. Cases that print or end the run go through run_captured, which hands back
 * the status and output to compare.
 */
#include "components/butterfly.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/ccomp.h"
#include "components/leaves.h"
#include "components/term_test_util.h"
#include "expression/eq_node.h"
#include "tests/test_support.h"
#include "util/trace.h"

namespace {

std::vector<int> out_devices(const CComp& c) {
  std::vector<int> d;
  for (const Port& p : c.out_ports) d.push_back(p.device);
  return d;
}

TEST(ButterflyPermutation, PairsCopiesOfYAndYPlusHalf) {
  struct Case {
    int n;
    std::vector<int> devices;
  };
  const std::vector<Case> cases = {
      {2, {0, 2, 1, 3}},
      {4, {0, 4, 2, 6, 1, 5, 3, 7}},
      {8, {0, 8, 2, 10, 4, 12, 6, 14, 1, 9, 3, 11, 5, 13, 7, 15}},
  };
  for (const Case& c : cases) {
    // The store's counter is read before and after, so the test also shows that the permutation is
    // one component without helpers.
    int before = component_store().created;
    CComp* p = create_buttmatrix_perm_comp(c.n);
    EXPECT_EQ(component_store().created, before + 1);
    EXPECT_EQ(out_devices(*p), c.devices) << c.n;
    // Stops the test here on a wrong count, since the loop below indexes ports and devices up to
    // 2n - 1.
    ASSERT_EQ(p->number_of_input_ports(), 2 * c.n);
    for (int i = 0; i < 2 * c.n; ++i) {
      EXPECT_EQ(p->in_ports[i].device, i);
      EXPECT_EQ(p->in_ports[i].pin, 0);
      EXPECT_EQ(p->out_ports[i].pin, 0);
      EXPECT_TRUE(p->devices[i].is_leaf());
      EXPECT_EQ(p->devices[i].type, DEV_PERM);
    }
    EXPECT_TRUE(p->vert);
  }
}

// Following the chain fan-outs, permutation, fan-ins: output y adds copy 0 of inputs y and
// y + n/2, output y + n/2 adds copy 1 of the same two.
TEST(ButterflyMatrix, OutputsCombineInputsYAndYPlusHalf) {
  for (int n : {2, 4, 8}) {
    CComp* chain = create_butterflymatrix_components(n);
    ASSERT_EQ(chain->number_of_input_ports(), n);
    ASSERT_EQ(chain->number_of_output_ports(), n);
    std::vector<std::string> expected(static_cast<size_t>(n));
    for (int y = 0; y < n / 2; ++y) {
      std::string a = "x" + std::to_string(y), b = "x" + std::to_string(y + n / 2);
      // For n = 4 and y = 1 this expects (x1#0+x3#0) at output 1 and, from the next line,
      // (x1#1+x3#1) at output 3.
      expected[y] = "(" + a + "#0+" + b + "#0)";
      expected[y + n / 2] = "(" + a + "#1+" + b + "#1)";
    }
    EXPECT_EQ(term_test::flow(*chain), expected) << n;
  }
}

TEST(ButterflyMatrix, WrapperHasOneSubComponentAndOrderedPorts) {
  debug = 0;
  int before = component_store().created;
  create_butterflymatrix_components(4);
  // A chain built on its own gives the count to expect, so the wrapper must add exactly one
  // component, itself, whatever the chain is made of.
  int chain_count = component_store().created - before;
  before = component_store().created;
  CComp wrapper(NT_BUTT_MATRIX, 4);
  EXPECT_EQ(component_store().created - before, chain_count + 1);
  EXPECT_EQ(term_test::layout(wrapper), "V in=0.0 0.1 0.2 0.3 dev=sub out=0.0 0.1 0.2 0.3");
  EXPECT_EQ(term_test::flow(wrapper), term_test::flow(*create_butterflymatrix_components(4)));
}

TEST(ButterflyMatrix, SilentAtDebugZero) {
  vexa_test::Captured run = vexa_test::run_captured([] {
    debug = 0;
    new CComp(NT_BUTT_MATRIX, 8);
  });
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
}

TEST(ButterflyMatrix, BadSizesEndTheRun) {
  // Covers odd, zero, negative and too small sizes. 1 << 21 is even but twice the limit, and
  // 2000000001 is odd and so large that 2n would not fit an int.
  for (int n : {3, 0, -2, 1, 1 << 21, 2000000001}) {
    vexa_test::Captured run = vexa_test::run_captured([&] {
      debug = 0;
      new CComp(NT_BUTT_MATRIX, n, 0);
    });
    std::string what = "B term with size " + std::to_string(n) + ": butterfly sizes must be even, from 2 to 1048576";
    EXPECT_EQ(run.status, 1) << n;
    EXPECT_EQ(run.out, "ERROR: " + what + ". Good bye.\n") << n;
    EXPECT_EQ(run.err, formula_error_detail(what, 0) + "\n") << n;
  }
}

}  // namespace
