// Golden runs: the tool's standard output and its three files for the builder's five
// algorithms and for formulas of the other term kinds, against reviewed reference files.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

const std::string kGolden = std::string(VEXA_SOURCE_DIR) + "/tests/golden/";

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Object identities in the traces differ from run to run.
std::string mask_identities(const std::string& text) {
  static const std::regex identity("\\[[0-9a-f]{6,}\\]");
  return std::regex_replace(text, identity, "[ADDR]");
}

struct GoldenCase {
  std::string name;
  std::vector<std::string> args;
};

std::vector<GoldenCase> load_cases() {
  std::vector<GoldenCase> cases;
  std::istringstream lines(read_file(kGolden + "cases.txt"));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    GoldenCase c;
    words >> c.name;
    std::string rest;
    std::getline(words, rest);
    rest.erase(0, rest.find_first_not_of(' '));
    if (rest.rfind("-exp ", 0) == 0) {
      c.args = {"-exp", rest.substr(5)};
    } else {
      std::istringstream args(rest);
      for (std::string a; args >> a;) c.args.push_back(a);
    }
    c.args.push_back("-name");
    c.args.push_back(c.name);
    cases.push_back(c);
  }
  return cases;
}

TEST(Golden, RunsMatchTheReferenceFiles) {
  std::vector<GoldenCase> cases = load_cases();
  ASSERT_FALSE(cases.empty());
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.name);
    vexa_test::TempDir dir;
    dir.write("weight.def", read_file(kGolden + "weight.def"));
    vexa_test::Captured run = vexa_test::run_tool(c.args, dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(mask_identities(run.out), read_file(kGolden + c.name + ".out"));
    for (const char* ext : {".fig", ".gph", ".stg"}) {
      EXPECT_EQ(dir.read(c.name + ext), read_file(kGolden + c.name + ext)) << ext;
    }
  }
}

}  // namespace

// Traced runs: every line that each trace level writes, with object identities masked, against
// reviewed reference files. Standard input is closed, so the pauses go by at once.
TEST(Golden, TracedRunsMatchTheReferenceFiles) {
  const std::string traces = std::string(VEXA_SOURCE_DIR) + "/tests/golden_traces/";
  static const std::regex identity("[0-9a-f]{9,}");
  std::istringstream lines(read_file(traces + "cases.txt"));
  std::string line;
  int cases = 0;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string name, level, rest;
    words >> name >> level;
    std::getline(words, rest);
    rest.erase(0, rest.find_first_not_of(' '));
    std::vector<std::string> args = {"-d", level};
    if (rest.rfind("-exp ", 0) == 0) {
      args.push_back("-exp");
      args.push_back(rest.substr(5));
    } else {
      std::istringstream a(rest);
      for (std::string w; a >> w;) args.push_back(w);
    }
    args.push_back("-name");
    args.push_back(name);
    SCOPED_TRACE(name);
    vexa_test::TempDir dir;
    dir.write("weight.def", read_file(kGolden + "weight.def"));
    vexa_test::Captured run = vexa_test::run_tool(args, dir.path());
    EXPECT_EQ(std::regex_replace(run.out, identity, "ID"), read_file(traces + name + ".out"));
    ++cases;
  }
  EXPECT_GT(cases, 0);
}
