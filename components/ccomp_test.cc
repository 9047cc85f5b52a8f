// Port layouts, deep copy, counting and the diagnostic tables of components.
#include "components/ccomp.h"

#include <gtest/gtest.h>

#include <tuple>
#include <utility>
#include <vector>

#include "expression/eq_node.h"
#include "util/string_funcs.h"
#include "graph/node.h"
#include "tests/test_support.h"
#include "util/trace.h"

namespace {

using Layout = std::vector<std::pair<int, int>>;

// Drops the bound nodes and keeps only device and pin, so a layout compares with plain vector
// equality and a bound gnode cannot change the result.
Layout layout(const std::vector<Port>& ports) {
  Layout l;
  for (const Port& p : ports) l.emplace_back(p.device, p.pin);
  return l;
}

// A vertical leaf component whose ports all sit on device 0, pins in order.
CComp* block(int in, int out, Device_Type t, int size) {
  // No test deletes the result by hand: a component made with new is entered in the current store,
  // which deletes it when the store itself goes.
  CComp* c = new CComp(in, out, 1);
  c->devices[0] = Device(t, size);
  c->set_ports_ordered_U();
  c->set_vert(true);
  return c;
}

TEST(CCompCounts, SizedConstructorAndQueries) {
  CComp c(1, 4, 2);
  EXPECT_EQ(c.name, "X");
  EXPECT_EQ(c.number_of_input_ports(), 1);
  EXPECT_EQ(c.number_of_output_ports(), 4);
  EXPECT_EQ(c.get_num_devices(), 2);
  // The two port counts differ, 1 and 4, so these checks tell the plain query from the maximum
  // one.
  EXPECT_EQ(c.number_of_ports(), 1);
  EXPECT_EQ(c.max_number_of_ports(), 4);
  // Until a layout method is called every port stands at device 0, pin 0. The layout cases below
  // depend on this for the side they leave alone.
  EXPECT_EQ(layout(c.out_ports), (Layout{{0, 0}, {0, 0}, {0, 0}, {0, 0}}));
  EXPECT_TRUE(c.devices[1].is_leaf());
  EXPECT_TRUE(c.is_leaf_comp());
  // The sized component above counts as a leaf component although its devices were never set; a
  // default-made one does not.
  EXPECT_FALSE(CComp().is_leaf_comp());
}

TEST(CCompCounts, EveryConstructorAndCloneCounts) {
  // The store is shared by the tests of the process, so only the growth of the counter can be
  // checked, not its value.
  int before = component_store().created;
  CComp empty;
  CComp sized(2, 2, 2);
  EXPECT_EQ(component_store().created, before + 2);
  EXPECT_TRUE(empty.name.empty());

  // A component over two leaf sub-components copies into three components.
  CComp* top = new CComp(2, 2, 2);
  top->devices[0].set("a", block(1, 1, DEV_DFT, 1));
  top->devices[1].set("b", block(1, 1, DEV_DFT, 1));
  int mid = component_store().created;
  // The result can be dropped because the store holds the copy.
  top->clone();
  EXPECT_EQ(component_store().created, mid + 3);
}

// A run's store holds the components made on the heap while it is current, counts every one
// constructed, and deletes what it holds when it goes (the leak checker of the sanitizer build
// sees any it misses); components on the stack are never entered.
TEST(ComponentStoreTest, OwnsTheHeapComponentsOfItsScope) {
  // Taken before the inner block, to show after it that nothing made under the inner store leaked
  // into the outer one.
  size_t process_live = component_store().live.size();
  {
    // The store has to be declared before its scope: locals go in reverse order, so the scope ends
    // while the store it refers to still exists.
    ComponentStore store;
    ComponentScope scope(store);
    CComp on_stack;
    CComp* top = new CComp(2, 2, 2);
    top->devices[0].set("a", block(1, 1, DEV_DFT, 1));
    top->devices[1].set("b", block(1, 1, DEV_DFT, 1));
    CComp* copy = top->clone();
    EXPECT_EQ(&component_store(), &store);
    EXPECT_EQ(store.live.count(&on_stack), 0u);
    EXPECT_EQ(store.live.count(top), 1u);
    EXPECT_EQ(store.live.count(copy), 1u);
    delete copy;
    // Deleting by hand takes the component out of the store, or the store would delete it a second
    // time at its end.
    EXPECT_EQ(store.live.count(copy), 0u);
    // The counter only tells what was constructed: the sum of 7 still includes the copy deleted
    // above.
    EXPECT_EQ(store.created, 1 + 1 + 2 + 3);  // the stack one, top, its two blocks, the copy of three
  }
  EXPECT_EQ(component_store().live.size(), process_live);
}

TEST(CCompCounts, SizesOutOfRangeEndTheRun) {
  // Each row has one bad count: negative inputs, negative devices, and inputs one above the limit.
  // The cast keeps the three tuples of one type, which the braced list needs.
  for (auto [in, out, dev] : {std::tuple{-1, 2, 2}, std::tuple{2, 2, -3},
                              std::tuple{static_cast<int>(kMaxComponentPorts) + 1, 1, 1}}) {
    // The constructor ends the run, so it is called inside a captured run that hands back the exit
    // status and both streams.
    auto r = vexa_test::run_captured([&] { CComp c(in, out, dev); });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind("ERROR: Component size out of range:", 0), 0u) << r.out;
    // The first newline is also the last character, so the output is exactly one complete line.
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1);
    EXPECT_EQ(r.err, formula_error_detail(format("component of %d inputs, %d outputs and %d devices: counts "
                                                 "must be from 0 to 4194304",
                                                 in, out, dev),
                                          -1) +
                         "\n");
  }
}

TEST(CCompCounts, CreationTraceOnlyWhenTracing) {
  auto quiet = vexa_test::run_captured([] { CComp c(3, 1, 2); });
  EXPECT_EQ(quiet.out, "");
  auto traced = vexa_test::run_captured([] {
    // Set before the component is made, because the trace line is written during construction.
    debug = 1;
    CComp c(3, 1, 2);
  });
  EXPECT_EQ(traced.out, "CREATION OF NEW COMP WITH IN:3 OUT:1  DEV:2\n");
}

struct LayoutCase {
  const char* what;
  int in, out, dev;
  // A plain function pointer, so the lambdas in the table must capture nothing.
  void (*apply)(CComp&);
  Layout ins, outs;
};

TEST(CCompLayout, BlockedAndStridedRules) {
  // Blocked rules put port i on device i / block, pin i % block; strided ones on device i %
  // stride, pin i / stride. Six inputs over three devices make blocks of two, so input 3 is at
  // device 1, pin 1. Stride 2 puts output 3 at device 1, pin 1 as well, but output 2 at device 0,
  // pin 1. With two ports on three devices the block is one, not zero.
  const LayoutCase cases[] = {
      {"outport stride U over six outputs", 0, 6, 2, [](CComp& c) { c.set_outport_stride_U(2); },
       {}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}}},
      {"allports std U, each side by its own count", 6, 3, 3, [](CComp& c) { c.set_allports_std_U(); },
       {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}}, {{0, 0}, {1, 0}, {2, 0}}},
      {"inport std, one port per device", 4, 4, 4, [](CComp& c) { c.set_inport_std(); },
       {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}},
      {"inport std U, block of two", 4, 1, 2, [](CComp& c) { c.set_inport_std_U(); },
       {{0, 0}, {0, 1}, {1, 0}, {1, 1}}, {{0, 0}}},
      {"outport std from the input count", 4, 4, 2, [](CComp& c) { c.set_outport_std(); },
       {{0, 0}, {0, 0}, {0, 0}, {0, 0}}, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}},
      {"allports std", 4, 4, 2, [](CComp& c) { c.set_allports_std(); },
       {{0, 0}, {0, 1}, {1, 0}, {1, 1}}, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}},
      {"port stride on both sides", 4, 4, 2, [](CComp& c) { c.set_port_stride(2, kInPorts | kOutPorts); },
       {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
      {"outport stride walks the input count", 4, 4, 4, [](CComp& c) { c.set_outport_stride(2); },
       {{0, 0}, {0, 0}, {0, 0}, {0, 0}}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
      {"port stride on inputs only", 3, 3, 3, [](CComp& c) { c.set_port_stride(3, kInPorts); },
       {{0, 0}, {1, 0}, {2, 0}}, {{0, 0}, {0, 0}, {0, 0}}},
      {"ordered", 2, 3, 2, [](CComp& c) { c.set_ports_ordered_U(); },
       {{0, 0}, {0, 1}}, {{0, 0}, {0, 1}, {0, 2}}},
      // Unsound calls stay in bounds: fewer outputs than inputs, fewer ports than devices, no devices.
      {"input-count walk stops at the output count", 4, 2, 2, [](CComp& c) { c.set_allports_std(); },
       {{0, 0}, {0, 1}, {1, 0}, {1, 1}}, {{0, 0}, {0, 1}}},
      {"fewer ports than devices", 2, 2, 3, [](CComp& c) { c.set_allports_std_U(); },
       {{0, 0}, {1, 0}}, {{0, 0}, {1, 0}}},
      {"no devices leaves the ports", 2, 2, 0, [](CComp& c) { c.set_allports_std_U(); c.set_allports_std(); },
       {{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}},
      {"stride zero leaves the ports", 2, 2, 1, [](CComp& c) { c.set_outport_stride_U(0); },
       {{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}},
  };
  for (const LayoutCase& lc : cases) {
    // A fresh component for each case, so a side the rule does not touch must still show the
    // starting zeros.
    CComp c(lc.in, lc.out, lc.dev);
    lc.apply(c);
    EXPECT_EQ(layout(c.in_ports), lc.ins) << lc.what;
    EXPECT_EQ(layout(c.out_ports), lc.outs) << lc.what;
  }
}

TEST(CCompLayout, OrderedTraceWhenTracing) {
  auto r = vexa_test::run_captured([] {
    CComp c(1, 1, 1);
    // Set after the constructor, so that the creation trace stays out of the captured text.
    debug = -1;
    c.set_ports_ordered_U();
  });
  EXPECT_EQ(r.out, "CComp::set_ports_ordered_U: FINISHED\n");
}

TEST(CCompLayout, LayoutKeepsBoundNodes) {
  Node n;
  CComp c(2, 2, 2);
  // The layout call rewrites device and pin of this port and must leave its node bound.
  c.in_ports[1].gnode = &n;
  c.set_allports_std();
  EXPECT_EQ(c.in_ports[1].gnode, &n);
}

TEST(CCompInfo, LeafTable) {
  CComp* c = block(2, 2, DEV_DFT, 2);
  // The component's identity is part of the table, so the expected text has to be built at run
  // time. Row 1 has no device and keeps the column with bare tabs.
  std::string expect = "Component: [" + hex_id(c) + "] VERTICAL\n" +
                       "In_Ports:2  Out_Ports:2\n"
                       "[0]\tD:0 P:0\tDevType: DFT Size: 2\tD:0 P:0\n"
                       "[1]\tD:0 P:1\t\t\tD:0 P:1\n";
  EXPECT_EQ(c->get_info(), expect);
}

TEST(CCompInfo, MissingPortsAndSubComponents) {
  CComp* sub = block(1, 1, DEV_I, 1);
  CComp c(1, 3, 2);
  c.set_vert(false);
  // Two plain numbers make a T device; the table prints the first as its size and leaves the
  // second out.
  c.devices[0] = Device(5, 7);
  c.devices[1].set("x", sub);
  c.out_ports[2].set(1, 4);
  std::string expect = "Component: [" + hex_id(&c) + "] HORIZONTAL\n" +
                       "In_Ports:1  Out_Ports:3\n"
                       "[0]\tD:0 P:0\tDevType: T Size: 5\tD:0 P:0\n"
                       "[1]\t---\t[" + hex_id(sub) + "]\tD:0 P:0\n" +
                       "[2]\t---\t\t\tD:1 P:4\n";
  EXPECT_EQ(c.get_info(), expect);

  // More devices than ports: the rows stop at the larger port count.
  CComp wide(1, 1, 3);
  EXPECT_EQ(wide.get_info().find("[1]"), std::string::npos);
}

TEST(CCompInfo, GnodeTable) {
  Node a, b;
  CComp c(3, 2, 1);
  c.in_ports[0].gnode = &a;
  c.out_ports[1].gnode = &b;
  // Capturing the output as well as printing the returned text checks whatever the call writes
  // itself, in its order. An unbound port reads N:[0], a port that does not exist reads ---.
  auto r = vexa_test::run_captured([&] { std::fputs(c.get_gnode_info().c_str(), stdout); });
  std::string expect = "GET_GNODE_INFO(): Begin\n"
                       "Component: [" + hex_id(&c) + "] VERTICAL\n" +
                       "In_Ports:3  Out_Ports:2\n"
                       "[0]\tN:[" + hex_id(&a) + "]\tN:[0]\n" +
                       "[1]\tN:[0]\tN:[" + hex_id(&b) + "]\n" +
                       "[2]\tN:[0]\t---\n";
  EXPECT_EQ(r.out, expect);
}

// Checks that `copy` has the shape of `source` and shares no component, port node or device node.
void expect_deep_copy(const CComp* source, const CComp* copy) {
  ASSERT_NE(source, copy);
  EXPECT_EQ(copy->vert, source->vert);
  EXPECT_EQ(layout(copy->in_ports), layout(source->in_ports));
  EXPECT_EQ(layout(copy->out_ports), layout(source->out_ports));
  for (const Port& p : copy->in_ports) EXPECT_EQ(p.gnode, nullptr);
  for (const Port& p : copy->out_ports) EXPECT_EQ(p.gnode, nullptr);
  // Must hold before the loop, which indexes the devices of both components with the same k. A
  // failed ASSERT leaves only this level of the recursion.
  ASSERT_EQ(copy->get_num_devices(), source->get_num_devices());
  for (int k = 0; k < source->get_num_devices(); ++k) {
    const Device& s = source->devices[k];
    const Device& d = copy->devices[k];
    EXPECT_EQ(d.gnode, nullptr);
    if (s.is_leaf()) {
      EXPECT_TRUE(d.is_leaf());
      EXPECT_EQ(d.type, s.type);
      EXPECT_EQ(d.size, s.size);
      EXPECT_EQ(d.index, s.index);
      // The copy drops the names of leaf devices and gives each sub-component the fixed name ptr,
      // whatever the source called it.
      EXPECT_TRUE(d.name.empty());
    } else {
      ASSERT_FALSE(d.is_leaf());
      EXPECT_EQ(d.name, "ptr");
      expect_deep_copy(s.desc, d.desc);
    }
  }
}

TEST(CCompClone, DeepCopyOfALoweredTree) {
  Node n1, n2;
  CComp* left = block(2, 2, DEV_DFT, 2);
  CComp* right = new CComp(2, 2, 2);
  right->devices[0] = Device(3, 4);
  right->devices[1] = Device(DEV_PERM, 1);
  right->set_allports_std();
  right->set_vert(true);
  // Nodes are bound to a device, an inner port and, below, an outer port, so that the null checks
  // on the copy have something to catch at both depths.
  left->devices[0].gnode = &n1;
  left->in_ports[1].gnode = &n2;
  CComp* top = left->mult(right);
  top->in_ports[0].gnode = &n1;
  // Name, stage and level are set away from their starting values, to show that a clone does not
  // take them over.
  top->name = "top";
  top->stage = 3;
  top->level = 5;

  CComp* copy = top->clone();
  expect_deep_copy(top, copy);
  EXPECT_TRUE(copy->name.empty());
  EXPECT_EQ(copy->stage, 0);
  EXPECT_EQ(copy->level, 0);
  // A copy must itself be fit for copying, and still match the first source.
  CComp* again = copy->clone();
  expect_deep_copy(copy, again);
  expect_deep_copy(top, again);

  // Changing the copy leaves the source alone.
  copy->devices[0].desc->in_ports[0].set(9, 9);
  // The product holds left itself as its first device, so a shared sub-component would show the 9,
  // 9 here.
  EXPECT_EQ(layout(left->in_ports), (Layout{{0, 0}, {0, 1}}));
}

}  // namespace
