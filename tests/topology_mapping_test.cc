// End-to-end runs of the mapping onto a chip topology (-top) and its annealing (-sa): the mapped cost
// is recomputed from NAME.gph, the part file and the topology's own distances.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

using vexa_test::Captured;
using vexa_test::run_tool;
using vexa_test::TempDir;

// Ends in a slash, so a topology name is appended directly.
const std::string kExamples = std::string(VEXA_SOURCE_DIR) + "/examples/";

// The path is relative to the source tree. A file that cannot be opened gives an empty string, not
// a test failure.
std::string read_source_file(const std::string& path) {
  std::ifstream f(std::string(VEXA_SOURCE_DIR) + "/" + path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The adjacency of NAME.gph: for every vertex the (neighbour, edge weight) pairs of its line.
std::vector<std::vector<std::pair<int, int>>> read_graph_file(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  // The header line holds the vertex count first, and atoi stops after that number, so anything
  // behind it is ignored.
  std::getline(lines, line);
  int vertices = std::atoi(line.c_str());
  std::vector<std::vector<std::pair<int, int>>> adjacency;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    int weight = 0, neighbour = 0, edge_weight = 0;
    // The vertex's own weight comes first on its line and has to be consumed before the pairs, or
    // neighbours and edge weights would be read one word out of step.
    words >> weight;
    // The entry is added before any pair is read, so a vertex without neighbours still gets an
    // empty list and later vertices keep their index. The file counts vertices from 1 and the
    // lists from 0: the line "5 3 2" gives weight 5 and the pair {2, 2}.
    adjacency.emplace_back();
    while (words >> neighbour >> edge_weight) adjacency.back().push_back({neighbour - 1, edge_weight});
  }
  // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so cannot be
  // used in a function that returns one.
  EXPECT_EQ(static_cast<int>(adjacency.size()), vertices);
  return adjacency;
}

// Takes only the first number of each vertex line, where atoi stops at the space: "5 3 2" yields
// 5. The result is indexed from 0 in the same order as the adjacency and the part file.
std::vector<int> read_vertex_weights(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);
  std::vector<int> weight;
  while (std::getline(lines, line)) weight.push_back(std::atoi(line.c_str()));
  return weight;
}

// Entry v is the element of vertex v, counted from 0. Reading ends at the first word that is not a
// number, so callers compare the length with the graph's vertex count where they rely on it.
std::vector<int> read_part_file(const std::string& text) {
  std::istringstream numbers(text);
  std::vector<int> part;
  int p = 0;
  while (numbers >> p) part.push_back(p);
  return part;
}

// Sum over the edges of the graph file (each listed from both ends) of weight times distance.
long long recomputed_cost(const std::vector<std::vector<std::pair<int, int>>>& adjacency, const std::vector<int>& part,
                          const std::function<int(int, int)>& distance) {
  // An edge of weight 3 between elements at distance 2 adds 6 from each end, so the sum is 12 and
  // the result 6. The part list must cover every vertex, as it is indexed without a check.
  long long twice = 0;
  for (size_t v = 0; v < adjacency.size(); ++v) {
    for (auto [u, w] : adjacency[v]) twice += static_cast<long long>(w) * distance(part[v], part[static_cast<size_t>(u)]);
  }
  // With a symmetric distance the sum can be odd only if some edge is not listed alike from both
  // ends, in which case halving it would be meaningless.
  EXPECT_EQ(twice % 2, 0);
  return twice / 2;
}

// Reads the number that directly follows the first occurrence of the label. Without the label the
// result is -1, which never equals a cost recomputed from non-negative weights and distances, so a
// missing line fails an equality check.
long long reported(const std::string& out, const std::string& label) {
  size_t at = out.find(label);
  if (at == std::string::npos) return -1;
  return std::atoll(out.c_str() + at + label.size());
}

// The shorter way round a ring of n elements, for a and b both in 0 to n - 1: ring(0, 7, 8) is
// min(7, 1) = 1.
int ring(int a, int b, int n) { return std::min(std::abs(a - b), n - std::abs(a - b)); }

// Distances of the example topologies.
int mesh_2x2(int a, int b) { return std::abs(a % 2 - b % 2) + std::abs(a / 2 - b / 2); }
// Fixes the ring's length so that the function fits the two-argument distance the cases hold.
int ring_8(int a, int b) { return ring(a, b, 8); }

// Each case runs the tool, recomputes the cost from the files it wrote, compares that with the
// printed figures, and then repeats the run in the same folder. The distances are written out here
// independently of the tool, so an error in its own distance computation shows up as a different
// cost.
TEST(TopologyMapping, MappedCostMatchesTheFiles) {
  // Elements are numbered row by row, four to a row, and both directions wrap round. From 0 to 15
  // the columns 0 and 3 are one step apart, and so are the rows, which makes 2.
  auto torus_4x4 = [](int a, int b) { return ring(a % 4, b % 4, 4) + ring(a / 4, b / 4, 4); };
  // Elements 0 to 3 form one board and 4 to 7 the other. The boards are joined between elements 0
  // and 4 at cost 10, and each end that is not the first of its board adds one step: from 1 to 6
  // it is 10 + 1 + 1 = 12.
  auto two_boards = [](int a, int b) {
    if (a == b) return 0;
    if (a / 4 == b / 4) return 1;
    return 10 + (a % 4 != 0) + (b % 4 != 0);
  };
  const struct {
    std::vector<std::string> args;
    std::string topology;
    int elements;
    std::function<int(int, int)> distance;
  } cases[] = {
      {{"-type", "CT", "-size", "16"}, "mesh_2x2.top", 4, mesh_2x2},
      {{"-type", "GS", "-size", "32"}, "ring_8.top", 8, ring_8},
      {{"-type", "P", "-size", "64"}, "torus_4x4.top", 16, torus_4x4},
      {{"-type", "TS", "-size", "64"}, "two_boards.top", 8, two_boards},
      {{"-exp", "(DFT_{4} \\otimes I_{4}) \\times T_{16,4} \\times (I_{4} \\otimes DFT_{4})"}, "mesh_2x2.top", 4,
       mesh_2x2},
      {{"-type", "S", "-size", "32", "-sa"}, "ring_8.top", 8, ring_8},
      {{"-type", "CT", "-size", "64", "-sa", "-rnd", "-pert", "2"}, "torus_4x4.top", 16, torus_4x4},
      {{"-type", "CT", "-size", "32", "-sa", "-pert", "1", "-tm", "3", "-cf", "0.8", "-tsteps", "20", "-stop", "5"},
       "two_boards.top", 8, two_boards},
      {{"-type", "CT", "-size", "32", "-rnd"}, "mesh_2x2.top", 4, mesh_2x2},
  };
  for (const auto& c : cases) {
    // Names the case in failure messages. The fifth argument is there only for cases with extra
    // options, hence the size check.
    std::string run = c.args[1] + " " + c.topology + (c.args.size() > 4 ? " " + c.args[4] : "");
    TempDir dir;
    dir.write("weight.def", read_source_file("weight.def"));
    std::vector<std::string> args = c.args;
    // "-top" has to stay last in this list, because the topology's path is pushed next as its
    // value.
    for (const char* w : {"-name", "out", "-top"}) args.push_back(w);
    args.push_back(kExamples + c.topology);
    Captured first = run_tool(args, dir.path());
    EXPECT_TRUE(first.status == 0 || first.status == 1) << run;
    EXPECT_EQ(first.err, "") << run;
    // The part file's name carries the number of elements, so a wrong count in a case means
    // looking for a file that was not written.
    std::string part_name = "out.gph.part." + std::to_string(c.elements);
    // One search string across three lines also pins their order and that nothing is printed
    // between them.
    EXPECT_NE(first.out.find("Created file: out.gph\nCreated file: " + part_name + "\nTopology: "), std::string::npos)
        << run << first.out;

    auto adjacency = read_graph_file(dir.read("out.gph"));
    std::vector<int> part = read_part_file(dir.read(part_name));
    // The lists are indexed by the same vertex number from here on, so a difference in length has
    // to end the test.
    ASSERT_EQ(part.size(), adjacency.size()) << run;
    std::vector<int> used(static_cast<size_t>(c.elements), 0);
    // The range is asserted before the element is used as an index into the counters.
    for (int p : part) {
      ASSERT_GE(p, 0) << run;
      ASSERT_LT(p, c.elements) << run;
      ++used[static_cast<size_t>(p)];
    }
    // The root is the last vertex of the graph, and the mapping keeps it on element 0.
    EXPECT_EQ(part.back(), 0) << run << ": the root";
    for (int count : used) EXPECT_GT(count, 0) << run;
    long long cost = recomputed_cost(adjacency, part, c.distance);
    // A cost of 0 would let the comparison below pass without the distances having been tested.
    EXPECT_GT(cost, 0) << run;
    EXPECT_EQ(reported(first.out, "\nMapped cost: "), cost) << run << first.out;

    bool anneals = std::find(args.begin(), args.end(), "-sa") != args.end();
    if (anneals) {
      long long before = reported(first.out, "Annealing: cost before ");
      long long after = reported(first.out, ", after ");
      EXPECT_LE(after, before) << run << first.out;
      // The cost printed after the arrow must be that of the written files, which shows that the
      // annealed placement is the one that was saved.
      EXPECT_NE(first.out.find(" -> " + std::to_string(cost) + ", overload "), std::string::npos) << run << first.out;
      // No overload left: every element's load in every stage is within 5 % of the stage's mean.
      if (first.out.find(" -> 0), ") != std::string::npos) {
        std::vector<int> weight = read_vertex_weights(dir.read("out.gph"));
        // The stage file has four numbers per vertex, in the same vertex order as the graph and
        // part files, so counting the records gives the vertex.
        std::istringstream stages(dir.read("out.stg"));
        std::map<int, std::vector<long long>> load;
        int stage = 0, kind = 0, size = 0, column = 0;
        for (size_t v = 0; stages >> stage >> kind >> size >> column; ++v) {
          std::vector<long long>& l = load[stage];
          // Gives every element a slot, so that one without a vertex in this stage counts as load
          // 0 and still has its share in the mean.
          l.resize(static_cast<size_t>(c.elements));
          l[static_cast<size_t>(part[v])] += weight[v];
        }
        for (const auto& [s, l] : load) {
          long long total = std::accumulate(l.begin(), l.end(), 0LL);
          // The limit is multiplied through by the number of elements to stay in integers, and the
          // last term allows one unit of weight for rounding. With a total of 400 on 4 elements,
          // 4x may be at most 420 + 4, so x is at most 106.
          for (long long x : l) EXPECT_LE(x * c.elements, total * 105 / 100 + c.elements) << run << " stage " << s;
        }
      }
    } else {
      EXPECT_EQ(first.out.find("Annealing"), std::string::npos) << run;
    }

    // A second run repeats the first exactly.
    Captured second = run_tool(args, dir.path());
    // Compares the output from the first created file onwards and leaves out what is printed
    // before it. If that line is missing, substr throws and the test fails.
    auto report = [](const std::string& out) { return out.substr(out.find("Created file: out.fig")); };
    EXPECT_EQ(report(second.out), report(first.out)) << run;
    // The second run has written the same file again, so this compares its placement with the one
    // read after the first run. The cases with -rnd are held to this too: a random start must be
    // repeatable.
    EXPECT_EQ(read_part_file(dir.read(part_name)), part) << run;
  }
}

TEST(TopologyMapping, ReportOfTheWorkedExample) {
  TempDir dir;
  dir.write("weight.def", "DFT 2 5\nINPUT 1\nOUTPUT 1\nROOT 0\n");
  // The single channel costs 3, which is the distance the lambda below gives for two different
  // elements.
  dir.write("pair.top", "# two elements\nelements 2\nchannel 0 1 3\n");
  Captured c = run_tool({"-exp", "DFT_{2} \\otimes I_{2}", "-name", "out", "-top", "pair.top"}, dir.path());
  EXPECT_EQ(c.err, "");
  auto adjacency = read_graph_file(dir.read("out.gph"));
  std::vector<int> part = read_part_file(dir.read("out.gph.part.2"));
  // Since crossing costs 3, a total of 0 means that every edge with a weight above 0 has both ends
  // on one element.
  long long cost = recomputed_cost(adjacency, part, [](int a, int b) { return a == b ? 0 : 3; });
  // The topology's lines, then the partition report of the mapping.
  EXPECT_EQ(c.out.substr(0, c.out.find("Partition: ")),
            "Created file: out.fig\nCreated file: out.gph\nCreated file: out.gph.part.2\n"
            "Topology: elements 2, 2 processing elements\nMapped cost: " + std::to_string(cost) + "\n");
  // The two 2-point blocks are independent: each element takes one, and nothing crosses.
  EXPECT_EQ(cost, 0);
  EXPECT_NE(c.out.find("Partition: 2 parts ("), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("; refined by FM moves and KL swaps)\nEdge cut: 0\n"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("\nRefinement: edge cut "), std::string::npos) << c.out;
}

// Each case runs once with a formula given by -exp and once with one built from -type and -size.
// Besides the messages it checks that a refused run leaves the folder as it was: an existing graph
// file keeps its content and no new output appears.
TEST(TopologyMapping, BadInputWritesNothing) {
  const struct {
    std::vector<std::string> args;
    std::string topology;  // written to net.top unless empty
    // The exact standard output of the -exp run; for a built formula, the part that follows the
    // printed expression.
    std::string out;
    // The error output without its "vexa_gl: " prefix. Where it is empty, the test asks only that
    // something was written there.
    std::string err;
  } cases[] = {
      {{"-top", "missing.top"}, "", "ERROR: Cannot read the topology file missing.top. Aborting.\n",
       "missing.top: No such file or directory\n"},
      {{"-top", "."}, "", "ERROR: Cannot read the topology file .. Aborting.\n", ".: Is a directory\n"},
      {{"-top", "net.top"}, "\n# nothing\n", "ERROR: Bad topology file net.top. Aborting.\n",
       "net.top: no processing elements: the file holds no shape statement such as \"mesh 2 2\"\n"},
      {{"-top", "net.top"}, "elements 4\nchannel 0 1 1\nchanel 1 2 1\n", "ERROR: Bad topology file net.top. Aborting.\n",
       "net.top:3: unknown statement \"chanel\": expected elements, mesh, torus, ring, hypercube, complete or channel\n"},
      {{"-top", "net.top"}, "elements 3\nchannel 0 1 1\n", "ERROR: Bad topology file net.top. Aborting.\n",
       "net.top: the topology is not connected: element 2 cannot be reached from element 0\n"},
      {{"-top", "net.top", "-sa", "-pert", "7"}, "ring 4\n", "ERROR: Bad value for -pert. Aborting.\n",
       "-pert \"7\": unknown kind of move: 0 moves one vertex to another element, 1 swaps two vertices, 2 moves a "
       "vertex to the element of a neighbour\n"},
      {{"-top", "net.top", "-sa", "-cf", "0.9x"}, "ring 4\n", "ERROR: Bad value for -cf. Aborting.\n",
       "-cf \"0.9x\": the cooling factor is a number greater than 0 and less than 1 (0 picks 0.9)\n"},
      {{"-top", "net.top", "-sa", "-tsteps", "many"}, "ring 4\n", "ERROR: Bad value for -tsteps. Aborting.\n", ""},
      {{"-top", "net.top", "-sa", "-stop", "-1"}, "ring 4\n", "ERROR: Bad value for -stop. Aborting.\n", ""},
      {{"-top", "net.top", "-sa", "-tm", "warm"}, "ring 4\n", "ERROR: Bad value for -tm. Aborting.\n", ""},
      {{"-sa"}, "", "ERROR: -sa needs a topology. Aborting.\n", "-sa refines a mapping: give -top FILE or -parts K\n"},
      {{"-rnd"}, "", "ERROR: -rnd needs a topology. Aborting.\n", "-rnd starts a mapping at random: give -top FILE or -parts K\n"},
  };
  for (const auto& c : cases) {
    for (bool built : {false, true}) {
      TempDir dir;
      dir.write("weight.def", read_source_file("weight.def"));
      // A graph left from an earlier run. If the input were checked only after output had started,
      // this content would be lost.
      dir.write("out.gph", "old graph\n");
      if (!c.topology.empty()) dir.write("net.top", c.topology);
      std::vector<std::string> args = built ? std::vector<std::string>{"-type", "CT", "-size", "8"}
                                            : std::vector<std::string>{"-exp", "DFT_{2}"};
      args.insert(args.end(), {"-name", "out"});
      args.insert(args.end(), c.args.begin(), c.args.end());
      Captured r = run_tool(args, dir.path());
      std::string what = c.out + (built ? " (built)" : "");
      EXPECT_EQ(r.status, 1) << what;
      if (built) {
        // A built formula is traced before the error. The inner find locates the marker, the outer
        // one the end of that line, and + 1 steps to the line after it. Without the marker both
        // give npos, and npos + 1 wraps to 0, so the whole output is compared.
        EXPECT_EQ(r.out.substr(r.out.find('\n', r.out.find("HERE g_expression_st:")) + 1), c.out) << what;
      } else {
        EXPECT_EQ(r.out, c.out) << what;
      }
      if (!c.err.empty()) {
        EXPECT_EQ(r.err, "vexa_gl: " + c.err) << what;
      }
      EXPECT_FALSE(r.err.empty()) << what;
      EXPECT_EQ(dir.read("out.gph"), "old graph\n") << what;
      EXPECT_FALSE(dir.exists("out.fig")) << what;
      EXPECT_FALSE(dir.exists("out.stg")) << what;
    }
  }
}

// The annealing options stay as inert as before when no annealing is asked for.
TEST(TopologyMapping, AnnealingOptionsWithoutAnnealingChangeNothing) {
  TempDir dir;
  dir.write("weight.def", read_source_file("weight.def"));
  Captured plain = run_tool({"-type", "CT", "-size", "8", "-name", "a"}, dir.path());
  // With -sa, unusable values for these options are refused, as the cases above show; here they
  // must pass unnoticed. The two runs use different names so that both graph files remain for
  // comparison.
  Captured with = run_tool({"-type", "CT", "-size", "8", "-name", "b", "-pert", "9", "-cf", "x", "-tm", "y"},
                           dir.path());
  EXPECT_EQ(with.status, plain.status);
  EXPECT_EQ(dir.read("a.gph"), dir.read("b.gph"));
  // Neither -top nor -parts is given, so no part file is expected.
  EXPECT_FALSE(dir.exists("b.gph.part.4"));
}

}  // namespace

namespace {

// The engines of one run work on one placement: the elements that the partition or the mapping chose
// are the ones the stage file, the part file and the schedule show, and annealing a partition into
// -parts K never makes it worse.
TEST(TopologyMapping, EnginesShareOnePlacement) {
  const std::string examples = std::string(VEXA_SOURCE_DIR) + "/examples/";
  const struct {
    // The label below reads the arguments at 1, 3 and 4, so every case needs at least five.
    std::vector<std::string> args;
    int elements;
    bool annealed;
  } cases[] = {
      {{"-type", "CT", "-size", "64", "-parts", "4", "-sa"}, 4, true},
      {{"-type", "P", "-size", "32", "-parts", "8", "-rnd"}, 8, false},
      {{"-type", "GS", "-size", "64", "-top", examples + "torus_4x4.top", "-res", examples + "one_unit_each.res"},
       16, false},
      {{"-type", "CT", "-size", "32", "-parts", "4", "-sa", "-res", examples + "one_unit_each.res"}, 4, true},
  };
  for (const auto& c : cases) {
    std::string run = c.args[1] + " " + c.args[3] + " " + c.args[4];
    TempDir dir;
    dir.write("weight.def", "DFT 2 5\nT 3\nINPUT 1\nOUTPUT 1\nROOT 0\n");
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-name", "out"});
    Captured r = run_tool(args, dir.path());
    ASSERT_EQ(r.status, 0) << run << r.out << r.err;
    std::vector<int> part = read_part_file(dir.read("out.gph.part." + std::to_string(c.elements)));
    std::istringstream stages(dir.read("out.stg"));
    int stage = 0, kind = 0, size = 0, column = 0;
    // Declared outside the loop because the count of records read is compared with the part file
    // afterwards. Without that, a stage file that is cut short would pass.
    size_t v = 0;
    for (; stages >> stage >> kind >> size >> column; ++v) {
      ASSERT_LT(v, part.size()) << run;
      // The fourth column of the stage file is the vertex's element and must agree with the part
      // file.
      EXPECT_EQ(column, part[v]) << run << " vertex " << v;
      EXPECT_GE(part[v], 0);
      EXPECT_LT(part[v], c.elements);
    }
    EXPECT_EQ(v, part.size()) << run;
    if (c.annealed) {
      long long before = reported(r.out, "Annealing: cost before ");
      long long after = reported(r.out, ", after ");
      EXPECT_LE(after, before) << run << r.out;
      EXPECT_NE(r.out.find("; annealed)\n"), std::string::npos) << run << r.out;
    }
    // Only runs that wrote a schedule are compared; the others end here.
    if (dir.exists("out.sch")) {
      std::istringstream sch(dir.read("out.sch"));
      int element = 0, unit = 0;
      long long start = 0, finish = 0;
      for (size_t w = 0; sch >> element >> unit >> start >> finish; ++w) {
        // Entries with a negative element name no place to compare, and the root, being last, is
        // left out. Writing the bound as w + 1 also keeps the index inside the list, even for an
        // empty one.
        if (element >= 0 && w + 1 < part.size()) {
          EXPECT_EQ(element, part[w]) << run << " vertex " << w;
        }
      }
    }
  }
}

}  // namespace

namespace {

// The mapped cost recomputed from the files of a run, on elements at `distance`.
long long mapped_cost_of_run(const TempDir& dir, int elements, const std::function<int(int, int)>& distance) {
  // The distance is the caller's choice and need not belong to the run, so the result of a -parts
  // run can be priced on a topology it never saw.
  auto adjacency = read_graph_file(dir.read("out.gph"));
  return recomputed_cost(adjacency, read_part_file(dir.read("out.gph.part." + std::to_string(elements))), distance);
}

// Every stage's busiest element within `tolerance` of the stage's mean, or one vertex where that is more.
void expect_stages_balanced(const TempDir& dir, int elements, const std::string& run, double tolerance = 0.05) {
  std::vector<int> weight = read_vertex_weights(dir.read("out.gph"));
  std::vector<int> part = read_part_file(dir.read("out.gph.part." + std::to_string(elements)));
  std::istringstream stages(dir.read("out.stg"));
  std::map<int, std::vector<long long>> load;
  std::map<int, long long> heaviest;
  int stage = 0, kind = 0, size = 0, column = 0;
  for (size_t v = 0; stages >> stage >> kind >> size >> column; ++v) {
    // Stopping at the last vertex keeps the root out of its stage's load and mean.
    if (v + 1 == part.size()) break;  // the root
    std::vector<long long>& l = load[stage];
    l.resize(static_cast<size_t>(elements));
    l[static_cast<size_t>(part[v])] += weight[v];
    // Filled for the same stages as the loads, so the lookup in the check below always finds an
    // entry.
    heaviest[stage] = std::max<long long>(heaviest[stage], weight[v]);
  }
  for (const auto& [s, l] : load) {
    double mean = static_cast<double>(std::accumulate(l.begin(), l.end(), 0LL)) / elements;
    for (long long x : l) {
      // With a mean of 100, a tolerance of 0.05 and a heaviest vertex of 4 the limit is max(105,
      // 104) = 105. With a mean of 10 it is max(10.5, 14) = 14, because a stage of few vertices
      // cannot be split more finely than one vertex. The 1e-9 absorbs floating-point rounding.
      EXPECT_LE(static_cast<double>(x), std::max(mean * (1 + tolerance), mean + static_cast<double>(heaviest[s])) + 1e-9)
          << run << " stage " << s;
    }
  }
}

// The mapping is never dearer than the partition into as many parts mapped one-to-one onto the
// elements, and it balances every stage as -parts does.
TEST(TopologyMapping, NeverAboveThePartitionMappedOneToOne) {
  const struct {
    std::vector<std::string> formula;
    std::string topology;
    int elements;
    std::function<int(int, int)> distance;
  } cases[] = {
      {{"-type", "CT", "-size", "256"}, "mesh_2x2.top", 4, mesh_2x2},
      {{"-type", "P", "-size", "128"}, "ring_8.top", 8, ring_8},
      {{"-exp", "(DFT_{4} \\otimes I_{16}) \\times T_{64,4} \\times (I_{4} \\otimes DFT_{4} \\otimes I_{4}) \\times "
                "T_{64,4} \\times (I_{16} \\otimes DFT_{4})"},
       "ring_8.top", 8, ring_8},
  };
  for (const auto& c : cases) {
    std::string run = c.formula[1] + " " + c.topology;
    TempDir parts_dir, top_dir;
    // Both folders get the same weights, so the two runs differ only in -parts against -top and
    // their costs can be compared.
    for (const TempDir* d : {&parts_dir, &top_dir}) d->write("weight.def", "DFT 2 5\nDFT 4 20\nT 3\nINPUT 1\nOUTPUT 1\nROOT 0\n");
    std::vector<std::string> parts_args = c.formula, top_args = c.formula;
    parts_args.insert(parts_args.end(), {"-name", "out", "-nofig", "-parts", std::to_string(c.elements)});
    top_args.insert(top_args.end(), {"-name", "out", "-nofig", "-top", kExamples + c.topology});
    Captured p = run_tool(parts_args, parts_dir.path());
    Captured t = run_tool(top_args, top_dir.path());
    ASSERT_EQ(t.status, 0) << run << t.out << t.err;
    ASSERT_EQ(p.status, 0) << run << p.out << p.err;
    EXPECT_EQ(t.err, "") << run;
    long long mapped = mapped_cost_of_run(top_dir, c.elements, c.distance);
    EXPECT_EQ(reported(t.out, "\nMapped cost: "), mapped) << run;
    // Part k is taken as element k, and the partition's edges are priced with the topology's
    // distances. The mapping may equal this cost but not exceed it.
    EXPECT_LE(mapped, mapped_cost_of_run(parts_dir, c.elements, c.distance)) << run;
    expect_stages_balanced(top_dir, c.elements, run);
    EXPECT_NE(t.out.find(", mapped cost "), std::string::npos) << run << t.out;
  }
}

// -tol reaches the mapping and its annealing: both hold every stage to the tolerance given.
TEST(TopologyMapping, ToleranceReachesTheMappingAndTheAnnealing) {
  for (double tolerance : {0.01, 0.3}) {
    TempDir dir;
    dir.write("weight.def", "DFT 2 5\nINPUT 1\nOUTPUT 1\nROOT 0\n");
    // The cast cuts off the fraction, so a new tolerance must be one whose product comes out
    // whole: 0.01 and 0.3 give 1 and 30, while 0.29 * 100 is slightly below 29 in floating point
    // and would give 28.
    std::string percent = std::to_string(static_cast<int>(tolerance * 100));
    // Both runs write to the same folder, so the files checked are those of the latest run; the
    // balance check has to come before the next run replaces them.
    for (bool anneal : {false, true}) {
      std::vector<std::string> args = {"-type", "GS", "-size", "64", "-name", "out", "-nofig",
                                       "-top", kExamples + "mesh_2x2.top", "-tol", percent};
      if (anneal) args.push_back("-sa");
      Captured r = run_tool(args, dir.path());
      ASSERT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_EQ(r.err, "");
      expect_stages_balanced(dir, 4, "-tol " + percent, tolerance);
      if (anneal) {
        long long cost = mapped_cost_of_run(dir, 4, mesh_2x2);
        // The arrow ties the printed cost to the written files, and "0 -> 0" asks that the start
        // was already within the tolerance and that annealing did not leave it.
        EXPECT_NE(r.out.find(" -> " + std::to_string(cost) + ", overload 0 -> 0)"), std::string::npos) << r.out;
      }
    }
  }
}

// A topology with more elements than the graph has vertices with work would leave elements empty.
TEST(TopologyMapping, MoreElementsThanWorkIsRefused) {
  TempDir dir;
  dir.write("weight.def", read_source_file("weight.def"));
  // Every pair of the 64 elements is joined directly, so the topology itself is valid and
  // connected; it is refused only for its size against this formula.
  dir.write("big.top", "complete 64\n");
  Captured r = run_tool({"-type", "CT", "-size", "8", "-name", "out", "-top", "big.top"}, dir.path());
  EXPECT_EQ(r.status, 1);
  // Skips the trace of the built formula, up to and including the line with the marker, so that
  // the message is compared exactly.
  EXPECT_EQ(r.out.substr(r.out.find('\n', r.out.find("HERE g_expression_st:")) + 1),
            "ERROR: The topology's 64 processing elements are more than the 28 vertices that carry work. Aborting.\n");
  EXPECT_EQ(r.err, "vexa_gl: every element needs at least one vertex with a weight above 0; use a topology of at "
                   "most 28 elements for this formula\n");
  // The refusal has to come before the first output file is created.
  EXPECT_FALSE(dir.exists("out.fig"));
  EXPECT_FALSE(dir.exists("out.gph"));
}

}  // namespace
