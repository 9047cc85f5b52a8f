/*
 * Exercises the clean-up on small hand-built graphs, where the expected child and parent lists are
 * written out in order, and on random graphs, where the result must equal that of a slow reference
 * that rewires with Node's own edge calls. List order counts as part of the result throughout, and
 * so does the trace text. The fixture holds one graph that a test fills through add(), cleans with
 * clean_up() and may then pass to compact_stages(); tests that compare two graphs or loop over
 * cases start from fresh ones.
 */
#include "graph/cleanup.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

#include "components/ccomp.h"
#include "driver/vexa_gl.h"
#include "util/string_funcs.h"
#include "graph/lower.h"
#include "graph/node.h"
#include "tests/test_support.h"
#include "util/trace.h"

namespace {

using Nodes = std::vector<Node*>;

class CleanupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests below set debug to 1 and don't set it back, so the level is cleared before each test.
    debug = 0;
  }

  // A node listed in `graph`.
  Node* add(Device_Type type, int index = 0, int stage = 0) {
    // make() only creates the node; the push_back below lists it, and the clean-up visits listed
    // nodes only.
    Node* n = graph.make(type, 1, index);
    n->stage = stage;
    graph.nodes.push_back(n);
    return n;
  }

  void clean_up() {
    set_all_visible(graph);
    hide_weightless_nodes(graph);
  }

  NodeGraph graph;
};

TEST_F(CleanupTest, WeightlessKinds) {
  struct Case {
    Device_Type type;
    int index;
    bool weightless;
  };
  // The index matters for twiddles alone: DEV_T is weightless at 1 but not at 0 or 2, while DEV_I
  // stays weightless at index 5 and DEV_DFT at index 1 does not become so.
  for (const Case& c : {Case{DEV_I, 0, true}, Case{DEV_PERM, 0, true}, Case{DEV_T, 1, true}, Case{DEV_T, 2, false},
                        Case{DEV_T, 0, false}, Case{DEV_I, 5, true}, Case{DEV_DFT, 1, false}, Case{DEV_U, 0, false},
                        Case{DEV_UT, 0, false}, Case{DEV_ROOT, 0, false}, Case{DEV_INPUT, 1, false},
                        Case{DEV_OUTPUT, 0, false}}) {
    Node n(c.type, 1, c.index);
    EXPECT_EQ(is_weightless(&n), c.weightless) << st_dev_type(c.type) << " index " << c.index;
  }
}

// A vertical leaf component of `count` devices, each with `pins` ports per side, laid out in blocks.
CComp* leaf(Device_Type type, int size, int count, int pins, int stage) {
  // Components live until the process ends, as in a run; the list is never destroyed.
  static auto* made = new std::vector<CComp*>();
  CComp* c = made->emplace_back(new CComp(count * pins, count * pins, count));
  for (int d = 0; d < count; ++d) c->devices[d] = Device(type, size);
  // Port i goes to pin i % pins of device i / pins. With count 2 and pins 1, ports 0 and 1 reach
  // devices 0 and 1; with count 1 and pins 2 both reach device 0. With no ports the loop doesn't
  // run, so pins may be 0.
  for (int i = 0; i < count * pins; ++i) {
    c->in_ports[i].set(i / pins, i % pins);
    c->out_ports[i].set(i / pins, i % pins);
  }
  c->stage = stage;
  return c;
}

CComp* product(CComp* first, CComp* second) {
  // An empty shell with no ports or devices; it takes the input count of the first part and the
  // output count of the second.
  CComp* r = leaf(DEV_I, 0, 0, 0, 0);
  r->in_ports.resize(first->in_ports.size());
  r->out_ports.resize(second->out_ports.size());
  r->devices.resize(2);
  r->devices[0].set("app_by_mult", first);
  r->devices[1].set("app_by_mult", second);
  for (size_t i = 0; i < r->in_ports.size(); ++i) r->in_ports[i].set(0, static_cast<int>(i));
  for (size_t i = 0; i < r->out_ports.size(); ++i) r->out_ports[i].set(0, static_cast<int>(i));
  r->vert = false;
  return r;
}

TEST_F(CleanupTest, IdentityBetweenTwoTransformsIsBypassedWithParallelEdges) {
  // DFT_2 then I_2 then DFT_2, lowered with their terminals.
  CComp* top = product(product(leaf(DEV_DFT, 2, 1, 2, 1), leaf(DEV_I, 1, 2, 1, 2)), leaf(DEV_DFT, 2, 1, 2, 3));
  comp_to_nodes(graph, top);
  Node* root = connect_IO(graph, top, 5);
  // One DFT, two identity elements, one DFT, two inputs and two outputs. The root is returned by
  // connect_IO but not listed.
  ASSERT_EQ(graph.nodes.size(), 8u);
  Node *a = graph.nodes[0], *i0 = graph.nodes[1], *i1 = graph.nodes[2], *b = graph.nodes[3];
  Node *in0 = graph.nodes[4], *in1 = graph.nodes[5], *out0 = graph.nodes[6], *out1 = graph.nodes[7];

  clean_up();
  EXPECT_EQ(graph.nodes, (Nodes{a, b, in0, in1, out0, out1}));
  // The paths through i0 and i1 become two separate edges from a to b; merging them would lose one
  // of the two values carried.
  EXPECT_EQ(a->children, (Nodes{b, b}));
  EXPECT_EQ(a->parents, (Nodes{in0, in1}));
  EXPECT_EQ(b->parents, (Nodes{a, a}));
  EXPECT_EQ(b->children, (Nodes{out0, out1}));
  EXPECT_EQ(root->children, (Nodes{in0, in1}));
  EXPECT_FALSE(i0->visible);
  EXPECT_FALSE(i1->visible);
  for (Node* n : graph.nodes) EXPECT_TRUE(n->visible);
  // The bypassed nodes keep their own lists.
  EXPECT_EQ(i0->parents, (Nodes{a}));
  EXPECT_EQ(i1->children, (Nodes{b}));

  compact_stages(graph, 5);
  std::vector<int> stages;
  for (Node* n : graph.nodes) stages.push_back(n->stage);
  // The leaves had stages 1, 2 and 3 and the outputs 5. With stage 2 emptied and 4 unused, stages
  // 0, 1, 3, 5 become 0, 1, 2, 3.
  EXPECT_EQ(stages, (std::vector<int>{1, 2, 0, 0, 3, 3}));
}

TEST_F(CleanupTest, PassedOnChildrenGoToTheEndOfTheParentsList) {
  Node* u = add(DEV_U);
  Node* i0 = add(DEV_I);
  Node* x = add(DEV_DFT);
  Node* i1 = add(DEV_PERM);
  Node* g0 = add(DEV_DFT);
  Node* g1 = add(DEV_DFT);
  u->add_source_edge(i0);
  u->add_source_edge(x);
  u->add_source_edge(i1);
  i0->add_source_edge(g0);
  i0->add_source_edge(g1);
  i1->add_source_edge(g1);
  g1->add_dest_edge(x);  // g1's parents: i0, i1, x
  // Bypassing i0 turns u's children i0, x, i1 into x, i1, g0, g1; bypassing i1 then gives x, g0,
  // g1, g1. The parents of g1 go from i0, i1, x to i1, x, u and then x, u, u.
  clean_up();
  EXPECT_EQ(u->children, (Nodes{x, g0, g1, g1}));
  EXPECT_EQ(g1->parents, (Nodes{x, u, u}));
  EXPECT_EQ(g0->parents, (Nodes{u}));
  EXPECT_EQ(graph.nodes, (Nodes{u, x, g0, g1}));
}

TEST_F(CleanupTest, ChainsOfWeightlessNodesCollapseInEitherListOrder) {
  for (bool reversed : {false, true}) {
    graph = NodeGraph();
    Node* in = add(DEV_INPUT);
    Node* first = graph.make(DEV_I, 1, 0);
    Node* second = graph.make(DEV_T, 1, 1);
    Node* d = add(DEV_DFT);
    // Both inserts go right behind `in`, so the later one ends up in front: the list is in, first,
    // second, d, or in, second, first, d when reversed.
    graph.nodes.insert(graph.nodes.begin() + 1, reversed ? first : second);
    graph.nodes.insert(graph.nodes.begin() + 1, reversed ? second : first);
    in->add_source_edge(first);
    first->add_source_edge(second);
    second->add_source_edge(d);
    // In list order, second is handed to `in` before it is bypassed itself. Reversed, d is first
    // handed to `first`, which is still listed, and reaches `in` when `first` is bypassed.
    clean_up();
    EXPECT_EQ(graph.nodes, (Nodes{in, d})) << reversed;
    EXPECT_EQ(in->children, (Nodes{d})) << reversed;
    EXPECT_EQ(d->parents, (Nodes{in})) << reversed;
  }
}

TEST_F(CleanupTest, OnlyTheTrivialTwiddleIsRemoved) {
  Node* in = add(DEV_INPUT);
  Node* t1 = add(DEV_T, 1);
  Node* t2 = add(DEV_T, 2);
  Node* out = add(DEV_OUTPUT);
  in->add_source_edge(t1);
  t1->add_source_edge(t2);
  t2->add_source_edge(out);
  clean_up();
  EXPECT_EQ(graph.nodes, (Nodes{in, t2, out}));
  EXPECT_TRUE(t2->visible);
  EXPECT_EQ(in->children, (Nodes{t2}));
  EXPECT_EQ(t2->parents, (Nodes{in}));
}

TEST_F(CleanupTest, UnusualWeightlessNodes) {
  // No parent: hidden without touching its children. Two parents: the first takes over,
  // the second keeps its edge to the hidden node.
  Node* orphan = add(DEV_I);
  Node* p1 = add(DEV_DFT);
  Node* p2 = add(DEV_DFT);
  Node* shared = add(DEV_PERM);
  Node* g = add(DEV_DFT);
  Node* h = add(DEV_DFT);
  orphan->add_source_edge(h);
  p1->add_source_edge(shared);
  p2->add_source_edge(shared);
  shared->add_source_edge(g);
  clean_up();
  EXPECT_EQ(graph.nodes, (Nodes{p1, p2, g, h}));
  // The parent list of h still names a node that is no longer in graph.nodes, so code that follows
  // parents can meet a hidden node.
  EXPECT_EQ(h->parents, (Nodes{orphan}));
  EXPECT_EQ(p1->children, (Nodes{g}));
  EXPECT_EQ(p2->children, (Nodes{shared}));
  EXPECT_EQ(g->parents, (Nodes{p1}));
}

// The clean-up done literally with Node's own edge operations, one erase at a time.
void reference_hide_weightless_nodes(NodeGraph& graph) {
  for (Node* n : graph.nodes) {
    n->visible = !is_weightless(n);
    // A weightless node without a parent has nobody to take its children, so it is hidden and its
    // edges stay.
    if (n->visible || n->parents.empty()) continue;
    Node* p = n->parents[0];
    // Each child is appended to p's list, which is why bypassing edges come after the edges p
    // already had.
    for (Node* g : n->get_children()) {
      g->delete_edge(n);
      p->add_source_edge(g);
    }
    p->delete_edge(n);
  }
  // Going from the back, an erase moves only entries already visited. The test i-- > 0 also ends
  // the unsigned count correctly and skips an empty list.
  for (size_t i = graph.nodes.size(); i-- > 0;) {
    if (!graph.nodes[i]->visible) graph.nodes.erase(graph.nodes.begin() + static_cast<long>(i));
  }
}

// A random graph in `graph` with hubs of high degree, parallel edges, several parents per
// node and, when `cyclic`, edges back and self-loops. Returns the nodes in creation order.
Nodes random_graph(NodeGraph& graph, unsigned seed, bool cyclic) {
  // The comparisons build the same graph twice from one seed, so every random choice must come
  // from this generator.
  std::mt19937 rng(seed);
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  constexpr int kNodes = 400;
  Nodes made;
  for (int i = 0; i < kNodes; ++i) {
    static const Device_Type kinds[] = {DEV_I, DEV_PERM, DEV_T, DEV_T, DEV_DFT, DEV_U, DEV_UT};
    Device_Type t = kinds[pick(7)];
    made.push_back(graph.make(t, 1, t == DEV_T ? 1 + pick(2) : 0));
  }
  auto edge = [&](int from, int to) { made[from]->add_source_edge(made[to]); };
  for (int i = 0; i + 1 < kNodes; ++i) {
    int degree = pick(10) == 0 ? 40 + pick(120) : pick(4);  // some nodes fan out widely
    for (int k = 0; k < degree; ++k) {
      // The target is above i, so these edges can't form a cycle. The loop stops at i = 398, where
      // pick(1) still has a valid argument and gives 399.
      int to = i + 1 + pick(kNodes - i - 1);
      edge(i, to);
      if (pick(5) == 0) edge(i, to);  // parallel edge
    }
  }
  for (int k = 0; k < 300; ++k) edge(pick(kNodes / 8), kNodes / 2 + pick(kNodes / 2));  // wide fan-in
  if (cyclic) {
    // From the upper half (200 to 399) to the lower (0 to 199), so each of these edges runs
    // backwards.
    for (int k = 0; k < 60; ++k) edge(kNodes / 2 + pick(kNodes / 2), pick(kNodes / 2));
    for (int k = 0; k < 10; ++k) {
      int n = pick(kNodes);
      edge(n, n);
    }
  }
  graph.nodes = made;
  // Shuffling the list makes the clean-up meet chains in an order unrelated to their edges; `made`
  // keeps the creation order for dump().
  std::shuffle(graph.nodes.begin(), graph.nodes.end(), rng);
  return made;
}

// Every node's lists and visibility, and the node list, by creation number.
std::vector<std::vector<int>> dump(const NodeGraph& graph, const Nodes& made) {
  // The two graphs compared have different node addresses, so nodes are matched by creation
  // number.
  std::unordered_map<Node*, int> number;
  for (size_t i = 0; i < made.size(); ++i) number[made[i]] = static_cast<int>(i);
  std::vector<std::vector<int>> out;
  for (Node* n : made) {
    // Creation numbers start at 0, so -1 and -2 can safely mark where children and parents begin:
    // a visible node with children 3 and 5 and parent 1 gives 1, -1, 3, 5, -2, 1.
    std::vector<int> row{n->visible ? 1 : 0, -1};
    for (Node* c : n->children) row.push_back(number.at(c));
    row.push_back(-2);
    for (Node* p : n->parents) row.push_back(number.at(p));
    out.push_back(row);
  }
  std::vector<int> listed;
  for (Node* n : graph.nodes) listed.push_back(number.at(n));
  out.push_back(listed);
  return out;
}

TEST_F(CleanupTest, MatchesTheOneEraseAtATimeRewiringExactly) {
  for (bool cyclic : {false, true}) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
      NodeGraph fast_graph;
      Nodes fast_nodes = random_graph(fast_graph, seed, cyclic);
      // Called without set_all_visible(), so the visibility it sets by itself is compared too.
      hide_weightless_nodes(fast_graph);
      NodeGraph ref_graph;
      Nodes ref_nodes = random_graph(ref_graph, seed, cyclic);
      reference_hide_weightless_nodes(ref_graph);
      ASSERT_EQ(dump(fast_graph, fast_nodes), dump(ref_graph, ref_nodes)) << "seed " << seed << " cyclic " << cyclic;
    }
  }
}

TEST_F(CleanupTest, TraceMatchesTheOneEraseAtATimeRewiring) {
  auto out = vexa_test::run_captured([] {
    NodeGraph fast_graph;
    random_graph(fast_graph, 5, true);
    debug = 1;
    hide_weightless_nodes(fast_graph);
    std::fputs("---\n", stdout);
    NodeGraph ref_graph;
    // debug is still 1 here; building the graph must print nothing, or the two halves would
    // differ.
    random_graph(ref_graph, 5, true);
    reference_hide_weightless_nodes(ref_graph);
  }).out;
  size_t split = out.find("---\n");
  ASSERT_NE(split, std::string::npos);
  std::string fast, per_node;
  std::istringstream lines(out.substr(0, split));
  // The reference prints no line per node, so those lines are set apart and only the rest is
  // compared.
  for (std::string line; std::getline(lines, line);) {
    (line.rfind("hide_weightless_nodes: [", 0) == 0 ? per_node : fast) += line + "\n";
  }
  EXPECT_EQ(fast, out.substr(split + 4));
  // Keeps the comparison above from passing on two empty traces.
  EXPECT_NE(fast.find("Located edge to erase at "), std::string::npos);
  EXPECT_EQ(std::count(per_node.begin(), per_node.end(), '\n'), 400);
}

TEST_F(CleanupTest, TraceNamesEachNodeAndItsKind) {
  auto out = vexa_test::run_captured([this] {
    debug = 1;
    Node* in = graph.make(DEV_INPUT, 0, 0);
    Node* id = graph.make(DEV_I, 1, 0);
    Node* d = graph.make(DEV_DFT, 2, 0);
    in->add_source_edge(id);
    id->add_source_edge(d);
    graph.nodes = {in, id, d};
    hide_weightless_nodes(graph);
    // Ids are known only inside the captured run, so it prints them as its last line for the
    // expected text to be built from.
    std::printf("%s %s %s\n", hex_id(in).c_str(), hex_id(id).c_str(), hex_id(d).c_str());
  }).out;
  // Searching from size - 2 steps over the final newline, so the newline found is the one before
  // the last line.
  std::istringstream ids(out.substr(out.rfind('\n', out.size() - 2) + 1));
  std::string in, id, d;
  ids >> in >> id >> d;
  EXPECT_EQ(out, "hide_weightless_nodes: [" + in + "]:7\nhide_weightless_nodes: [" + id +
                     "]:0\nLocated edge to erase at 0\nhide_weightless_nodes: [" + d + "]:2\n" + in + " " + id + " " +
                     d + "\n");
}

TEST_F(CleanupTest, CompactionClosesEmptyStages) {
  struct Case {
    int output_stage;
    std::vector<int> before, after;
  };
  for (const Case& c : {
           Case{4, {0, 1, 2, 4, 0, 4}, {0, 1, 2, 3, 0, 3}},
           Case{6, {3, 0, 6, 3}, {1, 0, 2, 1}},     // a stage emptied by the clean-up moves the rest down
           Case{2, {0, 9, 5}, {0, 2, 1}},           // stages above the output stage are counted too
           Case{0, {-3, 0, 2}, {0, 1, 2}},          // and so are stages below 0
           Case{3, {}, {}},
       }) {
    graph = NodeGraph();
    for (int s : c.before) add(DEV_DFT, 0, s);
    compact_stages(graph, c.output_stage);
    std::vector<int> after;
    for (Node* n : graph.nodes) after.push_back(n->stage);
    EXPECT_EQ(after, c.after) << "output stage " << c.output_stage;
  }
}

TEST_F(CleanupTest, CompactionTrace) {
  auto out = vexa_test::run_captured([this] {
    debug = 1;
    Node* a = graph.make(DEV_INPUT, 0, 0);
    Node* b = graph.make(DEV_OUTPUT, 0, 0);
    b->stage = 3;
    graph.nodes = {a, b};
    compact_stages(graph, 3);
    std::printf("%s %s\n", hex_id(a).c_str(), hex_id(b).c_str());
  }).out;
  std::istringstream ids(out.substr(out.rfind('\n', out.size() - 2) + 1));
  std::string a, b;
  ids >> a >> b;
  // Empty stages 1 and 2 print no line; stage 3 is the second one in use and becomes 1.
  EXPECT_EQ(out, "[" + a + "] adding to stage:0\n[" + b + "] adding to stage:3\n[0] stage:0 is not empty\n" +
                     "[1] stage:3 is not empty\nnode[" + a + "] is in stage 0\nnode[" + b + "] is in stage 1\n" + a +
                     " " + b + "\n");
}

TEST_F(CleanupTest, SetAllVisibleMarksEveryListedNode) {
  Node* a = add(DEV_I);
  Node* b = add(DEV_DFT);
  // Created but not listed, so it must stay untouched.
  Node* outside = graph.make(DEV_DFT, 1, 0);
  set_all_visible(graph);
  EXPECT_TRUE(a->visible);
  EXPECT_TRUE(b->visible);
  EXPECT_FALSE(outside->visible);
}

}  // namespace
