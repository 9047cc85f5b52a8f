#include "output/metis_funcs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "driver/vexa_gl.h"
#include "graph/node.h"
#include "tests/test_support.h"
#include "util/trace.h"

namespace {

using vexa_test::run_captured;
using vexa_test::TempDir;

const char kWorkedWeights[] = "DFT 2 5\nINPUT 1\nOUTPUT 1\nROOT 0";

class MetisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_weights();
    g_all_nodes.clear();
    debug = 0;
    g_name = "out";
  }
  void TearDown() override {
    clear_weights();
    g_all_nodes.clear();
    debug = 0;
  }
  // The entries stay allocated: the reader keeps them until the process ends.
  static void clear_weights() { g_node_weights.clear(); }

  // Reads `contents` as a weight file.
  /// Reads `contents` as a weight file and answers its path.
  std::string read_weights(const std::string& contents) {
    dir_.write("w.def", contents);
    read_weight_file(dir_.file("w.def"));
    return dir_.file("w.def");
  }

  Node* add(Device_Type type, int size, int stage, int level) {
    Node* n = new_node(type, size, 0);
    n->stage = stage;
    n->level = level;
    n->visible = true;
    g_all_nodes.push_back(n);
    return n;
  }

  // The cleaned graph of DFT_{2}: D, I0, I1, O0, O1 in the list, and the root above the inputs.
  Node* build_dft2() {
    Node* d = add(DEV_DFT, 2, 1, 1);
    Node* i0 = add(DEV_INPUT, 0, 0, 0);
    Node* i1 = add(DEV_INPUT, 0, 0, 1);
    Node* o0 = add(DEV_OUTPUT, 0, 2, 0);
    Node* o1 = add(DEV_OUTPUT, 0, 2, 1);
    Node* root = new_node();
    root->type = DEV_ROOT;
    i0->add_source_edge(d);
    root->add_source_edge(i0);
    i1->add_source_edge(d);
    root->add_source_edge(i1);
    o0->add_dest_edge(d);
    o1->add_dest_edge(d);
    return root;
  }

  // Runs to_metis_format in a child inside dir_, then prints the vertex numbers and list size.
  vexa_test::Captured write_metis(Node* root) {
    return run_captured([&] {
      if (chdir(dir_.path().c_str()) != 0) std::_Exit(99);
      to_metis_format(root);
      std::printf("index:");
      for (const Node* n : g_all_nodes) std::printf(" %d", n->index);
      std::printf(" root %d list %d\n", root->index, static_cast<int>(g_all_nodes.size()));
    });
  }

  TempDir dir_;
};

struct Entry {
  Device_Type type;
  int size;
  int weight;
  bool operator==(const Entry& o) const { return type == o.type && size == o.size && weight == o.weight; }
};

std::vector<Entry> table() {
  std::vector<Entry> out;
  for (const Node_Weight* w : g_node_weights) out.push_back({w->get_type(), w->get_size(), w->get_weight()});
  return out;
}

TEST_F(MetisTest, WeightFileRules) {
  struct File_Case {
    const char* name;
    std::string contents;
    std::vector<Entry> entries;
  };
  const File_Case cases[] = {
      {"empty file", "", {}},
      {"every key", "INPUT 1\nOUTPUT 2\nROOT 3\nU 4\nUT 5\nT 6\nDFT 8 7\n",
       {{DEV_INPUT, 0, 1}, {DEV_OUTPUT, 0, 2}, {DEV_ROOT, 0, 3}, {DEV_U, 0, 4}, {DEV_UT, 0, 5},
        {DEV_T, 0, 6}, {DEV_DFT, 8, 7}}},
      {"too few words", "INPUT\nDFT 8\n\n   \n", {}},
      {"unknown keys", "input 3\nINPUT\t3\n# INPUT 1\ndht 4 2\nI 1\nPERM 1\nDCT4 1\n", {}},
      {"transforms priced by size", "DHT 4 2\nDCT 8 3\nDHT 5\n", {{DEV_DHT, 4, 2}, {DEV_DCT, 8, 3}}},
      {"malformed numbers", "INPUT abc\nOUTPUT -1\nT 70000\nU 12xy\nDFT -2 65536\n",
       {{DEV_INPUT, 0, 0}, {DEV_OUTPUT, 0, 65535}, {DEV_T, 0, 4464}, {DEV_U, 0, 12},
        {DEV_DFT, 65534, 0}}},
      {"blanks anywhere", "   DFT    4   9   \n  ROOT 0", {{DEV_DFT, 4, 9}, {DEV_ROOT, 0, 0}}},
      {"extra words", "DFT 2 5 and more\nINPUT 1 2\n", {{DEV_DFT, 2, 5}, {DEV_INPUT, 0, 1}}},
      {"carriage returns", "DFT 2 5\r\nINPUT 1\r\nROOT\r\n", {{DEV_DFT, 2, 5}, {DEV_INPUT, 0, 1}}},
      {"duplicates kept in order", "T 1\nT 2\n", {{DEV_T, 0, 1}, {DEV_T, 0, 2}}},
  };
  for (const File_Case& c : cases) {
    clear_weights();
    read_weights(c.contents);
    EXPECT_EQ(table(), c.entries) << c.name;
  }
}

TEST_F(MetisTest, LookUpTakesTheFirstEntryAndCutsDftSizes) {
  read_weights("T 3\nT 9\nDFT 2 5\nDFT 2 6\nDFT 4 8\nINPUT 1\n");
  EXPECT_EQ(assign_node_weight(new_node(DEV_T, 16, 5)), 3);  // size ignored for non-DFT kinds
  EXPECT_EQ(assign_node_weight(new_node(DEV_DFT, 2, 0)), 5);
  EXPECT_EQ(assign_node_weight(new_node(DEV_DFT, 4, 0)), 8);
  EXPECT_EQ(assign_node_weight(new_node(DEV_DFT, 65538, 0)), 5);  // 65538 agrees with 2 modulo 65536
  EXPECT_EQ(assign_node_weight(new_node(DEV_INPUT, 0, 0)), 1);
  // Hartley and cosine blocks are priced by size like Fourier blocks, each kind on its own.
  read_weights("DHT 4 12\nDCT 4 13\nDCT 8 14\n");
  EXPECT_EQ(assign_node_weight(new_node(DEV_DHT, 4, 0)), 12);
  EXPECT_EQ(assign_node_weight(new_node(DEV_DCT, 4, 0)), 13);
  EXPECT_EQ(assign_node_weight(new_node(DEV_DCT, 8, 0)), 14);
  // Entries read after a look-up are found too, and do not displace earlier ones.
  read_weights("OUTPUT 4\nT 11\n");
  EXPECT_EQ(assign_node_weight(new_node(DEV_OUTPUT, 0, 0)), 4);
  EXPECT_EQ(assign_node_weight(new_node(DEV_T, 0, 0)), 3);
  // A table replaced wholesale is indexed afresh.
  clear_weights();
  read_weights("T 21\n");
  EXPECT_EQ(assign_node_weight(new_node(DEV_T, 0, 0)), 21);
}

TEST_F(MetisTest, MissingEntryEndsTheRunWithItsKind) {
  struct Missing_Case {
    const char* file;
    Device_Type type;
    int size;
    const char* message;
    const char* detail;  // what follows "the weight file 'PATH' has no entry for "
  };
  const Missing_Case cases[] = {
      {"DFT 2 1\nINPUT 1\nOUTPUT 1\nROOT 1\nU 1\nUT 1\nT 1\n", DEV_DHT, 4,
       "Node weight for type: DHT not found, please specify in weight definition file\n", "DHT of size 4"},
      {"DFT 2 1\nDFT 4 1\nDFT 8 1\n", DEV_DFT, 16,
       "Node weight for type: DFT size: 16 not found, please specify in weight definition file\n",
       "DFT of size 16"},
      {"DFT 2 1\nDFT 4 1\nDFT 8 1\n", DEV_DFT, 65552,
       "Node weight for type: DFT size: 65552 not found, please specify in weight definition file\n",
       "DFT of size 65552"},
      {"", DEV_INPUT, 0, "Node weight for type: INPUT not found, please specify in weight definition file\n",
       "INPUT"},
      {"DCT 4 1\nDHT 8 1\n", DEV_DCT, 8,
       "Node weight for type: DCT not found, please specify in weight definition file\n", "DCT of size 8"},
      {"", DEV_CHANNEL, 0, "Node weight for type: Channel not found, please specify in weight definition file\n",
       "Channel"},
  };
  for (const Missing_Case& c : cases) {
    clear_weights();
    std::string path = read_weights(c.file);
    Node* n = new_node(c.type, c.size, 0);
    auto r = run_captured([&] { assign_node_weight(n); });
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_EQ(r.out, c.message);
    EXPECT_EQ(r.err, "vexa_gl: the weight file '" + path + "' has no entry for " + c.detail + "\n");
  }
}

TEST_F(MetisTest, WeightFileTraceListsTheEntries) {
  dir_.write("w.def", "DFT 2 5\nROOT 0\n");
  std::string path = dir_.file("w.def");
  auto r = run_captured([&] {
    debug = -1;
    read_weight_file(path);
  });
  EXPECT_EQ(r.out, "Opening file: " + path + "\nCreated the following Node Weight entries:\n"
                   "Device Type: 2, Size: 2, Weight: 5\nDevice Type: 6, Size: 0, Weight: 0\n");
}

TEST_F(MetisTest, UnreadableWeightFileEndsTheRun) {
  std::string path = dir_.file("absent.def");
  auto r = run_captured([&] { read_weight_file(path); });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Could not open file: " + path + " . exiting program.\n");
  EXPECT_EQ(r.err, "vexa_gl: cannot read the weight file '" + path + "': No such file or directory\n");
  // A directory would open and read as an empty table.
  r = run_captured([&] { read_weight_file(dir_.path()); });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Could not open file: " + dir_.path() + " . exiting program.\n");
  EXPECT_EQ(r.err, "vexa_gl: cannot read the weight file '" + dir_.path() + "': Is a directory\n");
}

TEST_F(MetisTest, WritesTheWorkedExampleOfDft2) {
  Node* root = build_dft2();
  dir_.write("weight.def", kWorkedWeights);
  auto r = write_metis(root);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Created file: out.gph\nindex: 0 1 2 3 4 root 5 list 5\n");
  EXPECT_EQ(dir_.read("out.gph"),
            "6 6 11 1\n5 4 1 5 1 2 1 3 1\n1 1 1 6 0\n1 1 1 6 0\n1 1 1\n1 1 1\n0 2 0 3 0\n");
  EXPECT_EQ(dir_.read("out.stg"), "1 2 2 0\n0 7 0 0\n0 7 0 0\n2 8 0 0\n2 8 0 0\n0 6 0 0\n");
}

TEST_F(MetisTest, HiddenNodesGetNoVertexAndParallelEdgesRepeat) {
  Node* a = add(DEV_DFT, 2, 0, 0);
  Node* hidden = add(DEV_I, 2, 1, 0);
  hidden->visible = false;
  Node* b = add(DEV_DFT, 2, 2, 0);
  a->add_source_edge(b);
  a->add_source_edge(b);
  Node* root = new_node();
  root->type = DEV_ROOT;
  root->add_source_edge(a);
  dir_.write("weight.def", "DFT 2 5\nROOT 0\n");
  auto r = write_metis(root);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Created file: out.gph\nindex: 0 -1 1 root 2 list 3\n");
  EXPECT_EQ(dir_.read("out.gph"), "3 3 11 1\n5 2 1 2 1 3 0\n5 1 1 1 1\n0 1 0\n");
  EXPECT_EQ(dir_.read("out.stg"), "0 2 2 0\n2 2 2 0\n0 6 0 0\n");
}

TEST_F(MetisTest, DebugTraceKeepsItsOrder) {
  Node* root = build_dft2();
  dir_.write("weight.def", kWorkedWeights);
  auto r = run_captured([&] {
    if (chdir(dir_.path().c_str()) != 0) std::_Exit(99);
    debug = 1;
    to_metis_format(root);
  });
  EXPECT_EQ(r.status, 0);
  const std::string& out = r.out;
  size_t opening = out.find("\n\nTO_METIS_FORMAT: Opening file \n");
  size_t first = out.find("TO_METIS_FORMAT: Considering [0]: Node [");
  size_t last = out.find("TO_METIS_FORMAT: Considering [5]: Node [");
  size_t got = out.find("TO_METIS_FORMAT: Got 6 visible nodes and 6 edges\n");
  size_t created = out.find("Created file: out.gph\n");
  ASSERT_NE(opening, std::string::npos);
  EXPECT_LT(opening, first);
  EXPECT_LT(first, last);
  EXPECT_LT(last, got);
  EXPECT_LT(got, created);
  EXPECT_EQ(out.substr(created), "Created file: out.gph\nTO_METIS_FORMAT: FINISHED\n");
  size_t visible = 0;
  for (size_t p = out.find("Is visible!\n"); p != std::string::npos; p = out.find("Is visible!\n", p + 1)) ++visible;
  EXPECT_EQ(visible, 6u);
}

TEST_F(MetisTest, MissingEntryLeavesNoNewMetisFiles) {
  Node* root = build_dft2();
  dir_.write("weight.def", "DFT 2 5\nINPUT 1\nROOT 0\n");  // no OUTPUT entry
  dir_.write("out.gph", "old graph\n");
  auto r = write_metis(root);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Node weight for type: OUTPUT not found, please specify in weight definition file\n");
  EXPECT_EQ(dir_.read("out.gph"), "old graph\n");
  EXPECT_FALSE(dir_.exists("out.stg"));
}

TEST_F(MetisTest, MissingWeightFileCreatesNothing) {
  Node* root = build_dft2();
  auto r = write_metis(root);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Could not open file: weight.def . exiting program.\n");
  EXPECT_FALSE(dir_.exists("out.gph"));
  EXPECT_FALSE(dir_.exists("out.stg"));
}

TEST_F(MetisTest, UnwritableDirectoryEndsTheRun) {
  Node* root = build_dft2();
  dir_.write("weight.def", kWorkedWeights);
  g_name = "nodir/out";
  auto r = write_metis(root);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Could not create file: nodir/out.gph . exiting program.\n");
}

}  // namespace
