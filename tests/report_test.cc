// The machine-readable results: -report FILE holds what standard output reports, in the form of
// docs/report.schema.json (checked by Debian's python3-jsonschema), and -csv's NAME.csv holds per
// vertex what NAME.stg, NAME.gph, the part file and NAME.sch say. Both files are outputs like the
// others: checked before the first file is written and never left half-written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/json_value.h"
#include "tests/schema_check.h"
#include "tests/test_support.h"

namespace {

using vexa_test::Captured;
using vexa_test::Json;
using vexa_test::python_with_jsonschema;
using vexa_test::schema_problems;
using vexa_test::run_tool;
using vexa_test::TempDir;
using vexa_test::vexa_test_format;

const std::string kExamples = std::string(VEXA_SOURCE_DIR) + "/examples/";
const char kWeights[] = "DFT 2 5\nDFT 4 20\nT 3\nU 1\nUT 2\nINPUT 1\nOUTPUT 1\nROOT 0\n";
// Streams on one element whose DFT units set the period; transfers for the runs on several elements.
const char kStreamResources[] = "DFT 2 2 2\nT 1 3\nINPUT 1 1\nOUTPUT 1 1\ninput rate 1\ntransfer 2\n";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> words_of(const std::string& line, char separator = ' ') {
  std::vector<std::string> words;
  std::string word;
  std::istringstream in(line);
  while (std::getline(in, word, separator)) words.push_back(word);
  if (!line.empty() && line.back() == separator) words.push_back("");
  return words;
}

std::string percent(double fraction) { return vexa_test_format("%.1f", 100.0 * fraction); }

// The lines a partition's figures print, made from the report independently of the tool's printer.
std::string partition_lines(const Json& p) {
  std::string text = vexa_test_format("Partition: %lld parts (%s)\n", (long long)p["parts"].integer(), p["method"].string().c_str());
  text += vexa_test_format("Edge cut: %lld\nCommunication volume: %lld\n", (long long)p["edge_cut"].integer(),
                           (long long)p["volume"].integer());
  const Json& load = p["load"];
  text += vexa_test_format("Load per part: min %lld, max %lld, imbalance %s %%\n", (long long)load["min"].integer(),
                           (long long)load["max"].integer(), percent(load["imbalance"].number()).c_str());
  if (!p["worst_stage"].is_null()) {
    text += vexa_test_format("Worst stage imbalance: %s %% (stage %lld)\n", percent(p["worst_stage"]["imbalance"].number()).c_str(),
                             (long long)p["worst_stage"]["stage"].integer());
  }
  if (!p["refinement"].is_null()) {
    const Json& b = p["refinement"]["before"];
    const Json& a = p["refinement"]["after"];
    text += vexa_test_format("Refinement: edge cut %lld -> %lld, communication volume %lld -> %lld",
                             (long long)b["edge_cut"].integer(), (long long)a["edge_cut"].integer(),
                             (long long)b["volume"].integer(), (long long)a["volume"].integer());
    if (b.has("mapped_cost")) {
      text += vexa_test_format(", mapped cost %lld -> %lld", (long long)b["mapped_cost"].integer(),
                               (long long)a["mapped_cost"].integer());
    }
    text += ", worst stage " + percent(b["worst_stage_imbalance"].number()) + " % -> " +
            percent(a["worst_stage_imbalance"].number()) + " %\n";
  }
  for (const Json& s : p["shares"].items()) {
    text += vexa_test_format("Load of element %lld: %lld, %s %% of the work, share %s %%\n", (long long)s["element"].integer(),
                             (long long)s["load"].integer(), percent(s["work"].number()).c_str(),
                             percent(s["share"].number()).c_str());
  }
  return text;
}

std::string schedule_lines(const Json& s) {
  std::string text;
  if (s["streamed"].boolean()) {
    text += vexa_test_format("Streaming: a transform every %lld cycles, latency %lld cycles\n", (long long)s["period"].integer(),
                             (long long)s["latency"].integer());
    text += vexa_test_format("Lower bound, initiation interval: %lld cycles (%s)\n",
                             (long long)s["period_bound"]["cycles"].integer(), s["period_bound"]["text"].string().c_str());
    text += vexa_test_format("Interval over bound: %.3f\n", s["period_over_bound"].number());
  } else {
    text += vexa_test_format("Schedule makespan: %lld cycles\n", (long long)s["makespan"].integer());
    text += vexa_test_format("Lower bound, critical path: %lld cycles\n", (long long)s["critical_path_bound"].integer());
    text += vexa_test_format("Lower bound, busiest pool: %lld cycles (%s)\n", (long long)s["pool_bound"]["cycles"].integer(),
                             s["pool_bound"]["text"].string().c_str());
    if (!s["makespan_over_bound"].is_null()) {
      text += vexa_test_format("Makespan over larger bound: %.3f\n", s["makespan_over_bound"].number());
    }
    if (!s["pre_scheduling"].is_null()) {
      text += vexa_test_format("Pre-scheduling: %lld cycles without, %lld cycles with\n",
                               (long long)s["pre_scheduling"]["without"].integer(),
                               (long long)s["pre_scheduling"]["with"].integer());
    }
  }
  for (size_t e = 0; e < s["utilisation"].size(); ++e) {
    text += vexa_test_format("Utilisation of element %zu: %s%%\n", e, percent(s["utilisation"][e].number()).c_str());
  }
  for (size_t e = 0; e < s["values_held"].size(); ++e) {
    text += vexa_test_format("Values held at once on element %zu: at most %lld\n", e, (long long)s["values_held"][e].integer());
  }
  if (!s["in_flight"].is_null()) {
    const Json& f = s["in_flight"];
    text += vexa_test_format("Values in flight at once on one channel: at most %lld (element %lld to element %lld)\n",
                             (long long)f["values"].integer(), (long long)f["from"].integer(), (long long)f["to"].integer());
  }
  return text;
}

// Every report line a run with these engines prints, in the order it prints them.
std::string report_lines(const Json& engines) {
  std::string text;
  if (engines.has("partition")) text += partition_lines(engines["partition"]);
  if (engines.has("mapping")) {
    const Json& m = engines["mapping"];
    text += vexa_test_format("Topology: %s, %lld processing elements\nMapped cost: %lld\n",
                             m["topology"]["shape"].string().c_str(), (long long)m["topology"]["elements"].integer(),
                             (long long)m["mapped_cost"].integer());
    text += partition_lines(m["partition"]);
  }
  if (engines.has("annealing")) {
    const Json& b = engines["annealing"]["before"];
    const Json& a = engines["annealing"]["after"];
    text += vexa_test_format(
        "Annealing: cost before %lld, after %lld (mapped cost %lld -> %lld, overload %lld -> %lld), %lld temperature steps\n",
        (long long)b["cost"].integer(), (long long)a["cost"].integer(), (long long)b["mapped_cost"].integer(),
        (long long)a["mapped_cost"].integer(), (long long)b["overload"].integer(), (long long)a["overload"].integer(),
        (long long)engines["annealing"]["temperature_steps"].integer());
  }
  if (engines.has("schedule")) text += schedule_lines(engines["schedule"]);
  return text;
}

// The kind word of a kind number of NAME.stg.
std::string kind_word(const std::string& number) {
  static const char* const kWords[] = {"I", "Perm", "DFT", "DHT", "DCT", "T", "ROOT", "INPUT", "OUTPUT", "U", "UT", "CHAN"};
  size_t k = std::stoul(number);
  return k < sizeof kWords / sizeof kWords[0] ? kWords[k] : "?";
}

// NAME.csv against the files that other tools read: NAME.stg and NAME.gph always, the part file and
// NAME.sch when the run wrote them; `mapped` runs have an element for every vertex without a schedule.
void expect_vertex_table_matches(const TempDir& dir, const std::string& name, const Json& report, bool mapped) {
  const std::vector<std::string> rows = lines_of(dir.read(name + ".csv"));
  const std::vector<std::string> stg = lines_of(dir.read(name + ".stg"));
  const std::vector<std::string> gph = lines_of(dir.read(name + ".gph"));
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], "vertex,stage,level,kind,size,weight,part,element,unit,start,finish");
  ASSERT_EQ(rows.size(), stg.size() + 1);
  ASSERT_EQ(gph.size(), stg.size() + 1);
  EXPECT_EQ(static_cast<int64_t>(stg.size()), report["graph"]["vertices"].integer());
  std::vector<std::string> part, sch;
  for (const Json& file : report["files"].items()) {
    if (file.string().find(".gph.part.") != std::string::npos) part = lines_of(dir.read(file.string()));
    if (file.string() == name + ".sch") sch = lines_of(dir.read(file.string()));
  }
  long long period = 0;
  if (!sch.empty() && sch[0].rfind("period ", 0) == 0) {
    period = std::stoll(sch[0].substr(7));
    sch.erase(sch.begin());
  }
  for (size_t v = 0; v < stg.size(); ++v) {
    SCOPED_TRACE(rows[v + 1]);
    const std::vector<std::string> c = words_of(rows[v + 1], ',');
    ASSERT_EQ(c.size(), 11u);
    const std::vector<std::string> s = words_of(stg[v]);
    EXPECT_EQ(c[0], std::to_string(v + 1));
    EXPECT_EQ(c[1], s[0]);
    EXPECT_EQ(c[3], kind_word(s[1]));
    EXPECT_EQ(c[4], s[2]);
    EXPECT_EQ(c[5], words_of(gph[v + 1])[0]);
    EXPECT_EQ(c[6], part.empty() ? "" : part[v]);
    if (sch.empty()) {
      EXPECT_EQ(c[7], mapped ? part[v] : "");
      for (int k = 8; k < 11; ++k) EXPECT_EQ(c[k], "");
      continue;
    }
    ASSERT_EQ(sch.size(), stg.size());
    const std::vector<std::string> t = words_of(sch[v]);
    if (t[0] == "-1") {
      for (int k = 7; k < 11; ++k) EXPECT_EQ(c[k], "");
    } else if (period == 0) {
      EXPECT_EQ(std::vector<std::string>(c.begin() + 7, c.end()), t);
    } else {
      // A stream's file gives the cycle within the period and the periods before it; the table gives
      // transform 0's cycles.
      EXPECT_EQ(c[7], t[0]);
      EXPECT_EQ(c[8], t[1]);
      const long long start = std::stoll(t[4]) * period + std::stoll(t[2]);
      EXPECT_EQ(c[9], std::to_string(start));
      EXPECT_EQ(c[10], std::to_string(start + std::stoll(t[3]) - std::stoll(t[2])));
    }
  }
}

struct ReportRun {
  const char* what;
  std::vector<std::string> args;
  /// Vertices have an element without a schedule (a mapping ran).
  bool mapped;
};

const ReportRun kRuns[] = {
    {"no engine", {"-exp", "DFT_{2}"}, false},
    {"partition", {"-type", "CT", "-size", "16", "-parts", "4"}, false},
    {"partition annealed, not refined", {"-type", "GS", "-size", "16", "-parts", "3", "-sa", "-refine", "none"}, true},
    {"uneven shares, scheduled with -pre",
     {"-exp", "(DFT_{4} \\otimes I_{16}) \\times T_{64,4} \\times (I_{4} \\otimes DFT_{4} \\otimes I_{4})", "-nofig",
      "-parts", "4", "-res", kExamples + "mixed_elements.res", "-pre"},
     false},
    {"mapping annealed and scheduled",
     {"-type", "P", "-size", "32", "-top", kExamples + "two_boards.top", "-sa", "-res", kExamples + "one_unit_each.res"},
     false},
    {"mapping of a stream", {"-type", "CT", "-size", "16", "-top", kExamples + "mesh_2x2.top", "-res", "s.res", "-stream"}, false},
    {"stream on one element", {"-type", "S", "-size", "16", "-res", "s.res", "-stream", "-glut"}, false},
};

// For every engine and their mixtures: the report fits its schema, states every figure standard output
// states and nothing else, names the files the run wrote and its phases, and NAME.csv agrees with
// every other file.
TEST(Report, HoldsWhatStandardOutputSaysInItsSchema) {
  const std::string python = python_with_jsonschema();
  for (const ReportRun& run : kRuns) {
    SCOPED_TRACE(run.what);
    TempDir dir;
    dir.write("weight.def", kWeights);
    dir.write("s.res", kStreamResources);
    std::vector<std::string> args = run.args;
    for (const char* more : {"-name", "r", "-s", "-csv", "-report", "r.json"}) args.push_back(more);
    Captured c = run_tool(args, dir.path());
    ASSERT_EQ(c.status, 0) << c.out << c.err;
    bool ok = false;
    const Json report = Json::parse(dir.read("r.json"), &ok);
    ASSERT_TRUE(ok) << dir.read("r.json");
    if (!python.empty()) {
      EXPECT_EQ(schema_problems(python, dir, dir.file("r.json")), "");
    }

    // Standard output (-s) is the Created file lines and the report lines.
    std::vector<std::string> created;
    std::string printed;
    for (const std::string& line : lines_of(c.out)) {
      if (line.rfind("Created file: ", 0) == 0) {
        created.push_back(line.substr(14));
      } else {
        printed += line + "\n";
      }
    }
    EXPECT_EQ(printed, report_lines(report["engines"]));
    ASSERT_FALSE(created.empty());
    EXPECT_EQ(created.back(), "r.json");
    created.pop_back();
    // Every file has its Created file line but the stage file, which never had one.
    std::vector<std::string> files;
    for (const Json& f : report["files"].items()) {
      if (f.string() != "r.stg") files.push_back(f.string());
    }
    EXPECT_EQ(files, created);
    EXPECT_EQ(report["files"][1].string() == "r.stg" || report["files"][2].string() == "r.stg", true);
    EXPECT_EQ(report["run"]["name"].string(), "r");
    EXPECT_EQ(report["run"]["inputs"][0]["path"].string(), "weight.def");

    std::vector<std::string> phases;
    double sum = 0;
    for (const Json& p : report["phases"].items()) {
      phases.push_back(p["name"].string());
      sum += p["seconds"].number();
    }
    EXPECT_NE(std::find(phases.begin(), phases.end(), "evaluation"), phases.end());
    EXPECT_NE(std::find(phases.begin(), phases.end(), "vertex table"), phases.end());
    EXPECT_LE(sum, report["seconds"].number() + 1e-6);

    // The graph's counts are those of the files.
    const std::vector<std::string> gph = lines_of(dir.read("r.gph"));
    EXPECT_EQ(gph[0], vexa_test_format("%lld %lld 11 1", (long long)report["graph"]["vertices"].integer(),
                                       (long long)report["graph"]["edges"].integer()));
    long long work = 0, stages = 0;
    for (size_t v = 1; v + 1 < gph.size(); ++v) work += std::stoll(words_of(gph[v])[0]);
    for (const std::string& line : lines_of(dir.read("r.stg"))) stages = std::max(stages, std::stoll(words_of(line)[0]) + 1);
    EXPECT_EQ(report["graph"]["work"].integer(), work);
    EXPECT_EQ(report["graph"]["stages"].integer(), stages);
    long long per_stage = 0;
    for (const Json& w : report["graph"]["work_per_stage"].items()) per_stage += w.integer();
    EXPECT_EQ(per_stage, work);

    expect_vertex_table_matches(dir, "r", report, run.mapped);
  }
  SKIP_WITHOUT_JSONSCHEMA(python);
}

// Any byte a formula or a name can hold comes out as valid JSON: control bytes escaped, bytes that
// are not UTF-8 shown as \xHH.
TEST(Report, HostileTextsStayValidJson) {
  const std::string python = python_with_jsonschema();
  TempDir dir;
  dir.write("weight.def", kWeights);
  dir.write("f.txt", "G{1 2\x01\x1b[2J\xff\"\\} \\times I_{2}");
  const std::string name = "h\x1b\xc3\"";
  Captured c = run_tool({"-exp", "@f.txt", "-name", name, "-s", "-report", "h.json"}, dir.path());
  ASSERT_EQ(c.status, 0) << c.out << c.err;
  bool ok = false;
  const Json report = Json::parse(dir.read("h.json"), &ok);
  ASSERT_TRUE(ok) << dir.read("h.json");
  EXPECT_EQ(report["run"]["name"].string(), "h\x1b\\xc3\"");
  EXPECT_EQ(report["run"]["formula"]["text"].string(), "G{1 2\x01\x1b[2J\\xff\"\\} \\times I_{2}");
  EXPECT_EQ(report["run"]["inputs"][1]["option"].string(), "-exp");
  EXPECT_EQ(report["files"][0].string(), "h\x1b\\xc3\".fig");
  for (unsigned char ch : dir.read("h.json")) EXPECT_TRUE(ch >= 0x20 || ch == '\n') << static_cast<int>(ch);
  SKIP_WITHOUT_JSONSCHEMA(python);
  EXPECT_EQ(schema_problems(python, dir, dir.file("h.json")), "");
}

// The report and the table are outputs like the others: a path that cannot be written, or that names
// an input or another output, ends the run before its first file; a run that fails later leaves an
// old report as it was.
TEST(Report, PathsAreCheckedBeforeTheFirstFile) {
  const struct {
    std::vector<std::string> args;
    std::string out;
    std::string err;
  } cases[] = {
      {{"-report", "r.gph"}, "Could not create file: r.gph . exiting program.\n",
       "vexa_gl: cannot write 'r.gph': the run writes it already as r.gph; choose a -report file that is none of the "
       "run's other outputs\n"},
      {{"-csv", "-report", "./r.csv"}, "Could not create file: ./r.csv . exiting program.\n",
       "vexa_gl: cannot write './r.csv': the run writes it already as r.csv; choose a -report file that is none of "
       "the run's other outputs\n"},
      {{"-report", "weight.def"}, "Could not create file: weight.def . exiting program.\n",
       "vexa_gl: cannot write 'weight.def': it is the input file weight.def (-weights), which the run would replace; "
       "choose another -name\n"},
      {{"-report", "missing/r.json"}, "Could not create file: missing/r.json . exiting program.\n",
       "vexa_gl: cannot write 'missing/r.json': No such file or directory; check that its folder exists and is "
       "writable\n"},
      {{"-report=", "-csv"}, "ERROR: -report needs a value. Aborting.\n",
       "vexa_gl: give it as the next word, e.g. -report run.json\n"},
      {{"-csv", "-report"}, "ERROR: -report needs a value. Aborting.\n",
       "vexa_gl: give it as the next word, e.g. -report run.json\n"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.args.back());
    TempDir dir;
    dir.write("weight.def", kWeights);
    std::vector<std::string> args = {"-exp", "DFT_{2}", "-name", "r", "-s"};
    args.insert(args.end(), k.args.begin(), k.args.end());
    Captured c = run_tool(args, dir.path());
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(c.out, k.out);
    EXPECT_EQ(c.err, k.err);
    EXPECT_EQ(vexa_test::entries_of(dir.path()), std::vector<std::string>{"weight.def"});
  }

  // A weight table without the DFT's entry fails after the drawing: the old report and table stay.
  TempDir dir;
  dir.write("weight.def", "INPUT 1\nOUTPUT 1\nROOT 0\n");
  dir.write("r.json", "old report");
  dir.write("r.csv", "old table");
  Captured c = run_tool({"-exp", "DFT_{2}", "-name", "r", "-csv", "-report", "r.json"}, dir.path());
  EXPECT_EQ(c.status, 1);
  EXPECT_EQ(dir.read("r.json"), "old report");
  EXPECT_EQ(dir.read("r.csv"), "old table");
}

}  // namespace
