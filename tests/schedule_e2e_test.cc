// Scheduled runs of the built tool (-res, -pre): the report, NAME.sch checked from the written files
// alone, and every bad resource input ending the run with no file left behind.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/schedule_validator.h"
#include "tests/test_support.h"

namespace {

using vexa_test::Captured;
using vexa_test::run_tool;
using vexa_test::TempDir;

const char kWeights[] = "DFT 2 5\nDFT 4 20\nT 3\nU 1\nUT 2\nINPUT 1\nOUTPUT 1\nROOT 0\n";

// A completed run ends with status 1 today; 0 is accepted as well.
bool completed(const Captured& c) { return c.status == 0 || c.status == 1; }

TEST(ScheduleRun, ReportAndScheduleFileOfTheWorkedExample) {
  TempDir dir;
  dir.write("weight.def", kWeights);
  dir.write("d.res", "DFT 2 1 4\nINPUT 1 1\nOUTPUT 1 2 blocking\n");
  Captured c = run_tool({"-exp", "DFT_{2}", "-name", "out", "-res", "d.res"}, dir.path());
  EXPECT_TRUE(completed(c)) << c.status;
  EXPECT_EQ(c.out,
            "Created file: out.fig\nCreated file: out.gph\n"
            "Schedule makespan: 10 cycles\n"
            "Lower bound, critical path: 7 cycles\n"
            "Lower bound, work over units: 4 cycles\n"
            "Makespan over larger bound: 1.429\n"
            "Utilisation of element 0: 23.3%\n"
            "Created file: out.sch\n");
  EXPECT_EQ(c.err, "");
  // Vertex order of out.gph: the DFT, two inputs, two outputs, the root.
  EXPECT_EQ(dir.read("out.sch"), "0 0 2 6\n0 0 0 1\n0 0 1 2\n0 0 6 8\n0 0 8 10\n-1 -1 -1 -1\n");
}

TEST(ScheduleRun, ShippedExamplesAndTheReadmeReport) {
  TempDir dir;
  dir.write("weight.def", kWeights);
  const std::string examples = std::string(VEXA_SOURCE_DIR) + "/examples/";
  Captured c = run_tool({"-type", "CT", "-size", "8", "-name", "ct8", "-res", examples + "one_unit_each.res"}, dir.path());
  EXPECT_TRUE(completed(c));
  EXPECT_NE(c.out.find("Created file: ct8.gph\n"
                       "Schedule makespan: 22 cycles\n"
                       "Lower bound, critical path: 8 cycles\n"
                       "Lower bound, work over units: 12 cycles\n"
                       "Makespan over larger bound: 1.833\n"
                       "Utilisation of element 0: 42.4%\n"
                       "Created file: ct8.sch\n"),
            std::string::npos)
      << c.out;
  EXPECT_EQ(dir.read("ct8.sch").substr(0, 33), "0 0 2 4\n0 0 4 6\n0 0 6 8\n0 0 8 10\n");
  c = run_tool({"-exp", "T_{4,2} \\times DFT_{4}", "-name", "t4", "-res", examples + "mixed_elements.res", "-pre"},
               dir.path());
  EXPECT_TRUE(completed(c));
  EXPECT_EQ(c.err, "");
  EXPECT_TRUE(dir.exists("t4.sch"));
}

TEST(ScheduleRun, WithoutResourceFileNothingChanges) {
  TempDir dir;
  dir.write("weight.def", kWeights);
  Captured plain = run_tool({"-type", "CT", "-size", "8", "-name", "out", "-pre"}, dir.path());
  EXPECT_EQ(plain.out.find("Schedule"), std::string::npos);
  EXPECT_FALSE(dir.exists("out.sch"));
}

// Reads NAME.gph, NAME.stg and NAME.sch back and checks the schedule with the validator; edges run
// from the lower stage to the higher one, and every operation sits on element 0.
void check_written_schedule(const TempDir& dir, const std::string& name, const std::string& units_text) {
  std::istringstream gph(dir.read(name + ".gph")), stg(dir.read(name + ".stg")), sch(dir.read(name + ".sch"));
  int n = 0, m = 0, format = 0, constraints = 0;
  gph >> n >> m >> format >> constraints;
  ASSERT_GT(n, 0);
  std::string line;
  std::getline(gph, line);
  vexa_test::CheckedGraph g;
  g.kind.resize(n);
  g.size.resize(n);
  g.children.resize(n);
  std::vector<int> stage(n);
  std::vector<std::vector<int>> neighbours(n);
  for (int v = 0; v < n; ++v) {
    std::getline(gph, line);
    std::istringstream ls(line);
    int weight = 0, u = 0, w = 0;
    ls >> weight;
    while (ls >> u >> w) neighbours[v].push_back(u - 1);
    int part = 0;
    stg >> stage[v] >> g.kind[v] >> g.size[v] >> part;
    if (g.kind[v] == 6) g.root = v;
  }
  for (int v = 0; v < n; ++v) {
    for (int u : neighbours[v]) {
      if (v != g.root && u != g.root && stage[u] > stage[v]) g.children[v].push_back(u);
    }
  }
  std::vector<vexa_test::CheckedSlot> slots(n);
  for (auto& s : slots) sch >> s.element >> s.unit >> s.start >> s.finish;
  ASSERT_TRUE(sch.good());

  // The resource text of the test: "KIND [SIZE] UNITS LATENCY [blocking]" lines.
  std::vector<std::pair<std::string, vexa_test::CheckedUnits>> table;
  std::istringstream units(units_text);
  while (std::getline(units, line)) {
    std::istringstream ls(line);
    std::string kind, word;
    ls >> kind;
    if (kind == "DFT") {
      ls >> word;
      kind += " " + word;
    }
    vexa_test::CheckedUnits u;
    ls >> u.count >> u.latency;
    u.pipelined = !(ls >> word && word == "blocking");
    table.push_back({kind, u});
  }
  vexa_test::CheckedMachine machine;
  machine.element.assign(n, 0);
  machine.units = [&](int, int kind, int size) {
    static const char* names[] = {"I", "PERM", "DFT", "DHT", "DCT", "T", "ROOT", "INPUT", "OUTPUT", "U", "UT"};
    std::string key = names[kind];
    if (kind == 2) key += " " + std::to_string(size);
    for (auto& [k, u] : table) {
      if (k == key) return u;
    }
    return vexa_test::CheckedUnits{};
  };
  machine.transfer = [](int, int) { return 0LL; };
  vexa_test::CheckedBounds bounds;
  EXPECT_EQ(vexa_test::check_schedule(g, machine, slots, &bounds), "");
  std::string report = "Schedule makespan: " + std::to_string(bounds.makespan) + " cycles\n" +
                       "Lower bound, critical path: " + std::to_string(bounds.critical_path) + " cycles\n" +
                       "Lower bound, work over units: " + std::to_string(bounds.work) + " cycles\n";
  EXPECT_NE(dir.read("stdout").find(report), std::string::npos) << dir.read("stdout");
}

TEST(ScheduleRun, WrittenSchedulesOfBuilderTypesPassTheValidator) {
  const char units[] = "DFT 2 2 3\nT 1 4 blocking\nINPUT 2 1\nOUTPUT 1 1\n";
  for (const char* type : {"CT", "GS", "S", "TS", "P"}) {
    for (bool pre : {false, true}) {
      SCOPED_TRACE(std::string(type) + (pre ? " -pre" : ""));
      TempDir dir;
      dir.write("weight.def", kWeights);
      dir.write("u.res", units);
      std::vector<std::string> args = {"-type", type, "-size", "32", "-name", "out", "-res", "u.res"};
      if (pre) args.push_back("-pre");
      Captured c = run_tool(args, dir.path());
      EXPECT_TRUE(completed(c)) << c.out;
      EXPECT_EQ(c.out.find("Pre-scheduling: ") != std::string::npos, pre);
      dir.write("stdout", c.out);
      check_written_schedule(dir, "out", units);
    }
  }
}

TEST(ScheduleRun, BadResourceInputEndsTheRunWithoutFiles) {
  struct Bad {
    const char* name;
    const char* file_text;  // null: the file is not written
    const char* last_line;
    const char* detail_start;
  };
  const Bad bads[] = {
      {"unknown kind", "DFT 2 1 1\nFFT 2 1 1\n", "ERROR: r.res:2: unknown operation kind \"FFT\". Aborting.\n",
       "r.res:2: \"FFT 2 1 1\": expected KIND"},
      {"negative count", "DFT 2 -1 1\n", "ERROR: r.res:1: unit count -1 is negative. Aborting.\n", "r.res:1:"},
      {"negative latency", "INPUT 1 -2\n", "ERROR: r.res:1: latency -2 is negative. Aborting.\n", "r.res:1:"},
      {"non-numeric count", "# units\nOUTPUT x 1\n", "ERROR: r.res:2: unit count \"x\" is not a number. Aborting.\n",
       "r.res:2:"},
      {"non-numeric latency", "T 1 fast\n", "ERROR: r.res:1: latency \"fast\" is not a number. Aborting.\n",
       "r.res:1:"},
      {"kind the graph needs", "DFT 2 1 1\nINPUT 1 1\n",
       "ERROR: r.res: no OUTPUT units on element 0, which the graph needs. Aborting.\n",
       "r.res: add a line such as \"OUTPUT 1 1\""},
      {"block size the graph needs", "DFT 4 1 1\nINPUT 1 1\nOUTPUT 1 1\n",
       "ERROR: r.res: no DFT 2 units on element 0, which the graph needs. Aborting.\n", "r.res: add a line"},
      {"missing file", nullptr, "ERROR: Could not read resource file \"r.res\". Aborting.\n",
       "r.res: No such file or directory"},
  };
  for (const Bad& b : bads) {
    SCOPED_TRACE(b.name);
    TempDir dir;
    dir.write("weight.def", kWeights);
    if (b.file_text != nullptr) dir.write("r.res", b.file_text);
    Captured c = run_tool({"-exp", "DFT_{2}", "-name", "out", "-res", "r.res"}, dir.path());
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(c.out, b.last_line);
    EXPECT_EQ(c.err.rfind(std::string("vexa_gl: ") + b.detail_start, 0), 0u) << c.err;
    EXPECT_EQ(c.err.back(), '\n');
    EXPECT_EQ(c.err.find('\n'), c.err.size() - 1) << "one detail line";
    for (const char* file : {"out.fig", "out.gph", "out.stg", "out.sch"}) EXPECT_FALSE(dir.exists(file)) << file;
  }
}

TEST(ScheduleRun, UnreadableResourceFile) {
  TempDir dir;
  dir.write("weight.def", kWeights);
  Captured c = run_tool({"-exp", "DFT_{2}", "-name", "out", "-res", "."}, dir.path());
  EXPECT_EQ(c.status, 1);
  EXPECT_EQ(c.out, "ERROR: Could not read resource file \".\". Aborting.\n");
  EXPECT_EQ(c.err, "vexa_gl: .: Is a directory\n");
  EXPECT_FALSE(dir.exists("out.fig"));
}

}  // namespace
