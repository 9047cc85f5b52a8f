#include "graph/lowering_trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/evaluate.h"
#include "components/part_arena.h"
#include "graph/forward_lowering.h"
#include "tests/formula_generator.h"
#include "tests/reference_model.h"
#include "tests/test_support.h"

namespace {

using vexa_test::output_of;

// The graph of every device of `formula`, its vertices named, and its output stage.
struct EveryDevice {
  DataFlowGraph graph;
  int64_t output_stage = 0;
  std::vector<uint64_t> kept_ids;
};

EveryDevice every_device(const std::string& formula) {
  EveryDevice e;
  output_of([&] {
    PartArena parts;
    int32_t top = *evaluate_formula(parts, formula);
    e.graph = std::move(*lower_to_graph(parts, top, Lowering::kEveryDevice));
    e.output_stage = output_stage_of(parts, top);
  });
  e.kept_ids = name_vertices(e.graph);
  return e;
}

// The clean-up lines the reference's one-node-at-a-time clean-up gives, its nodes named as `e` names them.
std::string reference_cleanup(const std::string& formula, const EveryDevice& e) {
  int output_stage = 0;
  reference::Graph g = reference::every_device_graph(formula, &output_stage);
  std::vector<int> before(g.nodes.size());
  for (size_t n = 0; n < g.nodes.size(); ++n) before[n] = g.nodes[n].stage;
  std::vector<std::string> lines;
  reference::clean_up(g, output_stage, &lines);
  std::string out;
  for (const std::string& line : lines) {
    int node = 0, kind = 0;
    if (std::sscanf(line.c_str(), "hide %d %d", &node, &kind) == 2) {
      out += "hide_weightless_nodes: [" + vertex_trace_id(e.graph, static_cast<uint32_t>(node)) + "]:" +
             std::to_string(kind) + "\n";
    } else {
      out += "Located edge to erase at " + line.substr(3) + "\n";
    }
  }
  for (int n : g.list) {
    out += "[" + vertex_trace_id(e.graph, static_cast<uint32_t>(n)) + "] adding to stage:" +
           std::to_string(before[n]) + "\n";
  }
  for (int n : g.list) {
    out += "node[" + vertex_trace_id(e.graph, static_cast<uint32_t>(n)) + "] is in stage " +
           std::to_string(g.nodes[n].stage) + "\n";
  }
  return out;
}

// The lines but those naming the stages that are not empty, which the reference does not tell.
std::string without_stage_table(const std::string& text) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at) + 1;
    std::string line = text.substr(at, end - at);
    if (line.find("is not empty") == std::string::npos) out += line;
    at = end;
  }
  return out;
}

void expect_reference_cleanup(const std::string& formula) {
  SCOPED_TRACE(formula);
  EveryDevice e = every_device(formula);
  std::string lines = output_of([&] { trace_cleanup(e.graph, e.output_stage); }, 1);
  EXPECT_EQ(without_stage_table(lines), reference_cleanup(formula, e));
}

// Routing-only chains whose elements come in every order: bypassed from the input's side, from the
// consumer's side, and both, into blocks with many inputs.
TEST(CleanupTrace, TellsTheBypassesAsTheReferenceCleanupMakesThem) {
  const char* formulas[] = {
      "DFT_{2}",
      "[(1,2,3),4] \\times I_{4} \\times [(2,4),4]",
      "DFT_{4} \\times (I_{2} \\otimes [(1,2),2]) \\times [(1,3),(2,4),4] \\times DFT_{4}",
      "(DFT_{2} \\otimes I_{4}) \\times [(2,3,5),(4,7,6),8] \\times (DFT_{2} \\otimes I_{4})",
      "DFT_{4} \\times ([(1,2),2] \\osum T_{2,1}) \\times ((I_{2} \\times [(1,2),2]) \\osum I_{2})",
      "H_{4} \\times G{1 1 2 1} \\times ((UT_{2} \\otimes I_{4}) \\times (U_{2} \\otimes I_{4}))",
      "(M{(1 0 2)(0 1 0)(3 0 1)} \\osum I_{1}) \\times B_{4} \\times [4]",
  };
  for (const char* f : formulas) expect_reference_cleanup(f);
  vexa_test::FormulaGenerator gen(99);
  for (int n = 0; n < 100; ++n) expect_reference_cleanup(gen.formula(1 + n % 6, 1 + (n / 6) % 6, 2 + n % 3));
}

// The stages that stay are numbered densely; the output terminals' stage counts even when nothing
// lies before it.
TEST(CleanupTrace, NamesEveryStageThatStays) {
  EveryDevice e = every_device("DFT_{2} \\times I_{2} \\times DFT_{2}");
  std::string lines = output_of([&] { trace_cleanup(e.graph, e.output_stage); }, 1);
  EXPECT_NE(lines.find("[0] stage:0 is not empty\n[1] stage:1 is not empty\n[2] stage:3 is not empty\n"
                       "[3] stage:5 is not empty\n"),
            std::string::npos)
      << lines;
}

// The table after lowering names, for each port of the top component, the node of the device it
// reaches; the terminals are named in port order.
TEST(LoweringTrace, NamesTheNodesOfThePortsAndTerminals) {
  const std::string formula = "(DFT_{2} \\osum I_{1}) \\times [(2,3),3]";
  EveryDevice e = every_device(formula);
  std::string info, terminals;
  output_of([&] {
    PartArena parts;
    int32_t top = *evaluate_formula(parts, formula);
    info = output_of([&] { std::printf("%s", bound_nodes_info(parts, top, e.graph).c_str()); }, 1);
    terminals = output_of([&] { trace_terminals(e.graph, 3, 3); }, 1);
  });
  // Devices: the permutation's three elements (0-2), then the DFT (3) and the identity element (4).
  auto id = [&e](uint32_t v) { return vertex_trace_id(e.graph, v); };
  EXPECT_NE(info.find("GET_GNODE_INFO(): Begin\nComponent: ["), std::string::npos) << info;
  EXPECT_NE(info.find("] HORIZONTAL\nIn_Ports:3  Out_Ports:3\n[0]\tN:[" + id(0) + "]\tN:[" + id(3) + "]\n[1]\tN:[" +
                      id(1) + "]\tN:[" + id(3) + "]\n[2]\tN:[" + id(2) + "]\tN:[" + id(4) + "]\n"),
            std::string::npos)
      << info;
  EXPECT_EQ(terminals, "CONNECT IO: number of ports 3\nCONNECT IO: Adding INPUT nodes [" + id(5) +
                           "]\nCONNECT IO: Adding INPUT nodes [" + id(6) + "]\nCONNECT IO: Adding INPUT nodes [" +
                           id(7) + "]\nCONNECT IO: Adding OUTPUT nodes [" + id(8) +
                           "]\nCONNECT IO: Adding OUTPUT nodes [" + id(9) + "]\nCONNECT IO: Adding OUTPUT nodes [" +
                           id(10) + "]\n");
  // The vertices that stay: the DFT, the terminals and the root.
  EXPECT_EQ(e.kept_ids, (std::vector<uint64_t>{e.graph.trace_id[3], e.graph.trace_id[5], e.graph.trace_id[6],
                                              e.graph.trace_id[7], e.graph.trace_id[8], e.graph.trace_id[9],
                                              e.graph.trace_id[10], e.graph.trace_id[11]}));
}

TEST(LoweringTrace, WalksEveryComponentDepthFirst) {
  PartArena parts;
  int32_t top = 0;
  output_of([&] { top = *evaluate_formula(parts, "(I_{2} \\otimes DFT_{2}) \\osum DFT_{1}"); });
  std::string lines = output_of([&] { trace_lowering_walk(parts, top); });
  // The sum, its argument's product of two layers (two copies of the DFT, two of the identity), the
  // DFT_{1}.
  const std::string in = "In COMP_TO_NODES ======== \n", done = "COMP_TO_NODES: FINISHED\n";
  EXPECT_EQ(lines, in + in + in + in + in + done + in + in + in + done + "COMP_TO_NODES: INTERCONNECTING PORTS\n" +
                       done + in + done);
}

}  // namespace
