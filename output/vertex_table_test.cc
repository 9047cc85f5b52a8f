/*
 * Compares the table of a six-vertex graph with its exact text, first with weights alone and then
 * with every column filled. A last test writes the file and holds it to vertex_table_text, so the
 * format itself is spelled out only in the text tests.
 */
#include "output/vertex_table.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "graph/graph_test_util.h"
#include "tests/test_support.h"

namespace {

// One weight per vertex, the root last. VertexColumns holds spans, which own nothing, so the
// vectors behind them must outlive it.
const std::vector<int32_t> kWeight = {5, 1, 1, 1, 1, 0};

TEST(VertexTable, EmptyColumnsWhereNoEngineRan) {
  VertexColumns c;
  c.weight = kWeight;
  EXPECT_EQ(vertex_table_text(vexa_test::dft2_cleaned_graph(), c),
            "vertex,stage,level,kind,size,weight,part,element,unit,start,finish\n"
            "1,1,1,DFT,2,5,,,,,\n"
            "2,0,0,INPUT,0,1,,,,,\n"
            "3,0,1,INPUT,0,1,,,,,\n"
            "4,2,0,OUTPUT,0,1,,,,,\n"
            "5,2,1,OUTPUT,0,1,,,,,\n"
            "6,0,0,ROOT,0,0,,,,,\n");
}

TEST(VertexTable, EnginesFillTheirColumnsAndTheRootKeepsNoSchedule) {
  const std::vector<int32_t> part = {1, 0, 1, 0, 1, 0};
  // The root's -1 leaves its element blank, while its part of 0 above is printed as 0.
  const std::vector<int32_t> element = {1, 0, 1, 0, 1, -1};
  const std::vector<int32_t> unit = {0, 0, 1, 0, 0, -1};
  // 4000000000 is above the 32-bit signed maximum of 2147483647, so row 4 shows that cycles keep
  // their 64 bits.
  const std::vector<int64_t> start = {1, 0, 0, 4000000000LL, 3, -1};
  const std::vector<int64_t> finish = {3, 1, 1, 4000000001LL, 4, -1};
  VertexColumns c{kWeight, part, element, unit, start, finish};
  EXPECT_EQ(vertex_table_text(vexa_test::dft2_cleaned_graph(), c),
            "vertex,stage,level,kind,size,weight,part,element,unit,start,finish\n"
            "1,1,1,DFT,2,5,1,1,0,1,3\n"
            "2,0,0,INPUT,0,1,0,0,0,0,1\n"
            "3,0,1,INPUT,0,1,1,1,1,0,1\n"
            "4,2,0,OUTPUT,0,1,0,0,0,4000000000,4000000001\n"
            "5,2,1,OUTPUT,0,1,1,1,0,3,4\n"
            "6,0,0,ROOT,0,0,0,,,,\n");
}

TEST(VertexTable, FileHoldsTheText) {
  vexa_test::TempDir dir;
  VertexColumns c;
  c.weight = kWeight;
  const DataFlowGraph g = vexa_test::dft2_cleaned_graph();
  // The path is relative, so the file lands in dir only after the chdir; 99 marks a failed one and
  // trips the status check below.
  vexa_test::Captured r = vexa_test::run_captured([&] {
    if (chdir(dir.path().c_str()) != 0) std::_Exit(99);
    write_vertex_table(g, c, "out.csv");
  });
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.read("out.csv"), vertex_table_text(g, c));
  // The finished file must be the only entry, with no temporary one left beside it.
  EXPECT_EQ(vexa_test::entries_of(dir.path()), std::vector<std::string>{"out.csv"});
}

}  // namespace
