// End-to-end runs with -parts and -metis5: the files a partitioned run writes, checked against each other
// and against the METIS tools, and the rejection of bad partitioning options.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

using vexa_test::Captured;
using vexa_test::run_tool;
using vexa_test::TempDir;

const char kWeights[] =
    "DFT 2 5\nDFT 3 9\nDFT 4 20\nDHT 4 18\nDCT 2 6\nT 3\nU 1\nUT 2\nINPUT 1\nOUTPUT 1\nROOT 0\n";

// A completed run ends with status 1 today; 0 is accepted as well.
void expect_completed(const Captured& c) {
  EXPECT_TRUE(c.status == 0 || c.status == 1) << c.status;
  EXPECT_EQ(c.err, "");
}

// Runs `command` in `dir` with its output in `log`; answers its exit status.
int run_in(const TempDir& dir, const std::string& command, const std::string& log) {
  std::string line = "cd '" + dir.path() + "' && " + command + " > '" + log + "' 2>&1";
  int status = std::system(line.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A graph file as written (either form): vertex weights and, per vertex, its (neighbour, weight) pairs.
struct GraphFile {
  std::vector<long long> weight;
  std::vector<std::vector<std::pair<int, long long>>> pairs;
};

GraphFile read_graph_file(const std::string& text) {
  GraphFile g;
  std::vector<std::string> lines = lines_of(text);
  for (size_t i = 1; i < lines.size(); ++i) {
    std::istringstream in(lines[i]);
    long long w = 0;
    in >> w;
    g.weight.push_back(w);
    g.pairs.emplace_back();
    int v = 0;
    long long ew = 0;
    while (in >> v >> ew) g.pairs.back().push_back({v - 1, ew});
  }
  return g;
}

// The number after `label` on its line of the report.
long long reported(const std::string& out, const std::string& label) {
  size_t at = out.find(label);
  if (at == std::string::npos) return -1;
  return std::atoll(out.c_str() + at + label.size());
}

struct RunCase {
  std::vector<std::string> args;
  int parts;
  long long want_cut;  // -1 when no target
};

// Partitioned runs of every builder type and a few formulas: the part file, the stage file's column 4, the
// report and the balance agree, the cut and volume recomputed from NAME.gph and the part file; the FFTs
// reach the hand mapping's cut N (1 - 1/K).
TEST(PartitionRun, FilesAgreeWithReport) {
  const RunCase cases[] = {
      {{"-type", "CT", "-size", "64"}, 4, 48},
      {{"-type", "GS", "-size", "64"}, 8, 56},
      {{"-type", "S", "-size", "64"}, 2, 32},
      {{"-type", "TS", "-size", "64"}, 4, 48},
      {{"-type", "P", "-size", "64"}, 8, 56},
      {{"-type", "CT", "-size", "64"}, 40, -1},
      {{"-exp", "T_{4,2} \\times DFT_{4}"}, 2, -1},
      {{"-exp", "(DFT_{2} \\otimes I_{2}) \\times T_{4,1} \\times (I_{2} \\otimes DFT_{2})"}, 3, -1},
      {{"-type", "GS", "-size", "64", "-obj", "vol"}, 6, -1},
      {{"-type", "TS", "-size", "32", "-refine", "kl"}, 5, -1},
      {{"-type", "CT", "-size", "8"}, 28, 32},  // a part per vertex with work: every edge is cut
  };
  for (const RunCase& rc : cases) {
    for (bool metis5 : {true, false}) {
      std::vector<std::string> args = rc.args;
      SCOPED_TRACE(args.back() + " K=" + std::to_string(rc.parts) + (metis5 ? " -metis5" : ""));
      TempDir dir;
      dir.write("weight.def", kWeights);
      args.insert(args.end(), {"-name", "g", "-parts", std::to_string(rc.parts)});
      if (metis5) args.push_back("-metis5");
      Captured c = run_tool(args, dir.path());
      expect_completed(c);
      std::string part_name = "g.gph.part." + std::to_string(rc.parts);
      EXPECT_NE(c.out.find("Created file: g.gph\nCreated file: " + part_name + "\nPartition: " +
                           std::to_string(rc.parts) + " parts ("),
                std::string::npos)
          << c.out;

      GraphFile g = read_graph_file(dir.read("g.gph"));
      std::vector<std::string> part_lines = lines_of(dir.read(part_name));
      std::vector<std::string> stage_lines = lines_of(dir.read("g.stg"));
      const size_t n = g.weight.size();
      ASSERT_EQ(part_lines.size(), n);
      ASSERT_EQ(stage_lines.size(), n);
      std::vector<int> part(n);
      std::vector<int> stage(n);
      for (size_t v = 0; v < n; ++v) {
        part[v] = std::atoi(part_lines[v].c_str());
        EXPECT_GE(part[v], 0);
        EXPECT_LT(part[v], rc.parts);
        std::istringstream in(stage_lines[v]);
        int kind = 0, size = 0, column4 = -1;
        in >> stage[v] >> kind >> size >> column4;
        EXPECT_EQ(column4, part[v]) << "vertex " << v;
      }
      EXPECT_EQ(part[n - 1], 0);  // the root

      // Cut and volume: each undirected edge appears in both of its vertices' lines.
      long long cut2 = 0, volume = 0;
      for (size_t u = 0; u < n; ++u) {
        std::set<int> foreign;
        for (auto [v, w] : g.pairs[u]) {
          if (w == 0 || part[u] == part[v]) continue;
          cut2 += w;
          foreign.insert(part[v]);
        }
        volume += static_cast<long long>(foreign.size());
      }
      EXPECT_EQ(reported(c.out, "Edge cut: "), cut2 / 2);
      EXPECT_EQ(reported(c.out, "Communication volume: "), volume);
      if (rc.want_cut >= 0) {
        EXPECT_EQ(cut2 / 2, rc.want_cut);
      }

      // Every stage within 5 % of its mean, or within one vertex where a vertex is heavier than that.
      std::map<int, std::vector<long long>> load;
      std::map<int, long long> heaviest;
      for (size_t v = 0; v + 1 < n; ++v) {
        auto& l = load[stage[v]];
        l.resize(static_cast<size_t>(rc.parts), 0);
        l[part[v]] += g.weight[v];
        heaviest[stage[v]] = std::max(heaviest[stage[v]], g.weight[v]);
      }
      for (auto& [s, l] : load) {
        double total = 0;
        for (long long x : l) total += static_cast<double>(x);
        double mean = total / rc.parts;
        double busiest = static_cast<double>(*std::max_element(l.begin(), l.end()));
        EXPECT_LE(busiest, std::max(mean * 1.05, mean + static_cast<double>(heaviest[s])) + 1e-9) << "stage " << s;
      }

      // The drawing colours the parts and has a legend; past 30 parts it defines user colours.
      std::string fig = dir.read("g.fig");
      EXPECT_NE(fig.find("part " + std::to_string(rc.parts - 1) + "\\001\n"), std::string::npos);
      EXPECT_EQ(fig.find("\n0 32 #") != std::string::npos, rc.parts > 30);
    }
  }
}

TEST(PartitionRun, RepeatsExactlyAndLeavesOtherFilesAlone) {
  TempDir plain, first, second;
  for (const TempDir* d : {&plain, &first, &second}) d->write("weight.def", kWeights);
  std::vector<std::string> args = {"-type", "S", "-size", "32", "-name", "g"};
  Captured p = run_tool(args, plain.path());
  args.insert(args.end(), {"-parts", "4"});
  Captured a = run_tool(args, first.path());
  Captured b = run_tool(args, second.path());
  expect_completed(a);
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(first.read("g.gph.part.4"), second.read("g.gph.part.4"));
  EXPECT_EQ(first.read("g.fig"), second.read("g.fig"));
  // Without -metis5 the graph file is the usual one; the stage file differs in column 4 only.
  EXPECT_EQ(first.read("g.gph"), plain.read("g.gph"));
  EXPECT_EQ(a.out.substr(0, p.out.size()), p.out);
  std::vector<std::string> with = lines_of(first.read("g.stg")), without = lines_of(plain.read("g.stg"));
  ASSERT_EQ(with.size(), without.size());
  for (size_t i = 0; i < with.size(); ++i) {
    EXPECT_EQ(with[i].substr(0, with[i].rfind(' ')), without[i].substr(0, without[i].rfind(' ')));
  }
}

TEST(PartitionRun, Metis5AloneChangesOnlyTheGraphFile) {
  TempDir plain, m5;
  plain.write("weight.def", kWeights);
  m5.write("weight.def", kWeights);
  Captured p = run_tool({"-exp", "DFT_{2}", "-name", "g"}, plain.path());
  Captured m = run_tool({"-exp", "DFT_{2}", "-name", "g", "-metis5"}, m5.path());
  EXPECT_EQ(m.out, p.out);
  EXPECT_EQ(m5.read("g.fig"), plain.read("g.fig"));
  EXPECT_EQ(m5.read("g.stg"), plain.read("g.stg"));
  // DFT, two inputs, two outputs, the root isolated: 4 edges, none of weight 0.
  EXPECT_EQ(m5.read("g.gph"), "6 4 011\n5 2 1 3 1 4 1 5 1\n1 1 1\n1 1 1\n1 1 1\n1 1 1\n0\n");
  EXPECT_FALSE(m5.exists("g.gph.part.2"));
}

TEST(PartitionRun, TotalBalanceAndTolerance) {
  TempDir dir;
  dir.write("weight.def", kWeights);
  Captured c = run_tool({"-type", "CT", "-size", "32", "-name", "g", "-parts", "4", "-totalbal", "-tol", "2"},
                        dir.path());
  expect_completed(c);
  std::string load_line = c.out.substr(c.out.find("Load per part: "));
  long long min_load = reported(load_line, "min "), max_load = reported(load_line, "max ");
  // 32 inputs, 5 stages of 16 butterflies of weight 5, 32 outputs: 464 in all, 116 per part.
  EXPECT_LE(max_load, 116 + 5);
  EXPECT_GE(min_load, 116 - 15);
}

// graphchk calls every -metis5 file correct and gpmetis partitions it, for every builder type and every
// term kind.
TEST(Metis5File, AcceptedByGraphchkAndGpmetis) {
  ASSERT_EQ(std::system("command -v graphchk >/dev/null && command -v gpmetis >/dev/null"), 0)
      << "graphchk and gpmetis (Debian package metis) are needed";
  const std::vector<std::vector<std::string>> runs = {
      {"-type", "CT", "-size", "16"},
      {"-type", "GS", "-size", "16"},
      {"-type", "S", "-size", "16"},
      {"-type", "TS", "-size", "16"},
      {"-type", "P", "-size", "16"},
      {"-exp", "I_{2} \\otimes DFT_{2} \\times [(2,3),4]"},
      {"-exp", "DFT_{2} \\osum I_{3}"},
      {"-exp", "U_{3} \\otimes DFT_{2}"},
      {"-exp", "B_{8} \\times [(2,5,3),(4,6,7),8]"},
      {"-exp", "M{(1 2 0)(0 0 3)} \\times DFT_{3}"},
      {"-exp", "(UT_{2} \\otimes I_{2}) \\times (U_{2} \\otimes I_{2})"},
      {"-exp", "(DFT_{2} \\otimes I_{2}) \\times T_{4,1} \\times (I_{2} \\otimes DFT_{2})"},
      {"-exp", "G{1 0.5 3} \\times DFT_{3}"},
      {"-exp", "H_{4} \\times (DFT_{2} \\osum DFT_{2})"},
      {"-exp", "(DFT_{2} \\osum U_{2}) \\times [(1,2),3]"},
      {"-exp", "DHT_{4} \\times (I_{2} \\otimes DCT_{2})"},
  };
  for (std::vector<std::string> args : runs) {
    SCOPED_TRACE(args.back());
    TempDir dir;
    dir.write("weight.def", kWeights);
    args.insert(args.end(), {"-name", "g", "-metis5"});
    Captured c = run_tool(args, dir.path());
    expect_completed(c);
    EXPECT_EQ(run_in(dir, "graphchk g.gph", "graphchk.log"), 0);
    EXPECT_NE(dir.read("graphchk.log").find("The format of the graph is correct"), std::string::npos)
        << dir.read("graphchk.log");
    EXPECT_EQ(run_in(dir, "gpmetis g.gph 2", "gpmetis.log"), 0) << dir.read("gpmetis.log");
    EXPECT_EQ(lines_of(dir.read("g.gph.part.2")).size(), lines_of(dir.read("g.stg")).size());
  }
}

struct BadCase {
  std::vector<std::string> args;
  const char* out_line;
};

// Bad partitioning options end the run with one line on standard output, a detail on standard error and
// status 1, and write nothing: an old file of the same name stays as it was.
TEST(PartitionBadInput, RejectedBeforeAnyFile) {
  const std::vector<std::string> ct = {"-type", "CT", "-size", "4", "-name", "g"};
  const BadCase cases[] = {
      {{"-parts", "1"}, "ERROR: -parts 1 is out of range: at least 2 parts. Aborting.\n"},
      {{"-parts", "0"}, "ERROR: -parts 0 is out of range: at least 2 parts. Aborting.\n"},
      {{"-parts", "-4"}, "ERROR: -parts -4 is out of range: at least 2 parts. Aborting.\n"},
      {{"-parts", "four"}, "ERROR: -parts needs a whole number of parts, not \"four\". Aborting.\n"},
      {{"-parts", "4.5"}, "ERROR: -parts needs a whole number of parts, not \"4.5\". Aborting.\n"},
      {{"-parts"}, "ERROR: -parts needs a value. Aborting.\n"},
      {{"-parts", "2", "-tol"}, "ERROR: -tol needs a value. Aborting.\n"},
      {{"-parts", "2", "-tol", "0"},
       "ERROR: -tol needs a load tolerance in percent above 0 and at most 100, not \"0\". Aborting.\n"},
      {{"-parts", "2", "-tol", "x"},
       "ERROR: -tol needs a load tolerance in percent above 0 and at most 100, not \"x\". Aborting.\n"},
      {{"-parts", "2147483648"}, "ERROR: -parts 2147483648 is out of range: at most 2147483647 parts. Aborting.\n"},
      {{"-parts", "2", "-refine", "lk"}, "ERROR: -refine needs kl, fm, both or none, not \"lk\". Aborting.\n"},
      {{"-parts", "2", "-obj", "mapped"}, "ERROR: -obj needs cut or vol, not \"mapped\". Aborting.\n"},
      {{"-parts", "2", "-refine"}, "ERROR: -refine needs a value. Aborting.\n"},
      {{"-parts", "2", "-obj"}, "ERROR: -obj needs a value. Aborting.\n"},
      // CT 4: 4 inputs, 4 butterflies, 4 outputs carry work.
      {{"-parts", "13"}, "ERROR: -parts 13 is more than the 12 vertices that carry work. Aborting.\n"},
  };
  for (const BadCase& bc : cases) {
    std::vector<std::string> args = ct;
    args.insert(args.end(), bc.args.begin(), bc.args.end());
    SCOPED_TRACE(args.back());
    TempDir dir;
    dir.write("weight.def", kWeights);
    dir.write("g.fig", "old drawing");
    Captured c = run_tool(args, dir.path());
    EXPECT_EQ(c.status, 1);
    std::vector<std::string> out = lines_of(c.out);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back() + "\n", bc.out_line);
    EXPECT_EQ(c.out.find("Created file"), std::string::npos);
    EXPECT_FALSE(c.err.empty());
    EXPECT_EQ(c.err.back(), '\n');
    EXPECT_EQ(dir.read("g.fig"), "old drawing");
    EXPECT_FALSE(dir.exists("g.gph"));
    EXPECT_FALSE(dir.exists("g.stg"));
    std::remove(dir.file("g.fig").c_str());  // the old drawing is no FIG file for the final check
  }
}

}  // namespace

namespace {

// A traced run reads the weight table once and shows it at both steps that price the graph: before
// the partition and again before the METIS files. Its files are the untraced run's.
TEST(PartitionRun, TracedRunShowsTheTableAtEachPricingStep) {
  const std::string formula = "(DFT_{2} \\otimes I_{2}) \\times (I_{2} \\otimes DFT_{2})";
  TempDir plain, traced;
  plain.write("weight.def", kWeights);
  traced.write("weight.def", kWeights);
  run_tool({"-exp", formula, "-name", "out", "-parts", "2"}, plain.path());
  Captured c = run_tool({"-exp", formula, "-name", "out", "-parts", "2", "-d", "1"}, traced.path());
  const std::string shown = "Opening file: weight.def\nCreated the following Node Weight entries:\n";
  size_t first = c.out.find(shown);
  size_t metis = c.out.find("CALLING to_metis_format\n");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(metis, std::string::npos);
  EXPECT_LT(first, c.out.find("=================\nNode to Fig File"));
  EXPECT_EQ(c.out.find(shown, first + 1), c.out.find(shown, metis));
  EXPECT_EQ(c.out.find(shown, c.out.find(shown, metis) + 1), std::string::npos);
  for (const char* file : {"out.fig", "out.gph", "out.stg", "out.gph.part.2"}) {
    EXPECT_EQ(traced.read(file), plain.read(file)) << file;
  }
}

}  // namespace

namespace {

// The report ends with the comparison before and after refinement; without refinement it is left out.
TEST(PartitionRun, ReportComparesTheStartWithTheRefinedResult) {
  TempDir dir;
  dir.write("weight.def", kWeights);
  Captured c = run_tool({"-type", "CT", "-size", "64", "-name", "g", "-parts", "3", "-nofig"}, dir.path());
  expect_completed(c);
  std::vector<std::string> lines = lines_of(c.out);
  ASSERT_GE(lines.size(), 6u);
  const std::string& last = lines.back();
  EXPECT_EQ(last.rfind("Refinement: edge cut ", 0), 0u) << c.out;
  EXPECT_NE(last.find(" -> " + std::to_string(reported(c.out, "Edge cut: ")) + ", communication volume "),
            std::string::npos)
      << c.out;
  EXPECT_NE(last.find(" -> " + std::to_string(reported(c.out, "Communication volume: ")) + ", worst stage "),
            std::string::npos)
      << c.out;
  EXPECT_EQ(lines[lines.size() - 2].rfind("Worst stage imbalance: ", 0), 0u);
  EXPECT_NE(c.out.find("; refined by FM moves and KL swaps)\n"), std::string::npos) << c.out;

  Captured none = run_tool({"-type", "CT", "-size", "64", "-name", "g", "-parts", "3", "-nofig", "-refine", "none"},
                           dir.path());
  expect_completed(none);
  EXPECT_EQ(none.out.find("Refinement:"), std::string::npos);
  EXPECT_EQ(none.out.find("refined by"), std::string::npos);
  EXPECT_GE(reported(none.out, "Edge cut: "), reported(c.out, "Edge cut: "));
}

// Random starts are named, repaired and refined; parts near the number of vertices with work leave no
// part empty and no word of METIS's on standard output.
TEST(PartitionRun, RandomStartsAndAPartPerVertex) {
  TempDir dir;
  dir.write("weight.def", kWeights);
  Captured r = run_tool({"-type", "P", "-size", "32", "-name", "g", "-parts", "8", "-rnd", "-nofig"}, dir.path());
  expect_completed(r);
  EXPECT_NE(r.out.find("Partition: 8 parts (random; repaired; refined by FM moves and KL swaps)\n"),
            std::string::npos)
      << r.out;
  for (const char* parts : {"20", "27", "28"}) {
    Captured c = run_tool({"-type", "CT", "-size", "8", "-name", "g", "-parts", parts, "-nofig"}, dir.path());
    expect_completed(c);
    EXPECT_EQ(c.out.find("***"), std::string::npos) << c.out;
    EXPECT_EQ(c.out.find("Cannot bisect"), std::string::npos) << c.out;
    EXPECT_GT(reported(c.out, "Load per part: min "), 0) << parts << c.out;
  }
}

// A looser tolerance never gives a worse cut: at the standard tolerances, each cut is at most the
// cut at every tighter one (Cooley-Tukey into 3 parts was 7508 at 5 % and 4047 at 3 % before).
TEST(PartitionRun, LooserToleranceNeverGivesAWorseCut) {
  const std::vector<std::vector<std::string>> runs = {
      {"-type", "CT", "-size", "1024", "-parts", "3"},
      {"-type", "GS", "-size", "512", "-parts", "6"},
      {"-exp", "(DFT_{4} \\otimes I_{16}) \\times T_{64,4} \\times (I_{4} \\otimes DFT_{4} \\otimes I_{4}) \\times "
               "T_{64,4} \\times (I_{16} \\otimes DFT_{4})", "-parts", "5"},
  };
  for (std::vector<std::string> args : runs) {
    long long tighter = -1;
    for (const char* tolerance : {"1", "2", "3", "5", "10"}) {
      TempDir dir;
      dir.write("weight.def", kWeights);
      std::vector<std::string> a = args;
      a.insert(a.end(), {"-name", "g", "-nofig", "-tol", tolerance});
      Captured c = run_tool(a, dir.path());
      expect_completed(c);
      long long cut = reported(c.out, "Edge cut: ");
      ASSERT_GT(cut, 0) << c.out;
      if (tighter >= 0) {
        EXPECT_LE(cut, tighter) << args[1] << " at " << tolerance << " %";
      }
      tighter = cut;
    }
  }
}

// With a resource file whose elements differ, each element's share of the work follows its capacity,
// and the report shows each element's load against its share.
TEST(PartitionRun, FasterElementsTakeMoreWork) {
  TempDir dir;
  dir.write("weight.def", kWeights);
  const std::string res = std::string(VEXA_SOURCE_DIR) + "/examples/mixed_elements.res";
  // Element 0 runs 4-point blocks six times as fast as the others (a pipelined unit against a blocking
  // one of latency 6).
  Captured c = run_tool({"-exp", "(DFT_{4} \\otimes I_{16}) \\times T_{64,4} \\times (I_{4} \\otimes DFT_{4} \\otimes I_{4})",
                         "-name", "g", "-nofig", "-parts", "4", "-res", res},
                        dir.path());
  expect_completed(c);
  long long work[4] = {0, 0, 0, 0};
  for (int e = 0; e < 4; ++e) {
    std::string label = "Load of element " + std::to_string(e) + ": ";
    ASSERT_NE(c.out.find(label), std::string::npos) << c.out;
    work[e] = reported(c.out, label);
  }
  EXPECT_GT(work[0], 2 * work[1]) << c.out;
  EXPECT_NE(c.out.find("Schedule makespan: "), std::string::npos);
}

}  // namespace
