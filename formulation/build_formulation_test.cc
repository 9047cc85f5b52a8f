/*
 * Tests the formula builders from the bottom up: powers and logarithms, single blocks, stride
 * orders and their cycle literals, then the five algorithms. The literals are checked against
 * written examples and also by decoding them with read_literal and comparing the result with
 * stride_order. Builders run through build, which captures the printed line and the returned text
 * separately, so both can be compared. Formulas are matched character for character, doubled and
 * trailing blanks included.
 */
#include "formulation/build_formulation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

TEST(FormulaBlocksTest, PowersAndLogarithms) {
  EXPECT_EQ(power_of_two(0), 1);
  // A negative exponent leaves the loop unused and gives 1.
  EXPECT_EQ(power_of_two(-2), 1);
  EXPECT_EQ(power_of_two(1), 2);
  EXPECT_EQ(power_of_two(30), 1073741824);
  // The pairs sit around the edges: 0 and -5 have no logarithm and give -1, 1024 and 1025 both
  // give 10, and the largest 32-bit int gives 30.
  const std::pair<int, int> logs[] = {{0, -1}, {1, 0}, {2, 1}, {3, 1}, {8, 3}, {12, 3},
                                      {1024, 10}, {1025, 10}, {1 << 30, 30}, {2147483647, 30}, {-5, -1}};
  for (auto [n, expected] : logs) EXPECT_EQ(floor_log2(n), expected) << n;
  EXPECT_EQ(power_of_two_text(0), "1");
  EXPECT_EQ(power_of_two_text(4), "16");
  EXPECT_EQ(power_of_two_text(30), "1073741824");
}

TEST(FormulaBlocksTest, ButterflyTerms) {
  // With m = 1 both the identity factor and the parentheses disappear.
  EXPECT_EQ(dft_block(2, 1), "DFT_{2}");
  EXPECT_EQ(dft_block(2, 2), "(DFT_{2}\\otimes I_{2})");
  EXPECT_EQ(dft_block(2, 4), "(DFT_{2}\\otimes I_{4})");
}

TEST(FormulaBlocksTest, StrideOrder) {
  EXPECT_EQ(stride_order(8, 2), (std::vector<int>{0, 2, 4, 6, 1, 3, 5, 7}));
  EXPECT_EQ(stride_order(8, 4), (std::vector<int>{0, 4, 1, 5, 2, 6, 3, 7}));
  // Strides 1 and n both keep the order: the first makes one row of all entries, the second makes
  // n rows of one entry each.
  EXPECT_EQ(stride_order(4, 1), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(stride_order(4, 4), (std::vector<int>{0, 1, 2, 3}));
}

TEST(FormulaBlocksTest, PermutationLiterals) {
  // The strides 2 and n / 2 undo each other, which shows in the cycles: (2,3,5) for 8 and 2 runs
  // backwards as (2,5,3) for 8 and 4. Strides 1 and n move nothing and leave only the length.
  const struct {
    int n, s;
    const char* literal;
  } cases[] = {
      {4, 2, "[(2,3),4]"},
      {8, 2, "[(2,3,5),(4,7,6),8]"},
      {8, 4, "[(2,5,3),(4,6,7),8]"},
      {16, 2, "[(2,3,5,9),(4,7,13,10),(6,11),(8,15,14,12),16]"},
      {16, 8, "[(2,9,5,3),(4,10,13,7),(6,11),(8,12,14,15),16]"},
      {2, 1, "[2]"},
      {2, 2, "[2]"},
      {8, 1, "[8]"},
      {8, 8, "[8]"},
  };
  for (const auto& c : cases) EXPECT_EQ(stride_permutation_literal(c.n, c.s), c.literal) << c.n << " " << c.s;
}

TEST(FormulaBlocksTest, StridesThatDoNotDivideGiveTheIdentity) {
  // s * (n / s) entries only: a stride that does not divide n covers too few positions.
  EXPECT_EQ(stride_order(8, 3), (std::vector<int>{0, 3, 1, 4, 2, 5}));
  // A stride above n leaves no full column, since 8 / 16 is 0, and so gives an empty order.
  EXPECT_EQ(stride_order(8, 16), std::vector<int>{});
  // The strides fall short in different ways: 3 and 5 yield 6 and 5 entries, 16 yields none, and 0
  // and -2 are turned away before the division. All of them end as the bare length.
  for (int s : {3, 5, 0, -2, 16}) EXPECT_EQ(stride_permutation_literal(8, s), "[8]") << s;
  // A divisor that is no power of two is still a stride.
  EXPECT_EQ(stride_permutation_literal(6, 3), "[(2,4,5,3),6]");
}

// Reads a literal written by P back into the position map: (a1,...,ak) maps
// a1 to a2, ..., ak to a1, 1-based.
std::vector<int> read_literal(const std::string& literal, int n) {
  std::vector<int> map(static_cast<size_t>(n));
  // Starting from the identity covers the fixed points, which the literal does not mention.
  for (int i = 0; i < n; ++i) map[i] = i;
  size_t at = 0;
  // Only text in parentheses is read, so the length at the end of the literal is never taken for a
  // position.
  while ((at = literal.find('(', at)) != std::string::npos) {
    size_t end = literal.find(')', at);
    std::vector<int> cycle;
    for (size_t p = at + 1; p < end;) {
      // atoi stops at the comma or parenthesis behind the number; subtracting 1 returns to 0-based
      // positions.
      cycle.push_back(std::atoi(literal.c_str() + p) - 1);
      p = literal.find(',', p);
      // The comma found after the last number lies beyond the closing parenthesis, which ends the
      // cycle.
      if (p == std::string::npos || p > end) break;
      ++p;
    }
    // The modulo closes the cycle by sending the last entry to the first. (2,3,5) sets map[1] = 2,
    // map[2] = 4 and map[4] = 1.
    for (size_t j = 0; j < cycle.size(); ++j) map[cycle[j]] = cycle[(j + 1) % cycle.size()];
    at = end;
  }
  return map;
}

TEST(FormulaBlocksTest, LiteralsReadBackAsTheStrideOrder) {
  for (int k = 1; k <= 10; ++k) {
    int n = power_of_two(k);
    // Doubling s from 1 to n visits just the strides that divide n, so each literal stands for a
    // full permutation.
    for (int s = 1; s <= n; s *= 2) {
      std::string literal = stride_permutation_literal(n, s);
      std::string size = std::to_string(n) + "]";
      // This has to hold before the subtractions below, which are unsigned and would wrap around
      // for a shorter literal.
      ASSERT_GT(literal.size(), size.size());
      ASSERT_EQ(literal.substr(literal.size() - size.size()), size) << literal;
      // The length follows either the comma of the last cycle or, when nothing moves, the opening
      // bracket. The latter is accepted only for strides 1 and n.
      char before = literal[literal.size() - size.size() - 1];
      ASSERT_TRUE(before == ',' || (before == '[' && (s == 1 || s == n))) << literal;
      EXPECT_EQ(read_literal(literal, n), stride_order(n, s)) << n << " " << s;
    }
  }
}

TEST(FormulaBlocksTest, LargeShuffleLiteral) {
  std::string literal = stride_permutation_literal(65536, 32768);
  // With stride n / 2 an even position p maps to p / 2, so after the jump from 1 to 32768 the
  // cycle halves: 16384, 8192 and on. The literal shows each of them plus 1.
  EXPECT_EQ(literal.rfind("[(2,32769,16385,8193,", 0), 0u);
  EXPECT_EQ(literal.substr(literal.size() - 7), ",65536]");
  EXPECT_EQ(read_literal(literal, 65536), stride_order(65536, 32768));
}

// Builds the formula for `type` and `size` in a child: standard output holds the
// builder's line, standard error the returned formula.
vexa_test::Captured build(const char* type, int size) {
  return vexa_test::run_captured([=] {
    std::string formula = build_formulation(type, size);
    // No newline is added, so the captured text can be compared with the formula directly.
    std::fwrite(formula.data(), 1, formula.size(), stderr);
  });
}

struct FormulaCase {
  const char* type;
  int size;
  const char* label;
  const char* formula;
};

// The 2-point rows show where the forms differ at their smallest: CT and GS shrink to a bare
// DFT_{2}, S and TS keep I_{1}, and P keeps the permutation [2]. CT and S end in a blank when
// their last factor does, and GS has two blanks before \times after an inner factor.
const FormulaCase kFormulas[] = {
    {"CT", 2, "Cooley Tukey st:", "DFT_{2}"},
    {"GS", 2, "GS st:", "DFT_{2}"},
    {"S", 2, "Stockham st:", "( DFT_{2} \\otimes I_{1} ) "},
    {"TS", 2, "Tranposed_Stockham st:", "( DFT_{2} \\otimes I_{1} )"},
    {"P", 2, "Pease st:", "( ( I_{1} \\otimes DFT_{2} ) \\times [2])"},
    {"CT", 4, "Cooley Tukey st:", "(DFT_{2}\\otimes I_{2}) \\times ( I_{2} \\otimes DFT_{2} ) "},
    {"GS", 4, "GS st:", "( I_{2} \\otimes DFT_{2} )  \\times (DFT_{2}\\otimes I_{2})"},
    {"S", 4, "Stockham st:", "( DFT_{2} \\otimes I_{2} ) \\times  [(2,3),4] \\times ( DFT_{2} \\otimes I_{2} ) "},
    {"TS", 4, "Tranposed_Stockham st:",
     "( DFT_{2} \\otimes I_{2} ) \\times [(2,3),4] \\times ( DFT_{2} \\otimes I_{2} )"},
    {"P", 4, "Pease st:",
     "( ( I_{2} \\otimes DFT_{2} ) \\times [(2,3),4]) \\times ( ( I_{2} \\otimes DFT_{2} ) \\times [(2,3),4])"},
    {"CT", 8, "Cooley Tukey st:",
     "(DFT_{2}\\otimes I_{4}) \\times ( I_{2} \\otimes (DFT_{2}\\otimes I_{2}) )  \\times ( I_{4} \\otimes DFT_{2} ) "},
    {"GS", 8, "GS st:",
     "( I_{4} \\otimes DFT_{2} )  \\times ( I_{2} \\otimes (DFT_{2}\\otimes I_{2}) )  \\times (DFT_{2}\\otimes I_{4})"},
    {"S", 8, "Stockham st:",
     "( DFT_{2} \\otimes I_{4} ) \\times  [(2,3,5),(4,7,6),8] \\times ( DFT_{2} \\otimes I_{4} ) \\times ( [(2,3),4] "
     "\\otimes I_{2} ) \\times ( DFT_{2} \\otimes I_{4} ) "},
    {"TS", 8, "Tranposed_Stockham st:",
     "( DFT_{2} \\otimes I_{4} ) \\times ( [(2,3),4] \\otimes   I_{2} ) \\times ( DFT_{2} \\otimes I_{4} ) \\times "
     "[(2,5,3),(4,6,7),8] \\times ( DFT_{2} \\otimes I_{4} )"},
    {"P", 8, "Pease st:",
     "( ( I_{4} \\otimes DFT_{2} ) \\times [(2,5,3),(4,6,7),8]) \\times ( ( I_{4} \\otimes DFT_{2} ) \\times "
     "[(2,5,3),(4,6,7),8]) \\times ( ( I_{4} \\otimes DFT_{2} ) \\times [(2,5,3),(4,6,7),8])"},
};

TEST(FormulationTest, WorkedExamplesAndTheirLines) {
  for (const FormulaCase& c : kFormulas) {
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.size));
    vexa_test::Captured result = build(c.type, c.size);
    EXPECT_EQ(result.err, c.formula);
    // The label touches the formula without a blank between them, and the printed line alone
    // carries a newline.
    EXPECT_EQ(result.out, std::string(c.label) + c.formula + "\n");
  }
}

TEST(FormulationTest, SizesRoundDownToAPowerOfTwo) {
  // Each pair is a size and the power of two it falls back to, so 9, 12 and 15 all build the
  // 8-point formula. The printed line must match too, which means that the rounding leaves no sign
  // in the output.
  const std::pair<int, int> sizes[] = {{3, 2}, {12, 8}, {15, 8}, {9, 8}, {31, 16}};
  for (const char* type : {"CT", "GS", "S", "TS", "P"}) {
    for (auto [size, rounded] : sizes) {
      vexa_test::Captured exact = build(type, rounded);
      vexa_test::Captured result = build(type, size);
      EXPECT_EQ(result.out, exact.out) << type << " " << size;
      EXPECT_EQ(result.err, exact.err) << type << " " << size;
    }
  }
}

TEST(FormulationTest, SixteenPointStages) {
  // Sixteen points have two middle factors in both Stockham forms.
  EXPECT_EQ(build("S", 16).err,
            "( DFT_{2} \\otimes I_{8} ) \\times  [(2,3,5,9),(4,7,13,10),(6,11),(8,15,14,12),16] \\times "
            "( DFT_{2} \\otimes I_{8} ) \\times ( [(2,3,5),(4,7,6),8] \\otimes I_{2} ) \\times "
            "( DFT_{2} \\otimes I_{8} ) \\times ( [(2,3),4] \\otimes I_{4} ) \\times ( DFT_{2} \\otimes I_{8} ) ");
  // Against the S form, the permutations grow from 4 to 16 points instead of shrinking from 16 to
  // 4, and their stride is half their length instead of 2. The three blanks before the padding
  // identity belong to the expected text.
  EXPECT_EQ(build("TS", 16).err,
            "( DFT_{2} \\otimes I_{8} ) \\times ( [(2,3),4] \\otimes   I_{4} ) \\times ( DFT_{2} \\otimes I_{8} ) "
            "\\times ( [(2,5,3),(4,6,7),8] \\otimes   I_{2} ) \\times ( DFT_{2} \\otimes I_{8} ) \\times "
            "[(2,9,5,3),(4,10,13,7),(6,11),(8,12,14,15),16] \\times ( DFT_{2} \\otimes I_{8} )");
}

TEST(FormulationTest, SizesBelowTwoWriteOnlyTheLabel) {
  // Size 1 gives k = 0 and size 0 gives k = -1; the stage loops do not run for either, yet the
  // label line is still written.
  for (int size : {1, 0}) {
    EXPECT_EQ(build("CT", size).out, "Cooley Tukey st:\n");
    EXPECT_EQ(build("GS", size).out, "GS st:\n");
    EXPECT_EQ(build("S", size).out, "Stockham st:\n");
    EXPECT_EQ(build("TS", size).out, "Tranposed_Stockham st:\n");
    EXPECT_EQ(build("P", size).out, "Pease st:\n");
    EXPECT_EQ(build("P", size).err, "");
  }
}

TEST(FormulationTest, UnknownTypesBuildNothing) {
  // These are near misses: wrong case, a blank on either side, the empty text, and an algorithm's
  // full name in place of its short type.
  for (const char* type : {"ct", "Ct", " CT", "CT ", "", "Pease", "s"}) {
    SCOPED_TRACE(std::string("type '") + type + "'");
    EXPECT_FALSE(is_known_formulation_type(type));
    vexa_test::Captured result = build(type, 8);
    // An unknown type is no error in the child: it ends with status 0 and writes nothing, not even
    // a label.
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
  }
  for (const char* type : {"CT", "GS", "S", "TS", "P"}) EXPECT_TRUE(is_known_formulation_type(type));
}

TEST(FormulationTest, LargePease) {
  vexa_test::Captured result = build("P", 65536);
  std::string factor = "( ( I_{32768} \\otimes DFT_{2} ) \\times " + stride_permutation_literal(65536, 32768) + ")";
  std::string expected = factor;
  // 65536 is 2^16, so there are 16 equal factors; the loop starts at 1 because expected already
  // holds the first.
  for (int i = 1; i < 16; ++i) expected += " \\times " + factor;
  EXPECT_EQ(result.err.size(), expected.size());
  // EXPECT_TRUE on the comparison reports only true or false, where EXPECT_EQ would print both
  // very long strings on a mismatch.
  EXPECT_TRUE(result.err == expected);
  EXPECT_TRUE(result.out == "Pease st:" + expected + "\n");
}

}  // namespace
