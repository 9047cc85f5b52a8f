// A traced run writes every line of the component tree, its lowering and its clean-up; it must write
// the same three files as an untraced run, byte for byte, for every formula. The graph itself is held
// to the independent reference model by graph/forward_lowering_test.cc.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/formula_generator.h"
#include "tests/test_support.h"

namespace {

const char kWeights[] =
    "DFT 1 1\nDFT 2 5\nDFT 3 9\nDFT 4 20\nDFT 5 25\nDFT 6 30\nDFT 7 35\nDFT 8 60\nDFT 16 160\n"
    "T 3\nU 1\nUT 2\nINPUT 1\nOUTPUT 1\nROOT 0\n";

// Runs `args` untraced and traced (standard input closed, so the pauses go by) and compares the files.
void expect_same_files(const std::vector<std::string>& args) {
  vexa_test::TempDir plain, traced;
  plain.write("weight.def", kWeights);
  traced.write("weight.def", kWeights);
  std::vector<std::string> untraced_args = args, traced_args = {"-d", "1"};
  untraced_args.insert(untraced_args.end(), {"-name", "f"});
  traced_args.insert(traced_args.end(), args.begin(), args.end());
  traced_args.insert(traced_args.end(), {"-name", "f"});
  vexa_test::Captured a = vexa_test::run_tool(untraced_args, plain.path());
  vexa_test::Captured b = vexa_test::run_tool(traced_args, traced.path());
  EXPECT_EQ(a.status, b.status) << a.out;
  for (const char* ext : {".fig", ".gph", ".stg"}) {
    EXPECT_EQ(plain.exists(std::string("f") + ext), traced.exists(std::string("f") + ext)) << ext;
    EXPECT_EQ(plain.read(std::string("f") + ext), traced.read(std::string("f") + ext)) << ext;
  }
}

TEST(TracedRuns, BuilderTypesWriteTheUntracedFiles) {
  for (const char* type : {"CT", "GS", "S", "TS", "P"}) {
    for (int size : {2, 4, 8, 32}) {
      SCOPED_TRACE(std::string(type) + " " + std::to_string(size));
      expect_same_files({"-type", type, "-size", std::to_string(size)});
    }
  }
}

TEST(TracedRuns, RandomFormulasWriteTheUntracedFiles) {
  vexa_test::FormulaGenerator gen(4711);
  for (int n = 0; n < 60; ++n) {
    std::string formula = gen.formula(1 + n % 7, 1 + (n / 7) % 7, 4);
    SCOPED_TRACE(formula);
    expect_same_files({"-exp", formula});
  }
}

}  // namespace
