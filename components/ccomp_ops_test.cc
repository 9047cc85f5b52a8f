// Composition, direct sum and the tensor products, followed port by port.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "components/ccomp.h"
#include "expression/eq_node.h"
#include "tests/test_support.h"
#include "util/trace.h"

namespace {

using Layout = std::vector<std::pair<int, int>>;
using Pin = std::pair<int, int>;

// Turns a port list into (device, pin) pairs, so that a whole layout can be compared with one
// expected list.
Layout layout(const std::vector<Port>& ports) {
  Layout l;
  for (const Port& p : ports) l.emplace_back(p.device, p.pin);
  return l;
}

Pin at(const Port& p) { return {p.device, p.pin}; }

// A vertical leaf component with one device of kind `t` holding every port, pins in order.
CComp* block(int in, int out, Device_Type t = DEV_DFT) {
  // The sized constructor leaves the ports at (0, 0), so set_ports_ordered_U then puts port i on
  // pin i of device 0. The device's size is `in` even where `out` differs. The kind `t` also
  // decides the path in kron: as second operand, DEV_U and DEV_UT lead to kron_by_U, other kinds
  // to the general product.
  CComp* c = new CComp(in, out, 1);
  c->devices[0] = Device(t, in);
  c->set_ports_ordered_U();
  c->set_vert(true);
  return c;
}

// A vertical leaf component of n one-pin devices, port i on device i.
CComp* parallel(int n, Device_Type t = DEV_I) {
  // With as many devices as ports the blocked layout has blocks of one, so each port gets pin 0 of
  // its own device.
  CComp* c = new CComp(n, n, n);
  for (Device& d : c->devices) d = Device(t, 1);
  c->set_allports_std();
  c->set_vert(true);
  return c;
}

// Compares addresses, not contents: a clone of `c` below `root` does not count, which lets the
// tests tell copying from adopting. Leaf devices are skipped because only the others have a
// component to descend into.
bool in_tree(const CComp* root, const CComp* c) {
  if (root == c) return true;
  for (const Device& d : root->devices) {
    if (!d.is_leaf() && in_tree(d.desc, c)) return true;
  }
  return false;
}

// Shape of a component tree, for telling a copy of an operand from anything else.
std::string shape(const CComp* c) {
  // Holds orientation, port counts, devices and port positions, but no names or addresses, so a
  // clone gives the same string as its source. For block(2, 2) it is "V2/2(", the device's type
  // number, then ":2,0.0 0.1 0.0 0.1 )".
  std::string s = (c->vert ? "V" : "H") + std::to_string(c->number_of_input_ports()) + "/" +
                  std::to_string(c->number_of_output_ports()) + "(";
  for (const Device& d : c->devices) {
    s += d.is_leaf() ? std::to_string(d.type) + ":" + std::to_string(d.size) : shape(d.desc);
    s += ",";
  }
  for (const Port& p : c->in_ports) s += std::to_string(p.device) + "." + std::to_string(p.pin) + " ";
  for (const Port& p : c->out_ports) s += std::to_string(p.device) + "." + std::to_string(p.pin) + " ";
  return s + ")";
}

// Checks that every device of `layer` is a "SUMBA" copy of `source`, not `source` itself.
void expect_copies_of(const CComp* layer, const CComp* source) {
  // A layer without devices passes, so the number of copies has to be checked separately. A failed
  // ASSERT leaves only this helper, not the calling test.
  for (const Device& d : layer->devices) {
    ASSERT_FALSE(d.is_leaf());
    EXPECT_EQ(d.name, "SUMBA");
    EXPECT_NE(d.desc, source);
    EXPECT_EQ(shape(d.desc), shape(source));
  }
}

// The shared start of the message; each test appends its own two counts, outputs of the first
// factor before inputs of the second.
const std::string kMismatch =
    "Error in CComp Mult: Number of ports don't match for multiplication of components (";

TEST(Mult, ChainsTwoComponentsWithoutOutput) {
  CComp* a = block(2, 4);
  CComp* b = block(4, 1);
  CComp* r = nullptr;
  auto quiet = vexa_test::run_captured([&] { a->mult(b); });
  EXPECT_EQ(quiet.out, "");
  // Read after the captured call, so that the difference covers just the next mult. It is one
  // because mult makes only the result and attaches both operands without cloning them.
  int before = component_store().created;
  r = a->mult(b);
  EXPECT_EQ(component_store().created, before + 1);
  EXPECT_FALSE(r->vert);
  EXPECT_EQ(layout(r->in_ports), (Layout{{0, 0}, {0, 1}}));
  // The output is listed on device 0 although the second factor produces it, because mult numbers
  // both sides with set_ports_ordered_U.
  EXPECT_EQ(layout(r->out_ports), (Layout{{0, 0}}));
  ASSERT_EQ(r->get_num_devices(), 2);
  EXPECT_EQ(r->devices[0].desc, a);
  EXPECT_EQ(r->devices[1].desc, b);
  EXPECT_EQ(r->devices[0].name, "app_by_mult");
  EXPECT_EQ(r->devices[1].name, "app_by_mult");

  // A longer chain nests: the first product becomes device 0.
  CComp* d = block(1, 3);
  // The counts fit because r has the single output of b and d has one input. The chain is not
  // flattened: r2 again has two devices, the first being the horizontal r.
  CComp* r2 = r->mult(d);
  EXPECT_EQ(r2->devices[0].desc, r);
  EXPECT_FALSE(r2->devices[0].desc->vert);
}

TEST(Mult, PortCountMismatchEndsTheRun) {
  CComp* a = block(2, 4);
  CComp* b = block(2, 2);
  auto r = vexa_test::run_captured([&] { a->mult(b); });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kMismatch + "4<>2)\n");
}

// Every operator rejection also tells the user on standard error what went wrong, in one line.
TEST(Operators, RejectionsWriteOneDetailLine) {
  struct Case {
    const char* name;
    std::function<void()> run;
    std::string detail;
  };
  // Operands are built inside each lambda, so nothing is made until the case runs. The expected
  // figures belong to the regular port limit of 1 << 22, not to the smaller fuzz limit.
  const std::vector<Case> cases = {
      {"mult", [] { block(2, 4)->mult(block(2, 2)); },
       "product of a factor with 4 outputs acting before a factor with 2 inputs"},
      {"fan-in kron", [] { block(2, 3)->kron(block(2, 1, DEV_UT)); },
       "product of a factor with 3 outputs acting before a factor with 2 inputs"},
      {"direct sum",
       [] { (new CComp(static_cast<int>(kMaxComponentPorts), 0, 0))->direct_sum(new CComp(1, 0, 0)); },
       "Direct sum with 4194305 ports, more than 4194304"},
      {"kron ports", [] { block(2048, 2048)->kron(block(4096, 1)); },
       "Tensor product with 8388608 ports, more than 4194304"},
      {"kron copies",
       [] {
         // One port each way keeps the port products at 4096 or less, so the copy limit is what
         // stops this. The tree of a has 1 + 1 + 1 + 8192 = 8195 elements and is copied 4096
         // times, giving 33566720; one copy of the other operand adds 1 + 4096 + 1 + 1 = 4099, for
         // 33570819.
         CComp* a = new CComp(1, 1, 8192);
         a->kron(block(4096, 1));
       },
       "Tensor product copying 33570819 elements, more than 16777216"},
      {"fan-out kron ports", [] { block(4096, 4096)->kron(block(1, 2048, DEV_U)); },
       "Tensor product with 8388608 ports, more than 4194304"},
  };
  for (const Case& c : cases) {
    auto r = vexa_test::run_captured([&] {
      // With tracing on, the operators would print their own lines before the error and break the
      // check on standard output below.
      debug = 0;
      c.run();
    });
    EXPECT_EQ(r.status, 1) << c.name;
    // Nothing may follow the first newline.
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << c.name;
    EXPECT_EQ(r.err, formula_error_detail(c.detail, -1) + "\n") << c.name;
  }
}

TEST(AddCompAsDevice, AppendsLabelledSubComponent) {
  // A local component does not pass through operator new, so no store holds it; the sub-component
  // is on the heap and belongs to the current store.
  CComp c;
  CComp* sub = block(1, 1);
  c.add_comp_as_device(sub);
  ASSERT_EQ(c.get_num_devices(), 1);
  EXPECT_EQ(c.devices[0].desc, sub);
  EXPECT_EQ(c.devices[0].name, "app_by_mult");
  EXPECT_EQ(c.devices[0].gnode, nullptr);
}

TEST(DirectSum, ArgumentTakesTheFirstPortsAndTheTableIsAlwaysWritten) {
  CComp* a = block(2, 2);
  CComp* b = block(3, 1);
  CComp* r = nullptr;
  auto out = vexa_test::run_captured([&] {
    r = a->direct_sum(b);
    // The bar separates what direct_sum printed from the table the test prints. Both must come
    // from the same component, because the table contains its address.
    std::printf("|");
    std::fputs(r->get_info().c_str(), stdout);
  });
  EXPECT_EQ(out.status, 0);
  size_t bar = out.out.find('|');
  ASSERT_NE(bar, std::string::npos);
  std::string table = out.out.substr(bar + 1);
  EXPECT_EQ(out.out.substr(0, bar), "DIRECT SUM: Created:" + table + "\n");
  EXPECT_NE(table.find(" VERTICAL\nIn_Ports:5  Out_Ports:3\n"), std::string::npos);

  r = a->direct_sum(b);
  EXPECT_TRUE(r->vert);
  // The argument b is device 0 and keeps inputs 0 to 2; the inputs of a are shifted by 3, so input
  // 4 is pin 1 of device 1. Outputs shift by the single output of b.
  EXPECT_EQ(layout(r->in_ports), (Layout{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}}));
  EXPECT_EQ(layout(r->out_ports), (Layout{{0, 0}, {1, 0}, {1, 1}}));
  EXPECT_EQ(r->devices[0].desc, b);
  EXPECT_EQ(r->devices[1].desc, a);
  // direct_sum sets only the sub-component of each device, while mult and the tensor products also
  // give a label.
  EXPECT_TRUE(r->devices[0].name.empty());
}

TEST(DirectSum, TooManyPortsEndTheRun) {
  auto r = vexa_test::run_captured([] {
    // Exactly at the limit, so this component itself is accepted and one more input makes the sum
    // too large. The check comes before the result is made, so no table is printed.
    CComp* a = new CComp(static_cast<int>(kMaxComponentPorts), 0, 0);
    CComp* b = new CComp(1, 0, 0);
    a->direct_sum(b);
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "ERROR: Direct sum too large: 4194305 ports (at most 4194304). Good bye.\n");
}

// The layers X and Y of a general tensor product `r` of A (a_in, a_out) and B (b_in, b_out).
void expect_kron_wiring(const CComp* r, int a_in, int a_out, int b_in, int b_out) {
  ASSERT_FALSE(r->vert);
  ASSERT_EQ(r->get_num_devices(), 2);
  const CComp* x = r->devices[0].desc;
  const CComp* y = r->devices[1].desc;
  ASSERT_EQ(r->number_of_input_ports(), a_in * b_in);
  ASSERT_EQ(r->number_of_output_ports(), b_out * a_out);
  ASSERT_EQ(x->get_num_devices(), b_in);
  ASSERT_EQ(y->get_num_devices(), a_out);
  EXPECT_TRUE(x->vert && y->vert);
  for (int j = 0; j < b_in; ++j) {
    for (int t = 0; t < a_in; ++t) {
      int k = j * a_in + t;
      ASSERT_EQ(at(r->in_ports[k]), Pin(0, k));
      EXPECT_EQ(at(x->in_ports[k]), Pin(j, t)) << "input " << k;
    }
    // Port q * b_in + j joins the layers. The strided outputs of x read it as device j, pin q
    // (remainder, then quotient by b_in), and the blocked inputs of y as device q, pin j. This
    // swap is the stride permutation.
    for (int q = 0; q < a_out; ++q) {
      // Output q of A-copy j meets input j of B-copy q.
      EXPECT_EQ(at(x->out_ports[q * b_in + j]), Pin(j, q));
      EXPECT_EQ(at(y->in_ports[q * b_in + j]), Pin(q, j));
    }
  }
  // The final outputs are strided by a_out: with a_out = 2, output 5 is pin 2 of B-copy 1.
  for (int q = 0; q < a_out; ++q) {
    for (int rr = 0; rr < b_out; ++rr) EXPECT_EQ(at(y->out_ports[rr * a_out + q]), Pin(q, rr));
  }
  for (int k = 0; k < r->number_of_output_ports(); ++k) EXPECT_EQ(at(r->out_ports[k]), Pin(0, k));
}

TEST(Kron, WiresCopiesThroughTheStridePermutation) {
  CComp* a = block(2, 2);
  CComp* b = block(3, 3, DEV_DHT);
  std::string a_before = shape(a), b_before = shape(b);
  // The store may already hold components from earlier tests, so the list and the counter are
  // compared with their values before the call.
  size_t listed = component_store().kept.size();
  int counted = component_store().created;
  CComp* r = a->kron(b);
  expect_kron_wiring(r, 2, 2, 3, 3);
  const CComp* x = r->devices[0].desc;
  const CComp* y = r->devices[1].desc;
  expect_copies_of(x, a);
  expect_copies_of(y, b);

  // Result input 4 is pin 0 of A-copy 2; its output 1 reaches pin 2 of B-copy 1,
  // whose output 0 is result output 1.
  EXPECT_EQ(at(x->in_ports[4]), Pin(2, 0));
  EXPECT_EQ(at(x->out_ports[1 * 3 + 2]), Pin(2, 1));
  EXPECT_EQ(at(y->in_ports[1 * 3 + 2]), Pin(1, 2));
  EXPECT_EQ(at(y->out_ports[1]), Pin(1, 0));

  // The operands are neither changed nor adopted; the two layers are listed.
  EXPECT_EQ(shape(a), a_before);
  EXPECT_EQ(shape(b), b_before);
  EXPECT_FALSE(in_tree(r, a));
  EXPECT_FALSE(in_tree(r, b));
  ASSERT_EQ(component_store().kept.size(), listed + 2);
  EXPECT_EQ(component_store().kept[listed], x);
  EXPECT_EQ(component_store().kept[listed + 1], y);
  // Two layers, three clones of a, two clones of b and the product: eight in all.
  EXPECT_EQ(component_store().created, counted + 2 + 3 + 2 + 1);
}

TEST(Kron, ShapesOfBothOperands) {
  // The tuple 2, 3, 2, 1 has 4 inputs, 6 middle ports and 3 outputs, so a mixed-up count would
  // show. An operand without ports leaves one layer with no devices, and the product must still be
  // built.
  for (auto [a_in, a_out, b_in, b_out] :
       {std::tuple{1, 1, 4, 4}, std::tuple{2, 3, 2, 1}, std::tuple{3, 2, 1, 2}, std::tuple{4, 4, 1, 1},
        std::tuple{0, 0, 2, 2}, std::tuple{2, 2, 0, 0}}) {
    CComp* r = block(a_in, a_out)->kron(block(b_in, b_out, DEV_DCT));
    expect_kron_wiring(r, a_in, a_out, b_in, b_out);
  }
  // A single-point operand keeps the other's counts.
  CComp* r = block(1, 1)->kron(block(4, 4));
  EXPECT_EQ(r->number_of_input_ports(), 4);
  EXPECT_EQ(r->number_of_output_ports(), 4);
  EXPECT_EQ(r->devices[1].desc->get_num_devices(), 1);
}

TEST(Kron, CopiesNestedTreesDeeply) {
  CComp* a = block(2, 2)->mult(parallel(2));
  CComp* b = parallel(2);
  CComp* r = a->kron(b);
  expect_kron_wiring(r, 2, 2, 2, 2);
  expect_copies_of(r->devices[0].desc, a);
  // Looks one level further down: the clone's own first factor must also be a new component, not
  // shared with a.
  EXPECT_NE(r->devices[0].desc->devices[0].desc->devices[0].desc, a->devices[0].desc);
}

TEST(Kron, LegitimateLargeProductIsBuilt) {
  // Well inside both limits: 65536 ports, and 32768 * 6 + 2 * 98305 = 393218 copied elements
  // against 1 << 24.
  CComp* r = block(2, 2)->kron(parallel(1 << 15));
  EXPECT_EQ(r->number_of_input_ports(), 1 << 16);
  EXPECT_EQ(r->number_of_output_ports(), 1 << 16);
}

TEST(Kron, TooLargeProductsEndTheRunBeforeBuilding) {
  auto ports = vexa_test::run_captured([] {
    CComp* a = block(2048, 2048);
    CComp* b = block(4096, 1);
    a->kron(b);
  });
  EXPECT_EQ(ports.status, 1);
  EXPECT_EQ(ports.out, "ERROR: Tensor product too large: 8388608 ports (at most 4194304). Good bye.\n");

  // Few ports but a large tree copied many times.
  auto copies = vexa_test::run_captured([] {
    CComp* a = new CComp(1, 1, 8192);
    a->set_vert(true);
    CComp* b = block(4096, 1);
    a->kron(b);
  });
  EXPECT_EQ(copies.status, 1);
  EXPECT_EQ(copies.out,
            "ERROR: Tensor product too large: 33570819 copied elements (at most 16777216). Good bye.\n");
}

TEST(KronByU, FanOutCopiesTheUnitPerPort) {
  CComp* a = block(2, 2);
  CComp* u = block(1, 3, DEV_U);
  size_t listed = component_store().kept.size();
  CComp* r = a->kron(u);
  // Unlike the general product, kron_by_U does not enter its two layers in the kept list.
  EXPECT_EQ(component_store().kept.size(), listed);
  ASSERT_EQ(r->number_of_input_ports(), 2);
  ASSERT_EQ(r->number_of_output_ports(), 6);
  const CComp* x = r->devices[0].desc;
  const CComp* y = r->devices[1].desc;
  EXPECT_NE(x, a);
  // In the fan-out case the first layer is itself one clone of a, not a layer holding copies.
  EXPECT_EQ(shape(x), shape(a));
  ASSERT_EQ(y->get_num_devices(), 2);
  expect_copies_of(y, u);
  EXPECT_EQ(layout(y->in_ports), (Layout{{0, 0}, {1, 0}}));
  // Output pin r of U-copy q is output r*2 + q; output 5 is pin 2 of U-copy 1.
  EXPECT_EQ(layout(y->out_ports), (Layout{{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}}));
  EXPECT_FALSE(in_tree(r, a) || in_tree(r, u));
}

TEST(KronByU, FanInCopiesTheOperandPerUnitInput) {
  CComp* a = block(2, 2);
  CComp* ut = block(3, 1, DEV_UT);
  size_t listed = component_store().kept.size();
  CComp* r = a->kron(ut);
  EXPECT_EQ(component_store().kept.size(), listed);
  ASSERT_EQ(r->number_of_input_ports(), 6);
  ASSERT_EQ(r->number_of_output_ports(), 2);
  const CComp* x = r->devices[0].desc;
  const CComp* y = r->devices[1].desc;
  ASSERT_EQ(x->get_num_devices(), 3);
  ASSERT_EQ(y->get_num_devices(), 2);
  expect_copies_of(x, a);
  expect_copies_of(y, ut);
  // Result input k is pin k mod 2 of A-copy k div 2 (input 3: pin 1 of copy 1).
  EXPECT_EQ(layout(x->in_ports), (Layout{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}}));
  // Output q of A-copy j reaches pin j of UT-copy q; UT-copy q is output q.
  for (int j = 0; j < 3; ++j) {
    for (int q = 0; q < 2; ++q) {
      // For q = 1 and j = 2 this is port 5: output 1 of A-copy 2, going to pin 2 of UT-copy 1.
      int mid = q * 3 + j;
      EXPECT_EQ(at(x->out_ports[mid]), Pin(j, q));
      EXPECT_EQ(at(y->in_ports[mid]), Pin(q, j));
    }
  }
  EXPECT_EQ(layout(y->out_ports), (Layout{{0, 0}, {1, 0}}));
}

TEST(KronByU, UnitsWithoutPortsGiveEmptyLayers) {
  // With no unit outputs the second layer still has two devices and two inputs, so it matches the
  // outputs of a. In the fan-in case below, zero copies of the operand give a first layer with no
  // ports, and the product joins 0 to 0.
  CComp* out = block(2, 2)->kron(block(1, 0, DEV_U));
  EXPECT_EQ(out->number_of_input_ports(), 2);
  EXPECT_EQ(out->number_of_output_ports(), 0);
  CComp* in = block(2, 2)->kron(block(0, 1, DEV_UT));
  EXPECT_EQ(in->number_of_input_ports(), 0);
  EXPECT_EQ(in->number_of_output_ports(), 2);
  EXPECT_EQ(in->devices[0].desc->get_num_devices(), 0);
}

TEST(KronByU, OperandWithUnequalCountsEndsTheRun) {
  // Both units give the same message from different places. For DEV_U, mult finds 3 outputs of the
  // clone against 2 inputs of the unit layer; for DEV_UT, kron_by_U compares the operand's own
  // counts before it builds anything.
  for (Device_Type unit : {DEV_U, DEV_UT}) {
    auto r = vexa_test::run_captured([&] {
      CComp* a = block(2, 3);
      CComp* u = unit == DEV_U ? block(1, 2, DEV_U) : block(2, 1, DEV_UT);
      a->kron(u);
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kMismatch + "3<>2)\n") << st_dev_type(unit);
  }
}

TEST(KronByU, TooManyPortsEndTheRun) {
  auto r = vexa_test::run_captured([] { block(4096, 4096)->kron(block(1, 2048, DEV_U)); });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "ERROR: Tensor product too large: 8388608 ports (at most 4194304). Good bye.\n");
}

TEST(Operators, TracesWhenTracingLeaveTheResultsAlone) {
  auto r = vexa_test::run_captured([] {
    debug = 1;
    CComp* k = block(2, 2)->kron(block(2, 2));
    CComp* u = block(2, 2)->kron(block(1, 2, DEV_U));
    CComp* t = block(2, 2)->kron(block(2, 1, DEV_UT));
    // The port counts let every step succeed: u has 2 inputs and 4 outputs, so it can be followed
    // by block(4, 2), and the direct sums accept differing counts.
    CComp* s = k->direct_sum(u->mult(block(4, 2)));
    s->direct_sum(t);
  });
  EXPECT_EQ(r.status, 0);
  // Clones are numbered from 0, so "Clone #1" shows that a second copy was made. The loop checks
  // only that each text occurs, not its order or how often.
  for (const char* line : {"Begin KRON function\n", "This is U device, we shall kron differently\n",
                           "I have created these new comps\n", "DIRECT SUM: Start\n", "Clone #1\n",
                           "Result of the mult function follows...\n", "FINALLY The created clone"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line;
  }
}

}  // namespace
