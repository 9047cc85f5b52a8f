/*
 * Checks how a weights file is parsed into entries, how a weight is looked up by kind and size,
 * and how a graph's vertices get their weights. Most tests write a small file into a temporary
 * directory, read it back as a table and compare entries or lookups with values worked out by
 * hand. Calls that print or end the process go through run_captured, so that exit status, standard
 * output and standard error can be compared as exact text. The trace switch is a global, so it is
 * cleared around every test.
 */
#include "output/weight_table.h"

#include <gtest/gtest.h>

#include "graph/data_flow_graph.h"
#include "tests/test_support.h"
#include "util/install_dirs.h"
#include "util/trace.h"

namespace {

using vexa_test::run_captured;
using vexa_test::TempDir;

class WeightTableTest : public ::testing::Test {
 protected:
  void SetUp() override { debug = 0; }
  void TearDown() override { debug = 0; }

  /// Reads `contents` as a weights file.
  WeightTable read(const std::string& contents) {
    // Each call overwrites the same w.def. The table remembers the path it was read from, which
    // the trace and the missing-entry message print later.
    dir_.write("w.def", contents);
    return read_weight_table(dir_.file("w.def"));
  }

  TempDir dir_;
};

TEST_F(WeightTableTest, FileRules) {
  struct File_Case {
    const char* name;
    std::string contents;
    std::vector<WeightEntry> entries;
  };
  // Entries are kind, size and weight. A kind priced by size needs three words, so "DHT 5" is
  // dropped, and the others store size 0. Numbers are read up to the first character that is no
  // digit and then cut to 16 bits: 70000 becomes 70000 - 65536 = 4464, -1 becomes 65535 and 65536
  // becomes 0. Only a blank separates words, so "INPUT\t3" is one unknown key.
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
  for (const File_Case& c : cases) EXPECT_EQ(read(c.contents).entries, c.entries) << c.name;
}

TEST_F(WeightTableTest, LookUpTakesTheFirstEntryAndCutsSizes) {
  // T and DFT of size 2 appear twice with different weights, so a lookup that took the last entry
  // would return 9 or 6.
  WeightTable t = read("T 3\nT 9\nDFT 2 5\nDFT 2 6\nDFT 4 8\nINPUT 1\nDHT 4 12\nDCT 4 13\nDCT 8 14\n");
  struct Look_Up {
    DeviceKind kind;
    int32_t size;
    int32_t weight;
  };
  // A weight of -1 stands for no entry. DHT of size 8 must miss although DCT has that size.
  const Look_Up cases[] = {
      {DEV_T, 16, 3},      // size ignored for kinds priced once; the first T wins
      {DEV_DFT, 2, 5},     {DEV_DFT, 4, 8},
      {DEV_DFT, 65538, 5},  // 65538 agrees with 2 modulo 65536
      {DEV_INPUT, 0, 1},
      // Hartley and cosine blocks are priced by size like Fourier blocks, each kind on its own.
      {DEV_DHT, 4, 12},    {DEV_DCT, 4, 13},  {DEV_DCT, 8, 14},
      {DEV_DHT, 8, -1},    {DEV_DFT, 8, -1},  {DEV_OUTPUT, 0, -1}, {DEV_ROOT, 0, -1},
  };
  for (const Look_Up& c : cases) {
    EXPECT_EQ(find_weight(t, c.kind, c.size), c.weight) << kind_label(c.kind) << " " << c.size;
  }
}

TEST_F(WeightTableTest, VertexWeightsOrEndAtTheFirstMissingEntry) {
  DataFlowGraph g;
  g.kind = {DEV_INPUT, DEV_DFT, DEV_DFT, DEV_OUTPUT};
  g.size = {0, 2, 2, 0};
  WeightTable t = weight_table_of({{DEV_DFT, 2, 5}, {DEV_INPUT, 0, 1}, {DEV_OUTPUT, 0, 7}});
  // Weights come back in vertex order, not table order, and both DFT vertices share one entry.
  EXPECT_EQ(vertex_weights(g, t), (std::vector<int32_t>{1, 5, 5, 7}));

  // A vertex without an entry between priced ones ends the run with its kind and size.

  struct Missing_Case {
    DeviceKind kind;
    int32_t size;
    const char* message;
    const char* detail;  // what follows "has no entry for "
  };
  // Standard output gives the size for DFT only, while standard error gives it for DHT and DCT
  // too. Size 65552 is 16 modulo 65536 and still misses, and both messages show it uncut.
  const Missing_Case cases[] = {
      {DEV_DHT, 4, "Node weight for type: DHT not found, please specify in weight definition file\n", "DHT of size 4"},
      {DEV_DFT, 16, "Node weight for type: DFT size: 16 not found, please specify in weight definition file\n",
       "DFT of size 16"},
      {DEV_DFT, 65552, "Node weight for type: DFT size: 65552 not found, please specify in weight definition file\n",
       "DFT of size 65552"},
      {DEV_DCT, 8, "Node weight for type: DCT not found, please specify in weight definition file\n", "DCT of size 8"},
      {DEV_ROOT, 0, "Node weight for type: ROOT not found, please specify in weight definition file\n", "ROOT"},
      {DEV_CHANNEL, 0, "Node weight for type: Channel not found, please specify in weight definition file\n",
       "Channel"},
  };
  dir_.write("w.def", "DFT 2 5\nINPUT 1\nOUTPUT 7\n");
  WeightTable from_file = read_weight_table(dir_.file("w.def"));
  for (const Missing_Case& c : cases) {
    DataFlowGraph missing;
    // The unpriced vertex sits between two priced ones, so the failure can only come from it.
    missing.kind = {DEV_INPUT, c.kind, DEV_OUTPUT};
    missing.size = {0, c.size, 0};
    auto r = run_captured([&] { vertex_weights(missing, from_file); });
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_EQ(r.out, c.message);
    EXPECT_EQ(r.err, "vexa_gl: the weight file '" + dir_.file("w.def") + "' has no entry for " + c.detail + "\n");
  }
  // A table made in memory is named as a table.
  DataFlowGraph root_only;
  root_only.kind = {DEV_ROOT};
  root_only.size = {0};
  auto r = run_captured([&] { vertex_weights(root_only, t); });
  EXPECT_EQ(r.err, "vexa_gl: the weight table has no entry for ROOT\n");
}

TEST_F(WeightTableTest, TraceListsTheFileAndItsEntries) {
  WeightTable t = read("DFT 2 5\nROOT 0\n");
  // The table was read before this capture, so the "Opening file" line expected below is printed
  // by trace_weight_table and not by the read.
  auto r = run_captured([&] { trace_weight_table(t); });
  EXPECT_EQ(r.out, "");
  r = run_captured([&] {
    // Tracing is switched on inside the captured call, after the file was read.
    debug = -1;
    trace_weight_table(t);
  });
  EXPECT_EQ(r.out, "Opening file: " + dir_.file("w.def") + "\nCreated the following Node Weight entries:\n"
                   "Device Type: 2, Size: 2, Weight: 5\nDevice Type: 6, Size: 0, Weight: 0\n");
}

TEST_F(WeightTableTest, UnreadableFileEndsTheRun) {
  std::string path = dir_.file("absent.def");
  auto r = run_captured([&] { read_weight_table(path); });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Could not open file: " + path + " . exiting program.\n");
  // The line says where the tool's own table is installed and how to use it.
  const std::string hint =
      "; give a table with -weights FILE, e.g. the one installed with the tool: -weights " + installed_data_dir() +
      "/weight.def\n";
  EXPECT_EQ(r.err, "vexa_gl: cannot read the weight file '" + path + "': No such file or directory" + hint);
  // A directory would open and read as an empty table.
  r = run_captured([&] { read_weight_table(dir_.path()); });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Could not open file: " + dir_.path() + " . exiting program.\n");
  EXPECT_EQ(r.err, "vexa_gl: cannot read the weight file '" + dir_.path() + "': Is a directory" + hint);
  // A read error is one, not a table that lacks the entries the file was read for.
  r = run_captured([&] { read_weight_table("/proc/self/mem"); });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Could not open file: /proc/self/mem . exiting program.\n");
  EXPECT_EQ(r.err, "vexa_gl: cannot read the weight file '/proc/self/mem': read error: Input/output error" + hint);
}

}  // namespace
