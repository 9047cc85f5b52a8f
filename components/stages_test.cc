// Stages and levels of component trees.
#include <gtest/gtest.h>

#include "components/ccomp.h"
#include "tests/test_support.h"
#include "util/trace.h"

namespace {

// A leaf component of n one-pin devices, port i on device i.
CComp* leaves(int n, bool vert = true) {
  // Equal counts of devices, inputs and outputs allow the one-to-one port layout that the standard
  // port setup gives.
  CComp* c = new CComp(n, n, n);
  for (Device& d : c->devices) d = Device(DEV_DFT, 1);
  c->set_allports_std();
  c->set_vert(vert);
  return c;
}

TEST(AssignStages, ProductFollowsDirectSumStacks) {
  CComp* p = leaves(2);
  CComp* q = new CComp(2, 2, 1);
  q->devices[0] = Device(DEV_DFT, 2);
  q->set_ports_ordered_U();
  q->set_vert(true);
  CComp* prod = p->mult(q);
  // The parts of a product run in sequence: p takes stage 1, q takes stage 2, and the returned 3
  // is the first free stage.
  EXPECT_EQ(prod->assign_stages(1), 3);
  EXPECT_EQ(assign_all_stages(prod), 4);  // the output terminals follow the last stage
  EXPECT_EQ(prod->stage, 1);
  EXPECT_EQ(p->stage, 1);
  EXPECT_EQ(q->stage, 2);
  // Both factors are entered at level 0. p stacks two devices and ends at 2, q has one and ends at
  // 1, and the product returns the larger.
  EXPECT_EQ(prod->assign_levels(0), 2);
  EXPECT_EQ(prod->level, 0);
  EXPECT_EQ(p->level, 2);
  EXPECT_EQ(q->level, 1);

  CComp* b = leaves(1);
  CComp* a = leaves(1);
  // The argument ends up above the receiver: b goes from level 0 to 1, and a starts there and ends
  // at 2.
  CComp* sum = a->direct_sum(b);
  EXPECT_EQ(sum->assign_levels(0), 2);
  EXPECT_EQ(b->level, 1);
  EXPECT_EQ(a->level, 2);
  EXPECT_EQ(sum->assign_stages(1), 2);
  EXPECT_EQ(a->stage, 1);
  EXPECT_EQ(b->stage, 1);
}

TEST(AssignStages, VerticalEndsWithItsLongestPart) {
  // A chain of three leaf stages beside a single leaf stage, entered at 5.
  CComp* chain = leaves(1)->mult(leaves(1))->mult(leaves(1));
  CComp* single = leaves(1);
  CComp* sum = single->direct_sum(chain);
  // The chain fills stages 5, 6 and 7 and ends at 8, while the single leaf ends at 6; the sum
  // takes the later end.
  EXPECT_EQ(sum->assign_stages(5), 8);
  EXPECT_EQ(single->stage, 5);
  EXPECT_EQ(chain->devices[1].desc->stage, 7);
}

TEST(AssignStages, LeafAndEmptyComponents) {
  CComp* one = leaves(3);
  // Three devices in one component share a single stage, so the walk ends at 2 and the output
  // terminals bring the total to 3.
  EXPECT_EQ(assign_all_stages(one), 3);
  EXPECT_EQ(one->stage, 1);

  CComp empty;
  // With no devices nothing advances the stage, so only the terminals add one.
  EXPECT_EQ(assign_all_stages(&empty), 2);
  EXPECT_EQ(empty.stage, 1);
  EXPECT_EQ(empty.assign_levels(4), 4);
}

TEST(AssignLevels, LeafComponentsByOrientation) {
  // Vertical: stored level moves past its devices; horizontal: stays where entered.
  CComp* v = leaves(3, true);
  EXPECT_EQ(v->assign_levels(4), 7);
  EXPECT_EQ(v->level, 7);
  CComp* h = leaves(3, false);
  EXPECT_EQ(h->assign_levels(4), 4);
  EXPECT_EQ(h->level, 4);
}

TEST(AssignLevels, WideValuesDoNotWrap) {
  CComp* v = leaves(3);
  // 65534 + 3 = 65537 lies beyond the 16-bit maximum of 65535, so a 16-bit level would come back
  // as 1.
  EXPECT_EQ(v->assign_levels(65534), 65537);
  EXPECT_EQ(v->assign_stages(70000), 70001);
}

TEST(AssignLevels, TracesOnlyWhenTracing) {
  auto quiet = vexa_test::run_captured([] {
    CComp* c = leaves(1)->mult(leaves(1));
    c->assign_stages(1);
    c->assign_levels(0);
  });
  EXPECT_EQ(quiet.out, "");
  auto traced = vexa_test::run_captured([] {
    CComp* c = leaves(1);
    // Tracing starts after the component is built, so construction cannot put text ahead of the
    // "Considering" line that must open the output.
    debug = 1;
    c->assign_levels(2);
  });
  EXPECT_EQ(traced.out.rfind("Considering, in level 2\nASSIGN STAGE: Component: [", 0), 0u);
  EXPECT_NE(traced.out.find("\nThis is a vertical component calling again with level 3\nreturning max=3\n"),
            std::string::npos);
}

}  // namespace
