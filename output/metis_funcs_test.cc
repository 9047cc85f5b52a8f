/*
 * Writes small hand-built graphs through write_metis_files and compares the graph and stage files
 * with texts worked out by hand. A case puts a weight table into a temporary folder, then calls
 * the writer inside run_captured, so that the change of folder and an early end of the run stay in
 * the child while its status and output come back. Vertex numbers follow the order in which
 * vertices are added, and the expected graph texts show them one higher. One case fills the
 * graph's arrays directly, since it needs half a million vertices and no root.
 */
#include "output/metis_funcs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "graph/data_flow_graph.h"
#include "graph/graph_test_util.h"
#include "output/weight_table.h"
#include "tests/test_support.h"
#include "util/trace.h"

namespace {

using vexa_test::run_captured;
using vexa_test::TempDir;

// A DFT of size 2 weighs 5, an input or output 1 and the root 0; these numbers open the vertex
// lines in the expected graph files.
const char kWorkedWeights[] = "DFT 2 5\nINPUT 1\nOUTPUT 1\nROOT 0";

class MetisTest : public ::testing::Test {
 protected:
  // debug is global, so tracing is put off before and after each test; otherwise trace lines would
  // mix into the output that the tests compare whole.
  void SetUp() override { debug = 0; }
  void TearDown() override { debug = 0; }

  // Returns the number of the new vertex, which the edges are then built from. The twiddle index
  // is fixed at 0, as neither file lists it.
  uint32_t add(DeviceKind kind, int size, int stage, int level) { return graph.add(kind, size, 0, stage, level); }

  // The cleaned graph of DFT_{2}: D, I0, I1, O0, O1, and the root above the inputs last.
  void build_dft2() {
    // The order of these calls fixes the numbers 0 to 5. The root has to come last, because the
    // writer takes the last vertex for it.
    uint32_t d = add(DEV_DFT, 2, 1, 1);
    uint32_t i0 = add(DEV_INPUT, 0, 0, 0);
    uint32_t i1 = add(DEV_INPUT, 0, 0, 1);
    uint32_t o0 = add(DEV_OUTPUT, 0, 2, 0);
    uint32_t o1 = add(DEV_OUTPUT, 0, 2, 1);
    uint32_t root = add(DEV_ROOT, 0, 0, 0);
    // An edge runs from parent to child. Of the six, the two that leave the root are written with
    // weight 0 at both of their ends, the other four with 1.
    graph.edge(i0, d);
    graph.edge(root, i0);
    graph.edge(i1, d);
    graph.edge(root, i1);
    graph.edge(d, o0);
    graph.edge(d, o1);
  }

  // Writes the METIS files of the graph as `name` in a child inside dir_, with the weights of
  // `weight_file` in dir_.
  vexa_test::Captured write_metis(std::span<const int32_t> element = {}, const std::string& name = "out",
                                  const std::string& weight_file = "weight.def") {
    // Relative names keep the temporary folder's path out of the messages. Status 99 marks a
    // failed chdir, apart from the 1 of a fatal end.
    DataFlowGraph g = graph.build();
    return run_captured([&] {
      if (chdir(dir_.path().c_str()) != 0) std::_Exit(99);
      write_metis_files(g, read_weight_table(weight_file), name, element);
    });
  }

  TempDir dir_;
  vexa_test::GraphBuilder graph;
};

TEST_F(MetisTest, WritesTheWorkedExampleOfDft2) {
  build_dft2();
  dir_.write("weight.def", kWorkedWeights);
  auto r = write_metis();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Created file: out.gph\n");
  // The second line is D: weight 5, children 3 and 4 written as "4 1 5 1", then parents 1 and 2 as
  // "2 1 3 1". An input's line ends in "6 0", its edge to the root.
  EXPECT_EQ(dir_.read("out.gph"),
            "6 6 11 1\n5 4 1 5 1 2 1 3 1\n1 1 1 6 0\n1 1 1 6 0\n1 1 1\n1 1 1\n0 2 0 3 0\n");
  EXPECT_EQ(dir_.read("out.stg"), "1 2 2 0\n0 7 0 0\n0 7 0 0\n2 8 0 0\n2 8 0 0\n0 6 0 0\n");
}

TEST_F(MetisTest, StageFileNamesEachVertexElementAndTheRootOnZero) {
  build_dft2();
  dir_.write("weight.def", kWorkedWeights);
  // The root's entry is 9, yet its line must end in 0: the writer overrides the root's part
  // whatever the list holds.
  const std::vector<int32_t> element = {3, 1, 2, 1, 0, 9};
  auto r = write_metis(element);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(dir_.read("out.stg"), "1 2 2 3\n0 7 0 1\n0 7 0 2\n2 8 0 1\n2 8 0 0\n0 6 0 0\n");
}

TEST_F(MetisTest, Metis5FormReplacesTheDirectedGraph) {
  build_dft2();
  dir_.write("weight.def", kWorkedWeights);
  // D with both inputs and both outputs; the root has no neighbours.
  const std::vector<int64_t> begin = {0, 4, 5, 6, 7, 8, 8};
  // Each of the four edges stands here twice, once per end, so the header's count is 8 / 2 = 4.
  // Neighbours are 0-based here and 1-based in the file. The root's list is empty, as its begin
  // and end are both 8, and its line is just its weight.
  const std::vector<int32_t> neighbour = {1, 2, 3, 4, 0, 0, 0, 0};
  const std::vector<int32_t> weight(8, 1);
  // The struct holds spans only, so the three vectors must outlive the call that writes them.
  UndirectedEdges edges{begin, neighbour, weight};
  DataFlowGraph g = graph.build();
  auto r = run_captured([&] {
    if (chdir(dir_.path().c_str()) != 0) std::_Exit(99);
    write_metis_files(g, read_weight_table("weight.def"), "out", {}, &edges);
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Created file: out.gph\n");
  EXPECT_EQ(dir_.read("out.gph"), "6 4 011\n5 2 1 3 1 4 1 5 1\n1 1 1\n1 1 1\n1 1 1\n1 1 1\n0\n");
  EXPECT_EQ(dir_.read("out.stg"), "1 2 2 0\n0 7 0 0\n0 7 0 0\n2 8 0 0\n2 8 0 0\n0 6 0 0\n");
}

TEST_F(MetisTest, LongNeighbourListsAreWrittenWhole) {
  // The root above 3000 inputs: its line is far longer than one record.
  std::string root_line = "0";
  // The root's 3000 pairs take nearly 20000 bytes against a record of 4096. The writer renews its
  // cursor after every 64 pairs, 46 times in this line, and the last 56 pairs go out with the
  // line's end.
  std::string input_lines;
  for (int i = 0; i < 3000; ++i) {
    add(DEV_INPUT, 0, 0, i);
    root_line += " " + std::to_string(i + 1) + " 0";
    input_lines += "1 3001 0\n";
  }
  // The root gets number 3000, which is the 3001 in each input's line.
  uint32_t root = add(DEV_ROOT, 0, 0, 0);
  for (uint32_t i = 0; i < 3000; ++i) graph.edge(root, i);
  dir_.write("weight.def", kWorkedWeights);
  auto r = write_metis();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(dir_.read("out.gph"), "3001 3000 11 1\n" + input_lines + root_line + "\n");
}

TEST(MetisFiles, GraphsLargeEnoughForWorkerThreadsAreWrittenInOrder) {
  // A chain of half a million butterflies, across a hundred stages: the graph file is large enough
  // to be formatted in blocks on worker threads where the machine has more than one core. The
  // expected text is built line by line.
  const uint32_t n = 500000;
  // No root is added, so the writer compares against a number that no vertex has and each edge
  // weighs 1.
  DataFlowGraph g;
  std::string gph = std::to_string(n) + " " + std::to_string(n - 1) + " 11 1\n";
  std::string stg;
  for (uint32_t v = 0; v < n; ++v) {
    g.kind.push_back(DEV_DFT);
    g.size.push_back(2);
    g.twiddle_index.push_back(0);
    g.stage.push_back(static_cast<int32_t>(v % 100));
    g.level.push_back(0);
    if (v + 1 < n) g.child.push_back(v + 1);
    // A list's end is noted after its push, so the last vertex, which has no child, gets an empty
    // list.
    g.child_begin.push_back(static_cast<uint32_t>(g.child.size()));
    if (v > 0) g.parent.push_back(v - 1);
    g.parent_begin.push_back(static_cast<uint32_t>(g.parent.size()));
    // Children come before parents: vertex 1 gives "5 3 1 1 1", while the first vertex has only a
    // child and the last only a parent.
    gph += "5";
    if (v + 1 < n) gph += " " + std::to_string(v + 2) + " 1";
    if (v > 0) gph += " " + std::to_string(v) + " 1";
    gph += "\n";
    stg += std::to_string(v % 100) + " 2 2 0\n";
  }
  TempDir dir;
  dir.write("weight.def", kWorkedWeights);
  auto r = run_captured([&] {
    if (chdir(dir.path().c_str()) != 0) std::_Exit(99);
    write_metis_files(g, read_weight_table("weight.def"), "out");
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Created file: out.gph\n");
  // Compared as a plain truth value, since EXPECT_EQ would print megabytes of text on a mismatch.
  EXPECT_TRUE(dir.read("out.gph") == gph);
  EXPECT_TRUE(dir.read("out.stg") == stg);
}

// Two edges between the same vertices are neither merged nor summed: b appears twice in the line
// of a, and the header counts three edges.
TEST_F(MetisTest, ParallelEdgesRepeat) {
  uint32_t a = add(DEV_DFT, 2, 0, 0);
  uint32_t b = add(DEV_DFT, 2, 2, 0);
  uint32_t root = add(DEV_ROOT, 0, 0, 0);
  graph.edge(a, b);
  graph.edge(a, b);
  graph.edge(root, a);
  dir_.write("weight.def", "DFT 2 5\nROOT 0\n");
  auto r = write_metis();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Created file: out.gph\n");
  EXPECT_EQ(dir_.read("out.gph"), "3 3 11 1\n5 2 1 2 1 3 0\n5 1 1 1 1\n0 1 0\n");
  EXPECT_EQ(dir_.read("out.stg"), "0 2 2 0\n2 2 2 0\n0 6 0 0\n");
}

TEST_F(MetisTest, DebugTraceKeepsItsOrder) {
  build_dft2();
  dir_.write("weight.def", kWorkedWeights);
  DataFlowGraph g = graph.build();
  // One id per vertex; a vertex past the end of this list would be described as "Vertex ..."
  // instead of "Node [...]".
  g.trace_id = {0x5000000001, 0x5000000002, 0x5000000003, 0x5000000004, 0x5000000005, 0x5000000006};
  auto r = run_captured([&] {
    if (chdir(dir_.path().c_str()) != 0) std::_Exit(99);
    debug = 1;
    write_metis_files(g, read_weight_table("weight.def"), "out");
  });
  EXPECT_EQ(r.status, 0);
  const std::string& out = r.out;
  size_t opening = out.find("\n\nTO_METIS_FORMAT: Opening file \n");
  size_t first = out.find("TO_METIS_FORMAT: Considering [0]: Node [");
  size_t last = out.find("TO_METIS_FORMAT: Considering [5]: Node [");
  size_t got = out.find("TO_METIS_FORMAT: Got 6 visible nodes and 6 edges\n");
  size_t created = out.find("Created file: out.gph\n");
  ASSERT_NE(opening, std::string::npos);
  // A line that is not found gives npos, the largest size_t, so the comparison with it on the left
  // fails.
  EXPECT_LT(opening, first);
  EXPECT_LT(first, last);
  EXPECT_LT(last, got);
  EXPECT_LT(got, created);
  EXPECT_EQ(out.substr(created), "Created file: out.gph\nTO_METIS_FORMAT: FINISHED\n");
  // The table comes first, then each vertex's node as the traced run made it.
  EXPECT_EQ(out.find("Opening file: weight.def\nCreated the following Node Weight entries:\n"), 0u);
  EXPECT_NE(out.find("TO_METIS_FORMAT: Considering [5]: Node [5000000006] Type: ROOT Size: 0 Index: 0\n"
                     "Children: [5000000002] [5000000003]\nIs visible!\n"),
            std::string::npos);
  size_t visible = 0;
  for (size_t p = out.find("Is visible!\n"); p != std::string::npos; p = out.find("Is visible!\n", p + 1)) ++visible;
  EXPECT_EQ(visible, 6u);
}

// The weights are looked up before the output files are opened, so the fatal end comes while the
// old graph is untouched and no stage file exists.
TEST_F(MetisTest, MissingEntryLeavesNoNewMetisFiles) {
  build_dft2();
  dir_.write("weight.def", "DFT 2 5\nINPUT 1\nROOT 0\n");  // no OUTPUT entry
  dir_.write("out.gph", "old graph\n");
  auto r = write_metis();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Node weight for type: OUTPUT not found, please specify in weight definition file\n");
  EXPECT_EQ(dir_.read("out.gph"), "old graph\n");
  EXPECT_FALSE(dir_.exists("out.stg"));
}

TEST_F(MetisTest, UnwritableDirectoryEndsTheRun) {
  build_dft2();
  dir_.write("weight.def", kWorkedWeights);
  // The graph file is opened first, so the message names the .gph and not the .stg.
  auto r = write_metis({}, "nodir/out");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Could not create file: nodir/out.gph . exiting program.\n");
}

}  // namespace
