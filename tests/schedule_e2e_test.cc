// Scheduled runs of the built tool (-res, -pre, -stream): the report, NAME.sch checked from the
// written files alone, and every bad resource input ending the run with no file left behind.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/schedule_validator.h"
#include "tests/test_support.h"

namespace {

using vexa_test::Captured;
using vexa_test::run_tool;
using vexa_test::TempDir;

// Runs the built tool in a fresh temporary directory for each case and compares exit status, both
// streams and the files left behind with what a scheduled run must give. Small cases are held
// against exact text. For larger ones read_written rebuilds graph and schedule from the written
// files, machine_of models the resource lines, and the validator recomputes the figures that the
// printed report must match. Failure cases run the tool on bad input and check that it ends with
// status 1 and leaves no output.
const char kWeights[] = "DFT 2 5\nDFT 4 20\nT 3\nU 1\nUT 2\nINPUT 1\nOUTPUT 1\nROOT 0\n";

// The figures can be followed by hand. One input unit issues at cycles 0 and 1, the DFT runs from
// 2 to 6, and the single blocking output unit runs 6 to 8 and then 8 to 10. The critical path is 1
// + 4 + 2 = 7. A pipelined unit is busy only in its issue cycle, so the busy cycles are 2 + 1 + 4
// = 7 of 3 units times 10 cycles, which is 23.3%.
TEST(ScheduleRun, ReportAndScheduleFileOfTheWorkedExample) {
  TempDir dir;
  dir.write("weight.def", kWeights);
  dir.write("d.res", "DFT 2 1 4\nINPUT 1 1\nOUTPUT 1 2 blocking\n");
  Captured c = run_tool({"-exp", "DFT_{2}", "-name", "out", "-res", "d.res"}, dir.path());
  EXPECT_EQ(c.status, 0);
  EXPECT_EQ(c.out,
            "Created file: out.fig\nCreated file: out.gph\n"
            "Schedule makespan: 10 cycles\n"
            "Lower bound, critical path: 7 cycles\n"
            "Lower bound, busiest pool: 10 cycles (DFT 2 on element 0)\n"
            "Makespan over larger bound: 1.000\n"
            "Utilisation of element 0: 23.3%\n"
            "Values held at once on element 0: at most 1\n"
            "Created file: out.sch\n");
  // A run that succeeds leaves the error stream empty, so even a harmless warning would fail here.
  EXPECT_EQ(c.err, "");
  // Vertex order of out.gph: the DFT, two inputs, two outputs, the root.
  EXPECT_EQ(dir.read("out.sch"), "0 0 2 6\n0 0 1 2\n0 0 0 1\n0 0 8 10\n0 0 6 8\n-1 -1 -1 -1\n");
}

// The numbers are tied to the shipped resource file: changing its units or latencies changes this
// report, for instance the ratio 22 / 18 = 1.222.
TEST(ScheduleRun, ShippedExamplesAndTheReadmeReport) {
  TempDir dir;
  dir.write("weight.def", kWeights);
  // The tool works in the temporary directory, so the shipped files are named by their path in the
  // source tree.
  const std::string examples = std::string(VEXA_SOURCE_DIR) + "/examples/";
  Captured c = run_tool({"-type", "CT", "-size", "8", "-name", "ct8", "-res", examples + "one_unit_each.res"}, dir.path());
  EXPECT_EQ(c.status, 0);
  EXPECT_NE(c.out.find("Created file: ct8.gph\n"
                       "Schedule makespan: 22 cycles\n"
                       "Lower bound, critical path: 8 cycles\n"
                       "Lower bound, busiest pool: 18 cycles (INPUT on element 0)\n"
                       "Makespan over larger bound: 1.222\n"
                       "Utilisation of element 0: 42.4%\n"
                       "Values held at once on element 0: at most 4\n"
                       "Created file: ct8.sch\n"),
            std::string::npos)
      << c.out;
  // Four lines of 9 + 8 + 8 + 8 = 33 characters: only the start of the file is pinned, where the
  // operations take one unit in turn, two cycles apart, the later vertices first.
  EXPECT_EQ(dir.read("ct8.sch").substr(0, 33), "0 0 8 10\n0 0 6 8\n0 0 4 6\n0 0 2 4\n");
  // The second example has no pinned figures. It only has to run to its end with -pre, report no
  // error and write a schedule.
  c = run_tool({"-exp", "T_{4,2} \\times DFT_{4}", "-name", "t4", "-res", examples + "mixed_elements.res", "-pre"},
               dir.path());
  EXPECT_EQ(c.status, 0);
  EXPECT_EQ(c.err, "");
  EXPECT_TRUE(dir.exists("t4.sch"));
}

TEST(ScheduleRun, WithoutResourceFileNothingChanges) {
  TempDir dir;
  dir.write("weight.def", kWeights);
  Captured plain = run_tool({"-type", "CT", "-size", "8", "-name", "out"}, dir.path());
  EXPECT_EQ(plain.out.find("Schedule"), std::string::npos);
  EXPECT_FALSE(dir.exists("out.sch"));
}

// Reads NAME.gph, NAME.stg and NAME.sch back; edges run from the lower stage to the higher one.
struct WrittenRun {
  // The graph and the slots share one numbering: vertex v is line v of each file, counted from 0
  // after the header.
  vexa_test::CheckedGraph g;
  std::vector<vexa_test::CheckedSlot> slots;
  // Stays 0 when the schedule file has no period line, which marks a schedule of a single
  // transform.
  long long period = 0;
};

// Rebuilds the run from its three files without asking the tool for anything else. The .gph file
// gives the neighbours, the .stg file the stage, kind and size that turn them into directed edges,
// and the .sch file the slots. All three must list the vertices in the same order.
WrittenRun read_written(const TempDir& dir, const std::string& name) {
  WrittenRun w;
  std::istringstream gph(dir.read(name + ".gph")), stg(dir.read(name + ".stg")), sch(dir.read(name + ".sch"));
  int n = 0, m = 0, format = 0, constraints = 0;
  gph >> n >> m >> format >> constraints;
  std::string line;
  // Takes the rest of the header line; without it the first vertex would be read from that
  // remainder and all others would shift by one.
  std::getline(gph, line);
  vexa_test::CheckedGraph& g = w.g;
  g.kind.resize(n);
  g.size.resize(n);
  g.children.resize(n);
  std::vector<int> stage(n);
  std::vector<std::vector<int>> neighbours(n);
  for (int v = 0; v < n; ++v) {
    std::getline(gph, line);
    std::istringstream ls(line);
    int weight = 0, u = 0, edge = 0;
    // Each line is a vertex weight followed by pairs of neighbour and edge weight. Neighbours
    // count from 1 in the file and from 0 here.
    ls >> weight;
    while (ls >> u >> edge) neighbours[v].push_back(u - 1);
    int part = 0;
    stg >> stage[v] >> g.kind[v] >> g.size[v] >> part;
    // Kind 6 is ROOT, as in the table of names in machine_of.
    if (g.kind[v] == 6) g.root = v;
  }
  for (int v = 0; v < n; ++v) {
    for (int u : neighbours[v]) {
      // The strict comparison keeps an edge only at its end of lower stage, so one listed at both
      // ends is stored once. Edges of the root are dropped, as it takes no unit and no cycles.
      if (v != g.root && u != g.root && stage[u] > stage[v]) g.children[v].push_back(u);
    }
  }
  std::string word;
  // A streamed file opens with "period N", any other with a number, so one character tells them
  // apart before anything is consumed.
  if (sch.peek() == 'p') sch >> word >> w.period;
  w.slots.resize(n);
  for (auto& s : w.slots) {
    sch >> s.element >> s.unit >> s.start >> s.finish;
    long long lag = 0;
    // The order of the tests matters: the fifth field is read only from a streamed file, and the
    // root's -1 start is left alone. With period 16, a start of 3 and a lag of 2 become 3 + 2 * 16
    // = 35.
    if (w.period > 0 && sch >> lag && s.start >= 0) {
      s.start += lag * w.period;  // back to transform 0's own cycles
      s.finish += lag * w.period;
    }
  }
  // A field that is not a number stops the reading with text left over, which is neither good nor
  // the end of the file.
  EXPECT_TRUE(sch.good() || sch.eof());
  return w;
}

// The units of "KIND [SIZE] UNITS LATENCY [blocking]" lines, on every element.
vexa_test::CheckedMachine machine_of(const std::string& units_text, int vertices, long long transfer) {
  // The returned machine keeps a function that looks units up here after this call has ended, so
  // the table is shared with it and not held by reference.
  auto table = std::make_shared<std::map<std::string, vexa_test::CheckedUnits>>();
  std::istringstream units(units_text);
  std::string line;
  while (std::getline(units, line)) {
    std::istringstream ls(line);
    std::string kind, word;
    ls >> kind;
    // Only DFT lines carry a size, which joins the key: "DFT 2 2 3" is stored under "DFT 2" with 2
    // units of latency 3. Other lines go straight from kind to count.
    if (kind == "DFT") {
      ls >> word;
      kind += " " + word;
    }
    vexa_test::CheckedUnits u;
    ls >> u.count >> u.latency;
    // Units are pipelined unless the line ends with the word "blocking".
    u.pipelined = !(ls >> word && word == "blocking");
    (*table)[kind] = u;
  }
  vexa_test::CheckedMachine machine;
  // Every vertex sits on element 0, so this model fits only runs without a topology.
  machine.element.assign(vertices, 0);
  machine.units = [table](int, int kind, int size) {
    // Indexed by the kind number of the .stg file, so the order must follow the tool's numbering.
    static const char* names[] = {"I", "PERM", "DFT", "DHT", "DCT", "T", "ROOT", "INPUT", "OUTPUT", "U", "UT"};
    std::string key = names[kind];
    if (kind == 2) key += " " + std::to_string(size);
    auto it = table->find(key);
    // A kind without a line gets the validator's default units.
    return it == table->end() ? vexa_test::CheckedUnits{} : it->second;
  };
  machine.transfer = [transfer](int, int) { return transfer; };
  return machine;
}

// Each builder type is scheduled with and without -pre, and the validator judges the result from
// the files alone. Its own makespan, bounds and count of held values must then appear in the
// report, so a wrong figure fails even when the schedule itself is valid.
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
      EXPECT_EQ(c.status, 0) << c.out;
      // The pre-scheduling line must appear with -pre and must be absent without it.
      EXPECT_EQ(c.out.find("Pre-scheduling: ") != std::string::npos, pre);
      WrittenRun w = read_written(dir, "out");
      vexa_test::CheckedFigures f;
      // An empty string means no violation. The check is fatal because the figures in f are
      // compared next.
      ASSERT_EQ(vexa_test::check_schedule(w.g, machine_of(units, static_cast<int>(w.g.kind.size()), 0), w.slots, &f), "");
      std::string report = "Schedule makespan: " + std::to_string(f.makespan) + " cycles\n" +
                           "Lower bound, critical path: " + std::to_string(f.critical_path) + " cycles\n" +
                           "Lower bound, busiest pool: " + std::to_string(f.pool_bound) + " cycles (";
      // The expected text stops at the opening bracket, so the name of the busiest pool is not
      // compared.
      EXPECT_NE(c.out.find(report), std::string::npos) << c.out;
      EXPECT_NE(c.out.find("Values held at once on element 0: at most " + std::to_string(f.held[0]) + "\n"),
                std::string::npos)
          << c.out;
    }
  }
}

TEST(ScheduleRun, StreamedScheduleFileHoldsOnePeriod) {
  const char units[] = "DFT 2 2 2\nT 1 3\nINPUT 1 1\nOUTPUT 1 1\n";
  TempDir dir;
  dir.write("weight.def", kWeights);
  // The rate line goes only to the tool, since machine_of understands unit lines alone; the
  // validator learns the rate through input_values below.
  dir.write("s.res", std::string(units) + "input rate 1\n");
  Captured c = run_tool({"-type", "CT", "-size", "16", "-name", "s16", "-res", "s.res", "-stream"}, dir.path());
  EXPECT_EQ(c.status, 0) << c.out << c.err;
  EXPECT_NE(c.out.find("Created file: s16.gph\n"
                       "Streaming: a transform every 16 cycles, latency "),
            std::string::npos)
      << c.out;
  // 32 blocks on two units, and 16 inputs arriving one a cycle: every unit busy all the time.
  EXPECT_NE(c.out.find("Lower bound, initiation interval: 16 cycles (DFT 2 on element 0)\n"
                       "Interval over bound: 1.000\n"
                       "Utilisation of element 0: 100.0%\n"
                       "Values held at once on element 0: at most "),
            std::string::npos)
      << c.out;
  std::string text = dir.read("s16.sch");
  ASSERT_EQ(text.rfind("period 16\n", 0), 0u) << text;
  WrittenRun w = read_written(dir, "s16");
  vexa_test::CheckedMachine m = machine_of(units, static_cast<int>(w.g.kind.size()), 0);
  m.input_values = 1;
  vexa_test::CheckedFigures f;
  // The slots carry transform 0's own cycles again, with the lags added back, so latency can be
  // measured across periods.
  ASSERT_EQ(vexa_test::check_stream(w.g, m, w.slots, w.period, &f), "");
  EXPECT_NE(c.out.find("latency " + std::to_string(f.latency) + " cycles\n"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("Values held at once on element 0: at most " + std::to_string(f.held[0]) + "\n"),
            std::string::npos)
      << c.out;
  // Every cycle of the period lies in [0, 16) and the root keeps its five -1s.
  std::istringstream lines(text.substr(text.find('\n') + 1));
  long long element = 0, unit = 0, start = 0, finish = 0, lag = 0;
  while (lines >> element >> unit >> start >> finish >> lag) {
    // This loop reads the file's raw numbers, not the slots of read_written, because only the raw
    // starts are folded into one period.
    if (element < 0) {
      EXPECT_EQ(start, -1);
      EXPECT_EQ(lag, -1);
    } else {
      EXPECT_GE(start, 0);
      EXPECT_LT(start, 16);
    }
  }
}

// The chip of the report this scheduler answers: 1024 elements in a chain, neighbours joined at cost
// 1,000,000, transfers of 10^9 cycles per unit of cost and a random mapping of 16384 points. The
// cycle figures pass what 64 bits hold: the run is refused, not written with wrapped cycles.
TEST(ScheduleRun, FiguresPastSixtyFourBitsEndTheRun) {
  TempDir dir;
  dir.write("weight.def", kWeights);
  std::string chain = "elements 1024\n";
  // 1023 channels join the 1024 elements. One hop costs 1,000,000 * 10^9 = 10^15 cycles, so the
  // limit is passed only after some 9,223 hops: it takes the sum of many transfers, not a single
  // one.
  for (int e = 0; e + 1 < 1024; ++e) chain += "channel " + std::to_string(e) + " " + std::to_string(e + 1) + " 1000000\n";
  dir.write("chain.top", chain);
  dir.write("r.res", "DFT 2 1 2\nINPUT 1 1\nOUTPUT 1 1\ntransfer 1000000000\n");
  Captured c = run_tool({"-type", "CT", "-size", "16384", "-rnd", "-top", "chain.top", "-res", "r.res", "-name", "out", "-nofig"},
                        dir.path());
  EXPECT_EQ(c.status, 1);
  EXPECT_NE(c.out.find("ERROR: r.res: the schedule needs more than 9223372036854775806 cycles, more than a schedule "
                       "file holds. Aborting.\n"),
            std::string::npos)
      << c.out;
  // The partition file is on the list too: a refused schedule must not leave the mapping behind.
  for (const char* file : {"out.gph", "out.stg", "out.sch", "out.gph.part.1024"}) EXPECT_FALSE(dir.exists(file)) << file;
}

// Each row gives the DFT of two points a resource file with one fault. Standard output must equal
// the error line exactly, so no "Created file" line may come before it, even for faults that show
// only once the file is held against the graph.
TEST(ScheduleRun, BadResourceInputEndsTheRunWithoutFiles) {
  struct Bad {
    const char* name;
    const char* file_text;  // null: the file is not written
    const char* last_line;
    // Only the start of the detail line, without the program's name in front; the wording after it
    // is free.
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
      {"zero input rate", "DFT 2 1 1\ninput rate 0\n", "ERROR: r.res:2: input rate 0 is less than 1. Aborting.\n",
       "r.res:2:"},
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
    // The first newline is also the last character, so the detail is exactly one line.
    EXPECT_EQ(c.err.find('\n'), c.err.size() - 1) << "one detail line";
    for (const char* file : {"out.fig", "out.gph", "out.stg", "out.sch"}) EXPECT_FALSE(dir.exists(file)) << file;
  }
}

// Scheduling options without a resource file to schedule on end the run before anything is written.
TEST(ScheduleRun, SchedulingOptionsNeedAResourceFile) {
  struct Bad {
    std::vector<std::string> args;
    const char* line;
  };
  // The first three rows are the ways to leave the value out: an empty argument, nothing after the
  // equals sign, and the option as the last word.
  const Bad bads[] = {
      {{"-res", ""}, "ERROR: -res needs a value. Aborting.\n"},
      {{"-res="}, "ERROR: -res needs a value. Aborting.\n"},
      {{"-res"}, "ERROR: -res needs a value. Aborting.\n"},
      {{"-pre"}, "ERROR: -pre needs -res FILE. Aborting.\n"},
      {{"-stream"}, "ERROR: -stream needs -res FILE. Aborting.\n"},
  };
  for (const Bad& b : bads) {
    SCOPED_TRACE(b.args[0]);
    TempDir dir;
    dir.write("weight.def", kWeights);
    std::vector<std::string> args = {"-exp", "DFT_{2}", "-name", "out"};
    // The row's arguments go last, so that a bare -res has nothing after it that could be taken
    // for its value.
    args.insert(args.end(), b.args.begin(), b.args.end());
    Captured c = run_tool(args, dir.path());
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(c.out, b.line);
    EXPECT_EQ(c.err.find('\n'), c.err.size() - 1) << "one detail line: " << c.err;
    // The whole directory is compared, not a list of names, so a leftover file of any name fails
    // the test.
    EXPECT_TRUE(vexa_test::entries_of(dir.path()) == std::vector<std::string>{"weight.def"});
  }
}

// The path "." exists but is a directory, so the report line is that of a missing file while the
// detail line gives another reason.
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
