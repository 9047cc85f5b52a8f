#include "view/view_page.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "partition/graph_adapter.h"
#include "tests/test_support.h"

namespace {

using vexa_test::TempDir;

// A DFT block fed by two inputs and feeding two outputs, with the root above the inputs: the graph
// of DFT_{2} in vertex order DFT, INPUT, INPUT, OUTPUT, OUTPUT, ROOT.
PartitionGraph single_dft() {
  PartitionGraph g;
  g.vertex_count = 6;
  g.root = 5;
  g.kind = {2, 7, 7, 8, 8, 6};
  g.size = {2, 0, 0, 0, 0, 0};
  g.stage = {1, 0, 0, 2, 2, 0};
  g.level = {1, 0, 1, 0, 1, 0};
  g.weight = {5, 1, 1, 1, 1, 0};
  g.child_begin = {0, 2, 3, 4, 4, 4, 6};
  g.child = {3, 4, 0, 0, 1, 2};
  build_undirected_adjacency(g);
  return g;
}

std::string page_text(const ViewInput& input) {
  std::FILE* f = std::tmpfile();
  EXPECT_TRUE(write_view_page(f, input));
  std::fflush(f);
  std::rewind(f);
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  return text;
}

TEST(ViewInput, MismatchesAreNamed) {
  PartitionGraph g = single_dft();
  std::vector<int32_t> short_elements = {0, 1};
  std::vector<int32_t> negative_element = {0, 0, -1, 0, 0, 0};
  ViewSchedule short_schedule{{0, 1}, {1, 2}};
  ViewSchedule backwards{{0, 0, 0, 3, 3, 0}, {1, 1, 1, 2, 4, 0}};
  ViewSchedule negative_start{{0, -2, 0, 3, 3, 0}, {1, 1, 1, 4, 4, 0}};
  PartitionGraph stray_child = single_dft();
  stray_child.child[0] = 6;
  PartitionGraph short_arrays = single_dft();
  short_arrays.level.pop_back();

  struct Case {
    const PartitionGraph* graph;
    const std::vector<int32_t>* element;
    const ViewSchedule* schedule;
    std::string problem;
  } cases[] = {
      {&g, nullptr, nullptr, ""},
      {nullptr, nullptr, nullptr, "no graph to show"},
      {&g, &short_elements, nullptr, "the element list has 2 entries for 6 vertices"},
      {&g, &negative_element, nullptr, "vertex 2 has a negative element"},
      {&g, nullptr, &short_schedule, "the schedule has 2 start and 2 finish cycles for 6 vertices"},
      {&g, nullptr, &backwards, "vertex 3 has start cycle 3 and finish cycle 2"},
      {&g, nullptr, &negative_start, "vertex 1 has start cycle -2 and finish cycle 1"},
      {&stray_child, nullptr, nullptr, "a child list names a vertex outside the graph"},
      {&short_arrays, nullptr, nullptr, "the graph's arrays do not match its vertex count"},
  };
  for (const Case& c : cases) {
    ViewInput input;
    input.graph = c.graph;
    input.element = c.element;
    input.schedule = c.schedule;
    EXPECT_EQ(check_view_input(input), c.problem) << c.problem;
  }
}

TEST(ViewPage, EmbedsTheGraphAsNumberArrays) {
  PartitionGraph g = single_dft();
  ViewInput input;
  input.graph = &g;
  input.title = "DFT_{2}";
  std::string page = page_text(input);
  EXPECT_NE(page.find("vertices:6,\nroot:5,\nnodeLimit:1000000,\naggregated:false,\n"), std::string::npos);
  for (const char* array : {"kind:[2,7,7,8,8,6],\n", "size:[2,0,0,0,0,0],\n", "stage:[1,0,0,2,2,0],\n",
                            "level:[1,0,1,0,1,0],\n", "weight:[5,1,1,1,1,0],\n",
                            "childCount:[2,1,1,0,0,2],\n", "child:[3,4,0,0,1,2],\n"}) {
    EXPECT_NE(page.find(array), std::string::npos) << array;
  }
  // Without elements and schedule their arrays are left out (the page puts all on element 0).
  EXPECT_EQ(page.find("element:["), std::string::npos);
  EXPECT_EQ(page.find("start:["), std::string::npos);
  EXPECT_NE(page.find("<title>DFT_{2}</title>"), std::string::npos);
  EXPECT_NE(page.find("<h1 id=\"title\">DFT_{2}</h1>"), std::string::npos);
  EXPECT_EQ(page.rfind("</html>\n"), page.size() - 8);

  std::vector<int32_t> element = {1, 0, 0, 1, 1, 0};
  ViewSchedule schedule{{2, 0, 0, 4, 4, 0}, {4, 1, 1, 5, 5, 0}};
  input.element = &element;
  input.schedule = &schedule;
  page = page_text(input);
  EXPECT_NE(page.find("element:[1,0,0,1,1,0],\n"), std::string::npos);
  EXPECT_NE(page.find("start:[2,0,0,4,4,0],\nfinish:[4,1,1,5,5,0],\n"), std::string::npos);
}

TEST(ViewPage, NeedsNothingFromTheNetworkAndEscapesTheTitle) {
  PartitionGraph g = single_dft();
  ViewInput input;
  input.graph = &g;
  input.title = "M{(1 2)} <script>alert('x')</script> & \"q\"";
  std::string page = page_text(input);
  const std::string escaped = "M{(1 2)} &lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;q&quot;";
  EXPECT_NE(page.find("<title>" + escaped + "</title>"), std::string::npos);
  EXPECT_NE(page.find("<h1 id=\"title\">" + escaped + "</h1>"), std::string::npos);
  EXPECT_EQ(page.find("alert('x')"), std::string::npos);
  for (const char* outside : {"http:", "https:", "src=", "<link", "@import", "url("}) {
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  }
}

TEST(ViewPage, LargeGraphsAreCountedPerStage) {
  PartitionGraph g = single_dft();
  std::vector<int32_t> element = {7, 2, 2, 7, 2, 0};
  ViewInput input;
  input.graph = &g;
  input.element = &element;
  input.node_limit = 4;  // five drawn nodes: one too many
  std::string page = page_text(input);
  EXPECT_NE(page.find("aggregated:true,\n"), std::string::npos);
  EXPECT_NE(page.find("firstStage:0,\nstageCount:[2,1,2],\nstageWork:[2,5,2],\n"), std::string::npos);
  // The root (element 0) is not drawn, so element 0 does not appear.
  EXPECT_NE(page.find("elementIds:[2,7],\nelementCount:[3,2],\n"), std::string::npos);
  EXPECT_EQ(page.find("child:["), std::string::npos);

  input.node_limit = 5;
  EXPECT_NE(page_text(input).find("aggregated:false,\n"), std::string::npos);
}

TEST(ViewPage, EmptyGraph) {
  PartitionGraph g;
  g.child_begin = {0};
  ViewInput input;
  input.graph = &g;
  EXPECT_EQ(check_view_input(input), "");
  EXPECT_EQ(drawn_node_count(g), 0);
  EXPECT_NE(page_text(input).find("vertices:0,\nroot:-1,"), std::string::npos);
}

TEST(ViewPage, FailedWriteIsReported) {
  PartitionGraph g = single_dft();
  ViewInput input;
  input.graph = &g;
  std::FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  EXPECT_FALSE(write_view_page(full, input));
  std::fclose(full);
}

TEST(ViewFile, WrittenWholeOrNotAtAll) {
  TempDir dir;
  PartitionGraph g = single_dft();
  ViewInput input;
  input.graph = &g;
  EXPECT_EQ(write_view_file(dir.file("out.html"), input), "");
  EXPECT_EQ(dir.read("out.html"), page_text(input));
  struct stat st;
  ASSERT_EQ(stat(dir.file("out.html").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IRGRP, 0u) << "the page is readable like the other output files";

  // A directory in the way and a missing directory: a reason, and nothing left behind.
  std::filesystem::create_directory(dir.file("busy.html"));
  EXPECT_NE(write_view_file(dir.file("busy.html"), input), "");
  EXPECT_NE(write_view_file(dir.file("missing/out.html"), input), "");
  std::vector<int32_t> bad = {0};
  input.element = &bad;
  EXPECT_EQ(write_view_file(dir.file("bad.html"), input), "the element list has 1 entries for 6 vertices");
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    ++entries;
    EXPECT_TRUE(e.path().filename() == "out.html" || e.path().filename() == "busy.html") << e.path();
  }
  EXPECT_EQ(entries, 2);
}

}  // namespace
