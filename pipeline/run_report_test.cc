/*
 * Builds small reports in memory, writes them with report_document and reads the text back through
 * a JSON parser, so the checks concern members and values, not layout. The helper parsed makes
 * that round trip for the document tests, while the graph counts are checked directly on their
 * struct. Engine figures and phase times are handed over by address, so they must outlive the
 * report_document call.
 */
#include "pipeline/run_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/graph_test_util.h"
#include "tests/json_value.h"

namespace {

using vexa_test::Json;

Json parsed(const std::string& document) {
  bool ok = false;
  Json j = Json::parse(document, &ok);
  // A failed parse is recorded with the document as its message but does not end the test.
  EXPECT_TRUE(ok) << document;
  return j;
}

TEST(GraphFigures, CountsLeaveTheRootOutOfTheWork) {
  // A root that weighs something stays out of the work, as it does of the partition's loads.
  const std::vector<int32_t> weight = {5, 1, 1, 1, 1, 7};
  GraphFigures g = graph_figures(vexa_test::dft2_cleaned_graph(), weight);
  EXPECT_EQ(g.vertices, 6);
  EXPECT_EQ(g.edges, 6);
  EXPECT_EQ(g.stages, 3);
  EXPECT_EQ(g.levels, 2);
  // The weights sum to 16; without the root's 7 they leave 9 = 2 + 5 + 2 over the stages. The
  // vertex count of 6 does include the root, so the stages hold only 5.
  EXPECT_EQ(g.work, 9);
  EXPECT_EQ(g.vertices_per_stage, (std::vector<int64_t>{2, 1, 2}));
  EXPECT_EQ(g.work_per_stage, (std::vector<int64_t>{2, 5, 2}));
}

TEST(RunReport, RunWithoutEnginesHasAnEmptyEnginesMember) {
  RunReport r;
  r.name = "out";
  r.formula = "DFT_{2}";
  r.inputs = {{"-weights", "weight.def"}};
  r.files = {"out.fig", "out.gph", "out.stg"};
  PhaseTimes times;
  times.phases = {{"evaluation", 0.25}, {"lowering", 0.5}};
  r.times = &times;
  Json j = parsed(report_document(r));
  EXPECT_EQ(j["report"].string(), "vexa_gl run");
  EXPECT_EQ(j["version"].integer(), kReportVersion);
  EXPECT_EQ(j["engines"].kind(), Json::Kind::kObject);
  EXPECT_EQ(j["engines"].size(), 0u);
  // The empty type and the size of 0 left in r come out as null.
  EXPECT_TRUE(j["run"]["type"].is_null());
  EXPECT_TRUE(j["run"]["size"].is_null());
  EXPECT_EQ(j["run"]["inputs"][0]["option"].string(), "-weights");
  EXPECT_EQ(j["files"].size(), 3u);
  EXPECT_EQ(j["phases"][1]["name"].string(), "lowering");
  EXPECT_EQ(j["phases"][1]["seconds"].number(), 0.5);
}

TEST(RunReport, TextsOfAnyBytesStayValidJson) {
  RunReport r;
  r.name = std::string("o\"u\\t\x01\xFF", 7);
  r.formula = "G{\x1b[31m \xC3\x28}";
  Json j = parsed(report_document(r));
  // 0xFF cannot occur in UTF-8 and becomes four characters of text, so 7 bytes grow to 10; the
  // quote, backslash and control byte come back unchanged.
  EXPECT_EQ(j["run"]["name"].string(), std::string("o\"u\\t\x01\\xff", 10));
  EXPECT_EQ(j["run"]["formula"]["text"].string(), "G{\x1b[31m \\xc3(}");
  // Spelling out a stray byte does not count as cutting the formula.
  EXPECT_TRUE(j["run"]["formula"]["whole"].boolean());
}

TEST(RunReport, LongFormulaIsCutBetweenCharacters) {
  RunReport r;
  // A three-byte character across the cut.
  r.formula = std::string(kReportFormulaBytes - 1, 'x') + "\xE2\x82\xAC" + "tail";
  Json j = parsed(report_document(r));
  EXPECT_EQ(j["run"]["formula"]["text"].string(), std::string(kReportFormulaBytes - 1, 'x'));
  // The full length is reported, not the kept one: 65535 + 3 + 4 = 65542.
  EXPECT_EQ(j["run"]["formula"]["bytes"].integer(), static_cast<int64_t>(kReportFormulaBytes + 6));
  EXPECT_FALSE(j["run"]["formula"]["whole"].boolean());
}

TEST(RunReport, StreamedScheduleNamesWhatSetsItsPeriod) {
  ScheduleFigures f;
  f.streamed = true;
  f.period = 18;
  f.period_bound = 16;
  f.period_limit = {"", -1, 3, 2, "channel from element 2 to element 3"};
  f.period_over_bound = 18.0 / 16.0;
  f.latency = 51;
  f.utilisation = {1.0, 0.5};
  f.held = {26, 4};
  RunReport r;
  r.schedule = &f;
  Json s = parsed(report_document(r))["engines"]["schedule"];
  EXPECT_TRUE(s["streamed"].boolean());
  EXPECT_EQ(s["period_bound"]["set_by"].string(), "channel");
  EXPECT_EQ(s["period_bound"]["from"].integer(), 2);
  EXPECT_EQ(s["period_bound"]["to"].integer(), 3);
  // 18 / 16 = 1.125 is exact in binary, so no tolerance is needed.
  EXPECT_EQ(s["period_over_bound"].number(), 1.125);
  EXPECT_FALSE(s.has("makespan"));
  EXPECT_TRUE(s["in_flight"].is_null());
  EXPECT_EQ(s["values_held"][0].integer(), 26);
}

}  // namespace
