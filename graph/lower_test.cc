/*
 * Builds small component trees by hand, lowers them with comp_to_nodes and checks the nodes,
 * edges, stages, levels and port bindings that result; some tests then add terminals with
 * connect_IO. Lowering writes its results both into the graph and into the gnode fields of the
 * component's devices and ports, so connect_IO has to follow comp_to_nodes on the same component.
 * Many checks index graph.nodes directly and rest on its order: leaf devices depth first, then
 * input terminals, then output terminals, with the root left out.
 */
#include "graph/lower.h"

#include <gtest/gtest.h>

#include "components/ccomp.h"
#include "driver/vexa_gl.h"
#include "util/string_funcs.h"
#include "graph/node.h"
#include "tests/test_support.h"
#include "util/trace.h"

namespace {

using Nodes = std::vector<Node*>;

// Components live until the process ends, as they do in a run.
CComp* keep(CComp* c) {
  static auto* made = new std::vector<CComp*>();  // never destroyed, so never unreachable
  made->push_back(c);
  return c;
}

// A vertical leaf component of `count` devices, each with `pins` ports per side, laid out in blocks.
CComp* leaf(Device_Type type, int size, int count, int pins) {
  CComp* c = keep(new CComp(count * pins, count * pins, count));
  for (int d = 0; d < count; ++d) c->devices[d] = Device(type, size);
  for (int i = 0; i < count * pins; ++i) {
    // Port i belongs to pin i % pins of device i / pins: with 2 pins, port 3 is pin 1 of device 1.
    c->in_ports[i].set(i / pins, i % pins);
    c->out_ports[i].set(i / pins, i % pins);
  }
  return c;
}

// The product `first` then `second`, wired as composition wires it.
CComp* product(CComp* first, CComp* second) {
  CComp* r = keep(new CComp(first->number_of_input_ports(), second->number_of_output_ports(), 2));
  r->devices[0].set("app_by_mult", first);
  r->devices[1].set("app_by_mult", second);
  for (auto& p : r->in_ports) p.set(0, static_cast<int>(&p - r->in_ports.data()));
  // The outputs name device 0 although they come from `second`: for a product the lowering reads
  // only the pin and looks it up in the last device.
  for (auto& p : r->out_ports) p.set(0, static_cast<int>(&p - r->out_ports.data()));
  // finish_composite chains consecutive devices with edges only when this is false; otherwise it
  // binds each port through the device it names.
  r->vert = false;
  return r;
}

// The direct sum with `top` on the first ports (device 0) and `bottom` after it.
CComp* stacked(CComp* top, CComp* bottom) {
  int ti = top->number_of_input_ports(), to = top->number_of_output_ports();
  CComp* r = keep(new CComp(ti + bottom->number_of_input_ports(), to + bottom->number_of_output_ports(), 2));
  r->devices[0].set("", top);
  r->devices[1].set("", bottom);
  // Pins restart at 0 for the lower part: with ti = 2, port 3 becomes pin 1 of device 1.
  for (int i = 0; i < r->number_of_input_ports(); ++i) r->in_ports[i].set(i < ti ? 0 : 1, i < ti ? i : i - ti);
  for (int i = 0; i < r->number_of_output_ports(); ++i) r->out_ports[i].set(i < to ? 0 : 1, i < to ? i : i - to);
  return r;
}

// GoogleTest constructs the fixture anew for each test, so the graph starts empty and indices into
// its nodes count from 0.
class LowerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears the global flag that the trace test sets to 1, so the outcome does not depend on test
    // order.
    debug = 0;
  }

  NodeGraph graph;
};

TEST_F(LowerTest, LeafComponentWithTerminals) {
  CComp* dft = leaf(DEV_DFT, 2, 1, 2);
  dft->stage = 1;
  dft->level = 1;
  comp_to_nodes(graph, dft);
  ASSERT_EQ(graph.nodes.size(), 1u);
  Node* d = graph.nodes[0];
  EXPECT_EQ(dft->devices[0].gnode, d);
  for (const Port& p : dft->in_ports) EXPECT_EQ(p.gnode, d);
  for (const Port& p : dft->out_ports) EXPECT_EQ(p.gnode, d);
  EXPECT_EQ(d->type, DEV_DFT);
  EXPECT_EQ(d->size, 2);
  EXPECT_EQ(d->stage, 1);
  EXPECT_EQ(d->level, 1);

  Node* root = connect_IO(graph, dft, 3);
  // One device, two inputs and two outputs; the root is returned and stored in graph.root but not
  // listed.
  ASSERT_EQ(graph.nodes.size(), 5u);
  Node *i0 = graph.nodes[1], *i1 = graph.nodes[2], *o0 = graph.nodes[3], *o1 = graph.nodes[4];
  EXPECT_EQ(graph.root, root);
  EXPECT_EQ(root->type, DEV_ROOT);
  EXPECT_EQ(root->stage, 0);
  EXPECT_EQ(root->size, 0);
  EXPECT_TRUE(root->parents.empty());
  EXPECT_EQ(root->children, (Nodes{i0, i1}));
  for (Node* n : graph.nodes) EXPECT_NE(n, root);

  // Terminals are attached in port order, which fixes the order of both edge lists.
  EXPECT_EQ(d->parents, (Nodes{i0, i1}));
  EXPECT_EQ(d->children, (Nodes{o0, o1}));
  struct Expect {
    Node* n;
    Device_Type type;
    int stage, level;
  };
  for (const Expect& e : {Expect{i0, DEV_INPUT, 0, 0}, Expect{i1, DEV_INPUT, 0, 1}, Expect{o0, DEV_OUTPUT, 3, 0},
                          Expect{o1, DEV_OUTPUT, 3, 1}}) {
    EXPECT_EQ(e.n->type, e.type);
    EXPECT_EQ(e.n->stage, e.stage);
    EXPECT_EQ(e.n->level, e.level);
    EXPECT_EQ(e.n->size, 0);
    EXPECT_EQ(e.n->index, 0);
  }
  EXPECT_EQ(i0->parents, (Nodes{root}));
  EXPECT_EQ(i0->children, (Nodes{d}));
  EXPECT_EQ(o1->parents, (Nodes{d}));
  EXPECT_TRUE(o1->children.empty());
}

TEST_F(LowerTest, LeafDevicesTakeLevelsFromTheComponentAndBindByDevice) {
  CComp* twiddles = keep(new CComp(3, 3, 3));
  for (int k = 0; k < 3; ++k) {
    // With a plain integer first, the second argument ends up as the index of a DEV_T device,
    // whereas leaf() passes a Device_Type and a size. The values 40000 and 70000 exceed a signed
    // 16-bit range, so narrowing either field would show up here.
    twiddles->devices[k] = Device(1, 40000 + k);
    twiddles->in_ports[k].set(k, 0);
    // Outputs run in reverse, port 0 naming device 2, so binding by position instead of by device
    // would fail.
    twiddles->out_ports[k].set(2 - k, 0);
  }
  twiddles->stage = 7;
  twiddles->level = 70000;
  comp_to_nodes(graph, twiddles);
  ASSERT_EQ(graph.nodes.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    Node* n = graph.nodes[k];
    EXPECT_EQ(n->type, DEV_T);
    EXPECT_EQ(n->index, 40000 + k);
    EXPECT_EQ(n->stage, 7);
    EXPECT_EQ(n->level, 70000 + k);
    EXPECT_EQ(twiddles->in_ports[k].gnode, n);
    EXPECT_EQ(twiddles->out_ports[2 - k].gnode, n);
  }
}

TEST_F(LowerTest, ProductJoinsPortPairsWithParallelEdges) {
  CComp* a = leaf(DEV_DFT, 2, 1, 2);
  CComp* b = leaf(DEV_DHT, 2, 1, 2);
  a->stage = 1;
  b->stage = 2;
  CComp* p = product(a, b);
  comp_to_nodes(graph, p);
  ASSERT_EQ(graph.nodes.size(), 2u);
  Node *na = graph.nodes[0], *nb = graph.nodes[1];
  EXPECT_EQ(na->type, DEV_DFT);
  EXPECT_EQ(na->stage, 1);
  EXPECT_EQ(nb->stage, 2);
  // Each port pair adds its own edge, so two pairs between the same nodes give a duplicate entry
  // that must be kept.
  EXPECT_EQ(na->children, (Nodes{nb, nb}));
  EXPECT_EQ(nb->parents, (Nodes{na, na}));
  EXPECT_TRUE(na->parents.empty());
  EXPECT_EQ(p->in_ports[1].gnode, na);
  EXPECT_EQ(p->out_ports[0].gnode, nb);
}

TEST_F(LowerTest, NestedProductsChainInDeviceOrder) {
  // (A then B) then C, with 2-port parts: A -> B edges land before B -> C edges.
  CComp* a = leaf(DEV_DFT, 2, 1, 2);
  CComp* b = leaf(DEV_I, 1, 2, 1);
  CComp* c = leaf(DEV_DFT, 2, 1, 2);
  // The inner product is finished before the outer one, which reads the inner output ports to find
  // the sources of its edges to C.
  comp_to_nodes(graph, product(product(a, b), c));
  ASSERT_EQ(graph.nodes.size(), 4u);
  Node *na = graph.nodes[0], *i0 = graph.nodes[1], *i1 = graph.nodes[2], *nc = graph.nodes[3];
  EXPECT_EQ(b->devices[1].gnode, i1);
  EXPECT_EQ(na->children, (Nodes{i0, i1}));
  EXPECT_EQ(i0->children, (Nodes{nc}));
  EXPECT_EQ(i1->children, (Nodes{nc}));
  EXPECT_EQ(nc->parents, (Nodes{i0, i1}));
}

TEST_F(LowerTest, DirectSumBindsEachPartAndAddsNoEdges) {
  CComp* top = leaf(DEV_DFT, 2, 1, 2);
  CComp* bottom = leaf(DEV_I, 1, 3, 1);
  CComp* sum = stacked(top, bottom);
  comp_to_nodes(graph, sum);
  ASSERT_EQ(graph.nodes.size(), 4u);
  Node* d = graph.nodes[0];
  for (Node* n : graph.nodes) {
    EXPECT_TRUE(n->children.empty());
    EXPECT_TRUE(n->parents.empty());
  }
  Nodes in_bound, out_bound;
  for (const Port& p : sum->in_ports) in_bound.push_back(p.gnode);
  for (const Port& p : sum->out_ports) out_bound.push_back(p.gnode);
  // The first two ports share the single two-pin device; the other three have a device each.
  Nodes expect{d, d, graph.nodes[1], graph.nodes[2], graph.nodes[3]};
  EXPECT_EQ(in_bound, expect);
  EXPECT_EQ(out_bound, expect);

  connect_IO(graph, sum, 0);
  // Four devices plus five inputs (4 to 8) and five outputs (9 to 13).
  ASSERT_EQ(graph.nodes.size(), 14u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(graph.nodes[4 + i]->children, (Nodes{expect[i]}));
    EXPECT_EQ(graph.nodes[9 + i]->parents, (Nodes{expect[i]}));
  }
  EXPECT_EQ(d->parents, (Nodes{graph.nodes[4], graph.nodes[5]}));
}

TEST_F(LowerTest, PortsThatNameNothingStayUnbound) {
  // A component without devices, and one whose ports name missing devices and pins.
  CComp* empty = keep(new CComp(2, 1, 0));
  comp_to_nodes(graph, empty);
  EXPECT_TRUE(graph.nodes.empty());
  EXPECT_EQ(empty->in_ports[0].gnode, nullptr);
  CComp* bad = stacked(leaf(DEV_DFT, 2, 1, 2), leaf(DEV_DFT, 2, 1, 2));
  // Covers each range check: device 5 of 2, pin 9 of a two-pin part and device -1.
  bad->in_ports[0].set(5, 0);
  bad->in_ports[1].set(0, 9);
  bad->out_ports[0].set(-1, 0);
  comp_to_nodes(graph, bad);
  EXPECT_EQ(bad->in_ports[0].gnode, nullptr);
  EXPECT_EQ(bad->in_ports[1].gnode, nullptr);
  EXPECT_EQ(bad->out_ports[0].gnode, nullptr);
  EXPECT_EQ(bad->in_ports[2].gnode, graph.nodes[1]);

  Node* root = connect_IO(graph, bad, 0);
  // Unbound inputs still get a terminal under the root; only their edge to a device is left out.
  EXPECT_EQ(root->children.size(), 4u);
  EXPECT_TRUE(graph.nodes[2]->children.empty());  // first input terminal has nothing to feed
}

TEST_F(LowerTest, DeepTreesAreLoweredWithoutRecursion) {
  // A sparse matrix with many columns nests its direct sums thousands deep; nested one-port
  // products reach far deeper at a cost linear in the depth.
  constexpr int kDepth = 200000;
  CComp* chain = leaf(DEV_DFT, 1, 1, 1);
  // Each new leaf goes in front of the chain, so the original DFT is the last node lowered.
  for (int k = 1; k < kDepth; ++k) chain = product(leaf(DEV_T, 1, 1, 1), chain);
  comp_to_nodes(graph, chain);
  ASSERT_EQ(graph.nodes.size(), static_cast<size_t>(kDepth));
  EXPECT_EQ(chain->in_ports[0].gnode, graph.nodes.front());
  EXPECT_EQ(chain->out_ports[0].gnode, graph.nodes.back());
  EXPECT_EQ(graph.nodes.back()->type, DEV_DFT);
  EXPECT_EQ(graph.nodes[kDepth - 2]->children, (Nodes{graph.nodes.back()}));

  // An empty graph makes the count, front and back below describe the sum alone.
  graph = NodeGraph();
  CComp* sum = leaf(DEV_U, 1, 1, 1);
  // Every level repeats all ports beneath it, about 4.5 million per side in total at 3000 levels,
  // hence the smaller depth.
  for (int k = 1; k < 3000; ++k) sum = stacked(leaf(DEV_U, 1, 1, 1), sum);
  comp_to_nodes(graph, sum);
  ASSERT_EQ(graph.nodes.size(), 3000u);
  EXPECT_EQ(sum->in_ports.front().gnode, graph.nodes.front());
  EXPECT_EQ(sum->in_ports.back().gnode, graph.nodes.back());
}

TEST_F(LowerTest, TracesOfLoweringAndTerminals) {
  auto out = vexa_test::run_captured([this] {
    CComp* p = product(leaf(DEV_DFT, 2, 1, 1), leaf(DEV_DFT, 2, 1, 1));
    debug = 1;
    comp_to_nodes(graph, p);
    Node* root = connect_IO(graph, p, 3);
    // Node identities vary between runs, so the captured output ends with the two needed to build
    // the expected text.
    std::printf("%s %s\n", hex_id(root->children[0]).c_str(), hex_id(graph.nodes.back()).c_str());
  }).out;
  // Searching from size - 2 skips the final newline and finds the one before the last line.
  std::string tail = out.substr(out.rfind('\n', out.size() - 2) + 1);
  std::string in_id = tail.substr(0, tail.find(' '));
  // The 2 drops the space and the newline: for "a1 b2\n", 6 - 2 - 2 leaves the two characters of
  // "b2".
  std::string out_id = tail.substr(tail.find(' ') + 1, tail.size() - tail.find(' ') - 2);
  // Three entry lines, for the product and its two leaves, but one FINISHED, as only composites
  // are finished.
  EXPECT_EQ(out,
            "In COMP_TO_NODES ======== \n"
            "In COMP_TO_NODES ======== \n"
            "In COMP_TO_NODES ======== \n"
            "COMP_TO_NODES: INTERCONNECTING PORTS\n"
            "COMP_TO_NODES: FINISHED\n"
            "CONNECT IO: number of ports 1\n"
            "CONNECT IO: Adding INPUT nodes [" + in_id + "]\n"
            "CONNECT IO: Adding OUTPUT nodes [" + out_id + "]\n" + tail);
}

}  // namespace
