// Untraced runs build the graph from shared parts and forward values past the routing-only
// elements; traced runs build every component and node and then clean the graph up. Both must
// write the same three files, byte for byte, for every formula.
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

TEST(LoweringEquivalence, BuilderTypes) {
  for (const char* type : {"CT", "GS", "S", "TS", "P"}) {
    for (int size : {2, 4, 8, 32}) {
      SCOPED_TRACE(std::string(type) + " " + std::to_string(size));
      expect_same_files({"-type", type, "-size", std::to_string(size)});
    }
  }
}

// Chains of routing-only elements in every arrangement: from an input to an output, between two
// blocks through several layers, beside weighted twiddles, and nested inside tensor products.
TEST(LoweringEquivalence, RoutingChains) {
  const char* formulas[] = {
      "I_{4}",
      "[(1,2,3),4] \\times I_{4} \\times [(2,4),4]",
      "DFT_{2} \\times I_{2} \\times [(1,2),2] \\times DFT_{2}",
      "(I_{2} \\otimes DFT_{2}) \\times [(2,3),4] \\times T_{4,1} \\times (DFT_{2} \\otimes I_{2})",
      "(I_{2} \\otimes (I_{2} \\otimes DFT_{2})) \\times (DFT_{4} \\osum I_{4})",
      "H_{4} \\times G{1 1 2 1} \\times ((UT_{2} \\otimes I_{4}) \\times (U_{2} \\otimes I_{4}))",
      "(UT_{2} \\otimes (I_{2} \\times DFT_{2})) \\times (I_{2} \\otimes [(1,2),2])",
      "(M{(1 0 2)(0 1 0)(3 0 1)} \\osum I_{1}) \\times B_{4} \\times [4]",
      "B_{8} \\times (I_{4} \\otimes B_{2})",
  };
  for (const char* f : formulas) {
    SCOPED_TRACE(f);
    expect_same_files({"-exp", f});
  }
}

TEST(LoweringEquivalence, RandomFormulas) {
  vexa_test::FormulaGenerator gen(4711);
  for (int n = 0; n < 200; ++n) {
    std::string formula = gen.formula(1 + n % 7, 1 + (n / 7) % 7, 4);
    SCOPED_TRACE(formula);
    expect_same_files({"-exp", formula});
  }
}

}  // namespace
