/*
 * Tests the parsing and checking of term parameters directly on their returned values, with no
 * components built. Good texts are compared as rows of floats; bad ones are taken through
 * read_matrix and then check_matrix, and both texts of the resulting failure are compared in full.
 * The size tests spell out limits based on 4194304 ports, so they hold for builds without
 * VEXA_FUZZ.
 */
#include "components/term_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

using vexa_test::output_of;

TEST(RowReader, ReadsBlankSeparatedNumbers) {
  // A token that is not a number still yields an entry, 0, so the column count is kept. A comma
  // does not separate: "1,2" is one token, and reading stops at the comma, giving 1.
  const std::vector<std::pair<std::string, std::vector<float>>> cases = {
      {"   1.5   2  ", {1.5f, 2.0f}}, {"1.5 2", {1.5f, 2.0f}}, {"", {}}, {"     ", {}},
      {"a b", {0.0f, 0.0f}},         {"1,2", {1.0f}},         {"-3e2 +.5", {-300.0f, 0.5f}},
  };
  for (const auto& [row, expected] : cases) EXPECT_EQ(read_row(row), expected) << "[" << row << "]";
  // The trace puts a tab after every value, including the last one before the line end.
  EXPECT_EQ(output_of([] { read_row("1 2"); }, 1), "Interpreted this row:1.000000\t2.000000\t\n");
}

TEST(MatrixReader, ReadsRowsInTextOrder) {
  using Rows = MatrixRows;
  // The result is dereferenced without a check, so this helper suits only texts whose parentheses
  // pair up.
  auto read = [](const std::string& text) { return *read_matrix(text, -1); };
  EXPECT_EQ(read("(1 2)(3 4)"), (Rows{{1, 2}, {3, 4}}));
  EXPECT_EQ(read("(1 2),(3 4)"), (Rows{{1, 2}, {3, 4}}));
  EXPECT_EQ(read(" ( 1  2 ) x (3 4) "), (Rows{{1, 2}, {3, 4}}));
  EXPECT_EQ(read("1 2 3"), (Rows{{1, 2, 3}}));
  EXPECT_EQ(read("(1.5 -2)"), (Rows{{1.5f, -2}}));
  EXPECT_EQ(read(""), Rows{});
  EXPECT_EQ(read("()"), (Rows{{}}));
}

TEST(MatrixReader, BadMatricesFail) {
  struct Case {
    std::string text;
    std::string what;
  };
  // Unpaired parentheses already fail in read_matrix; ragged rows, missing nonzero entries and
  // values outside the int range pass the reader and fail in check_matrix.
  const std::vector<Case> cases = {
      {"", "M term with no rows: a matrix needs at least one row"},
      {"(1 2)(3)", "M term with row 2 of 1 entries: every row must have as many entries as row 1 (2)"},
      {"(1)(2 3)", "M term with row 2 of 2 entries: every row must have as many entries as row 1 (1)"},
      {"(0 0)(0 0)", "M term with no nonzero entry: a matrix needs at least one"},
      {"()", "M term with no nonzero entry: a matrix needs at least one"},
      {"(1 2", "M term with a row opened at character 1 and never closed: rows are written as (a b ...) one "
               "after another"},
      {"(1 2)(3 4", "M term with a row opened at character 6 and never closed: rows are written as (a b ...) "
                    "one after another"},
      {"(1 (2) 3)", "M term with a \"(\" at character 4 inside the row opened at character 1: rows are written "
                    "as (a b ...) one after another"},
      {"1 2) (3 4)", "M term with a \")\" at character 4 that closes no row: rows are written as (a b ...) one "
                     "after another"},
      {"(1e40 1)", "M term with value inf in row 1, column 1: values must be finite and fit an int"},
      {"(1 0)(0 3e9)", "M term with value 3e+09 in row 2, column 2: values must be finite and fit an int"},
      {"(1 nan)", "M term with value nan in row 1, column 2: values must be finite and fit an int"},
  };
  for (const Case& c : cases) {
    Result<MatrixRows> m = read_matrix(c.text, 3);
    // check_matrix may run only on a successful read, since a failed one holds no matrix;
    // otherwise the reader's own failure is carried over.
    Status checked = m ? check_matrix(*m, 3) : Status(m.failure());
    ASSERT_FALSE(checked.ok()) << c.text;
    EXPECT_EQ(checked.failure().out, "ERROR: " + c.what + ". Good bye.\n") << c.text;
    // Positions count from 0 inside the program but from 1 in the message, so 3 is reported as
    // character 4.
    EXPECT_EQ(checked.failure().detail, "vexa_gl: " + c.what + " at character 4 of the formula") << c.text;
  }
}

// Matrices too large for a component are rejected after reading, before anything is built.
TEST(MatrixReader, OversizedMatricesFail) {
  // The row text is parsed once and the resulting row copied, which avoids parsing millions of
  // entries for every row.
  auto ones = [](int rows, int cols) {
    std::string row(2 * static_cast<size_t>(cols), ' ');
    for (size_t i = 0; i < row.size(); i += 2) row[i] = '1';
    return MatrixRows(static_cast<size_t>(rows), read_row(row));
  };
  EXPECT_EQ(check_matrix(ones(1, 4194305), -1).failure().out,
            "ERROR: M term with 4194305 columns: at most 4194304 columns are allowed. Good bye.\n");
  // 2097153 columns are allowed, but two such rows hold 4194306 nonzero entries, so the total is
  // what fails.
  EXPECT_EQ(check_matrix(ones(2, 2097153), -1).failure().out,
            "ERROR: M term with 4194306 nonzero entries: at most 4194304 are allowed. Good bye.\n");
}

TEST(TermSize, BoundsAreInclusive) {
  EXPECT_TRUE(check_term_size("I", 1, 0).ok());
  EXPECT_TRUE(check_term_size("I", kMaxComponentPorts, 0).ok());
  // With a lowest value of 0 passed in, a size of 0 is accepted; the default would reject it.
  EXPECT_TRUE(check_term_size("U", 0, 0, "size", 0).ok());
  // One above the limit fails, and the noun "count" appears in the message in both singular and
  // plural.
  EXPECT_EQ(check_term_size("T", kMaxComponentPorts + 1, 2, "count").failure().detail,
            "vexa_gl: T term with count 4194305: counts must be from 1 to 4194304 at character 3 of the formula");
  // Truncation toward zero brings this value back to the smallest int, while the one below is
  // already one past the largest.
  EXPECT_TRUE(fits_index(-2147483648.9));
  EXPECT_FALSE(fits_index(2147483648.0));
}

}  // namespace
