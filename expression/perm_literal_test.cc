/*
 * Checks read_permutation_literal from both sides: literals that must give an exact 0-based map,
 * and literals that must fail with exact texts. Tables drive the short cases, and two generated
 * literals of 2^18 positions cover long input. The expected texts name the limit 4194304 and the
 * long literals exceed 256 positions, so these tests hold only in builds without VEXA_FUZZ.
 */
#include "expression/perm_literal.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "util/string_funcs.h"

namespace {

// In "(2,3,5),(4,7,6),8" position 2 goes to 3, 3 to 5 and 5 back to 2, so entries 1, 2 and 4
// become 2, 4 and 1. Text before a "(" is skipped, which is why " and " passes between cycles.
// "2x" passes because a part needs only a digit after its blanks and sign.
TEST(PermLiteral, ReadsCyclesIntoThePositionMap) {
  struct Case {
    const char* text;
    std::vector<int> map;
  } cases[] = {
      {"(2,3),4", {0, 2, 1, 3}},
      {"(2,3,5),(4,7,6),8", {0, 2, 4, 6, 1, 3, 5, 7}},
      {"(2,5,3),(4,6,7),8", {0, 4, 1, 5, 2, 6, 3, 7}},
      {"(1,2)(3,4),4", {1, 0, 3, 2}},
      {"(1,2) and (3,4),4", {1, 0, 3, 2}},
      {"8", {0, 1, 2, 3, 4, 5, 6, 7}},
      {"(),8", {0, 1, 2, 3, 4, 5, 6, 7}},
      {"( 2, 3 ),4", {0, 2, 1, 3}},
      {"(3),4", {0, 1, 2, 3}},
      {"(1,2,3,4),4", {1, 2, 3, 0}},
      {"(2,3), 4 ", {0, 2, 1, 3}},
      {"(2,3),+4", {0, 2, 1, 3}},
      {"(2,3),004", {0, 2, 1, 3}},
      {" 3", {0, 1, 2}},
      {"1", {0}},
      {"(2x,3),4", {0, 2, 1, 3}},
  };
  for (const Case& c : cases) {
    Result<std::vector<int>> vp = read_permutation_literal(c.text, -1);
    // Stops the test here on failure, since the next line dereferences the result.
    ASSERT_TRUE(vp.ok()) << c.text;
    EXPECT_EQ(*vp, c.map) << c.text;
  }
}

TEST(PermLiteral, LongStrideLiteral) {
  // The stride-2 reading order of n positions, written one cycle per orbit as the builder does.
  const int n = 1 << 18;
  std::vector<int> expected(n);
  // For n = 8 this gives 0 2 4 6 1 3 5 7: the first half goes to the even places, the second half
  // to the odd ones.
  for (int i = 0; i < n; ++i) expected[i] = i < n / 2 ? 2 * i : 2 * (i - n / 2) + 1;
  std::vector<char> done(n, 0);
  std::string text;
  for (int start = 0; start < n; ++start) {
    // Fixed points can be left out because the reader starts from the identity map.
    if (done[start] || expected[start] == start) continue;
    text += '(';
    // Follows one orbit until it returns to `start`. With n = 8 and start = 1 it visits 1, 2 and 4
    // and writes "(2,3,5),".
    for (int p = start; !done[p]; p = expected[p]) {
      done[p] = 1;
      if (p != start) text += ',';
      text += std::to_string(p + 1);
    }
    // After the last cycle this comma becomes the one that separates the size.
    text += "),";
  }
  text += std::to_string(n);
  EXPECT_EQ(*read_permutation_literal(text, -1), expected);
}

TEST(PermLiteral, LongRunOfCyclesWithoutOpeningParenthesis) {
  // After the first cycle no "(" follows: every bare number up to its ")" is a one-position
  // cycle. Searching the rest for "(" once per cycle would make this quadratic in the length.
  const int n = 1 << 18;
  std::string text = "(1,2)";
  // For i = 3 this adds "3)". With no "(" ahead, the reader starts right after the previous ")"
  // and stops at this one, so 3 maps to itself.
  for (int i = 3; i <= n; ++i) text += std::to_string(i) + ")";
  text += "," + std::to_string(n);
  std::vector<int> expected(n);
  for (int i = 0; i < n; ++i) expected[i] = i;
  std::swap(expected[0], expected[1]);
  EXPECT_EQ(*read_permutation_literal(text, -1), expected);
}

// The size is whatever follows the last comma, so "(1,2)" has the size "2)". In "(2,3)abc,4" no
// "(" follows the first cycle, so "abc" is read as a cycle of its own. Only blanks are trimmed
// around the size, so a tab makes it invalid.
TEST(PermLiteral, InvalidLiteralsFail) {
  struct Case {
    const char* text;
    const char* reason;
  } cases[] = {
      {"(1,2)", "has size \"2)\", which is not a whole number of at least 1"},
      {"(2,3),", "has no size"},
      {"(2,3),  ", "has no size"},
      {"", "has no size"},
      {"(2,3),0", "has size \"0\", which is not a whole number of at least 1"},
      {"(2,3),-4", "has size \"-4\", which is not a whole number of at least 1"},
      {"(2,3),x", "has size \"x\", which is not a whole number of at least 1"},
      {"(2,3),4x", "has size \"4x\", which is not a whole number of at least 1"},
      {"(2,3),4 4", "has size \"4 4\", which is not a whole number of at least 1"},
      {"(2,3),\t4", "has size \"\t4\", which is not a whole number of at least 1"},
      {"(1,2),4194305", "has size 4194305, above the largest size 4194304"},
      {"(1,2),99999999999999999999999", "has size 99999999999999999999..., above the largest size 4194304"},
      {"(0,1),4", "has position 0 outside 1 ... 4"},
      {"(-1,2),4", "has position -1 outside 1 ... 4"},
      {"(2,5),4", "has position 5 outside 1 ... 4"},
      {"(2,99999999999),4", "has position 99999999999 outside 1 ... 4"},
      {"(a,2),4", "has position \"a\", which is not a number"},
      {"(2,3,),4", "has position \"\", which is not a number"},
      {"(2,3)abc,4", "has position \"abc\", which is not a number"},
      {"(2,3),,4", "has position \"\", which is not a number"},
      {"(2,3,2),4", "has position 2 twice"},
      {"(2,3,+02),4", "has position +02 twice"},
      {"(2,3)(3,4),4", "has position 3 twice"},
      {"(1,2),(3),(3),4", "has position 3 twice"},
  };
  for (const Case& c : cases) {
    // The 0-based position 4 must appear as "character 5" in the detail.
    Result<std::vector<int>> r = read_permutation_literal(c.text, 4);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.failure().out, std::string("Invalid permutation literal: [") + c.text + "]. Good bye.\n") << c.text;
    EXPECT_EQ(r.failure().detail, std::string("vexa_gl: permutation literal \"[") + c.text + "]\" " + c.reason +
                                      " at character 5 of the formula")
        << c.text;
  }
}

TEST(PermLiteral, LongInvalidLiteralIsShortenedOnlyInTheDetail) {
  std::string text = "(1,2)";
  // The second "(3)" already makes the literal invalid; the rest only push its length past the 60
  // characters that the detail keeps.
  for (int i = 0; i < 100; ++i) text += "(3)";
  text += ",4";
  Result<std::vector<int>> r = read_permutation_literal(text, -1);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.failure().out, "Invalid permutation literal: [" + text + "]. Good bye.\n");
  EXPECT_EQ(r.failure().detail, "vexa_gl: permutation literal \"[" + excerpt(text, 60) + "]\" has position 3 twice");
}

}  // namespace
