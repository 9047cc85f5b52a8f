/*
 * Checks the readers from three sides: the node they return, the line print_node writes for it,
 * and the exact trace text. Most cases sit in small tables of tokens, with the token as the
 * message when a check fails. Calls of output_of that pass 1, 2 or -2 expect trace lines, while
 * those without a number expect none beyond the twiddle's. Because whole strings are compared, a
 * change of wording or print order in the readers shows up here.
 */
#include "expression/term_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/test_support.h"

namespace {

using vexa_test::output_of;

// Reads a token while dropping whatever the reader prints. It dereferences the result without
// looking at ok(), so it suits only tokens that are expected to read; the failure test calls
// read_term directly.
TermNode read(const std::string& token, int position = -1) {
  // The result starts as a failure only to have a value; the lambda overwrites it through its
  // reference capture.
  Result<TermNode> term = Failure{};
  output_of([&] { term = read_term(token, position); });
  return *term;
}

// The size of a sized term and the index of its kind in TermValue.
std::pair<size_t, int32_t> kind_and_size(const TermNode& t) {
  int32_t size = std::visit(
      [](const auto& x) -> int32_t {
        // The compile-time test picks the alternatives that have a size member; text terms fall
        // through to -1.
        if constexpr (requires { x.size; }) return x.size;
        return -1;
      },
      t.value);
  return {t.value.index(), size};
}

TEST(TermReaders, SizedTermsGetKindAndSizeFromTheirBraces) {
  // These numbers are positions of alternatives in TermValue, as index() returns them, so they
  // must change together with its order.
  constexpr size_t kI = 0, kU = 4, kUT = 5, kB = 8, kH = 9;
  struct Case {
    const char* token;
    size_t kind;
    int32_t size;
  } cases[] = {
      {"I_{8}", kI, 8},  {"I{8}", kI, 8},   {"I_{ 8 }", kI, 8},  {"I8}", kI, 0},   {"I_{x}", kI, 0},
      {"I_{-4}", kI, -4}, {"U_{4}", kU, 4}, {"UT_{4}", kUT, 4}, {"B_{8}", kB, 8}, {"BT_{4}", kB, 4},
      {"H_{8}", kH, 8},  {"HT{2}", kH, 2},
  };
  // The table covers the lenient inputs: the underscore may be missing, blanks around the number
  // are skipped, and text that is no number, such as "x" or the "I8" left from "I8}", reads as 0.
  for (const Case& c : cases) EXPECT_EQ(kind_and_size(read(c.token)), std::make_pair(c.kind, c.size)) << c.token;
}

TEST(TermReaders, TransformLetterPicksTheTransform) {
  struct Case {
    const char* token;
    Transform transform;
    int size;
  } cases[] = {{"DFT_{2}", Transform::kDft, 2}, {"DHT_{16}", Transform::kDht, 16}, {"DCT{8}", Transform::kDct, 8},
               {"DF_{ 3}", Transform::kDft, 3}};
  // "DF_{ 3}" passes because only the second letter of the name is compared.
  for (const Case& c : cases) {
    TransformTerm t = std::get<TransformTerm>(read(c.token).value);
    EXPECT_EQ(t.transform, c.transform) << c.token;
    EXPECT_EQ(t.size, c.size) << c.token;
  }
}

TEST(TermReaders, TextTermsKeepTheirParameterVerbatim) {
  EXPECT_EQ(std::get<TwiddleTerm>(read("T_{8,2}").value).text, "8,2");
  // Blanks inside the braces stay in a text term, unlike in a sized term, where they vanish with
  // the conversion to a number.
  EXPECT_EQ(std::get<TwiddleTerm>(read("T_{ 8, 2 }").value).text, " 8, 2 ");
  EXPECT_EQ(std::get<PermutationTerm>(read("[(2,3,5),(4,7,6),8]").value).text, "(2,3,5),(4,7,6),8");
  EXPECT_EQ(std::get<PermutationTerm>(read("[2]").value).text, "2");
  EXPECT_EQ(std::get<MatrixTerm>(read("M{(1 0)(0 1)}").value).text, "(1 0)(0 1)");
  EXPECT_EQ(std::get<DiagonalTerm>(read("G_{1,2,3}").value).text, "1,2,3");
  // The position is passed through to the node unchanged.
  EXPECT_EQ(read("I_{2}", 17).position, 17);
}

TEST(TermReaders, TransformWithoutAKnownLetterFails) {
  struct Case {
    const char* token;
    int position;
    const char* detail;
  } cases[] = {
      {"DXT_{4}", 6, "vexa_gl: transform term \"DXT_{4}\" names no DFT, DHT or DCT at character 7 of the formula"},
      {"D_{4}", 0, "vexa_gl: transform term \"D_{4}\" names no DFT, DHT or DCT at character 1 of the formula"},
      {"Dft_{4}", -1, "vexa_gl: transform term \"Dft_{4}\" names no DFT, DHT or DCT"},
  };
  for (const Case& c : cases) {
    // The three tokens fail for different reasons: X is no known letter, "D" has no second letter,
    // and "Dft" has a lowercase one. The last also has position -1, so its detail ends without the
    // "at character" part.
    Result<TermNode> t = read_term(c.token, c.position);
    ASSERT_FALSE(t.ok()) << c.token;
    EXPECT_EQ(t.failure().out, kLexicalError) << c.token;
    EXPECT_EQ(t.failure().detail, c.detail) << c.token;
  }
}

TEST(OperatorReader, WordsAreExact) {
  struct Case {
    const char* token;
    Operation op;
  } cases[] = {{"\\otimes ", Operation::kKron},    {"\\times ", Operation::kMult},
               {"\\osum ", Operation::kDirectSum}, {"\\Otimes ", Operation::kUnknown},
               {"\\otimesI_{4} ", Operation::kUnknown}, {"\\ ", Operation::kUnknown}};
  for (const Case& c : cases) {
    OperatorNode op = read_operator(c.token, 3);
    EXPECT_EQ(op.op, c.op) << c.token;
    EXPECT_EQ(op.token, c.token);
    EXPECT_EQ(op.position, 3);
  }
}

TEST(NodeDescription, OneLinePerKind) {
  struct Case {
    const char* token;
    const char* line;
  } cases[] = {
      {"I_{8}", "Eq_Node: Type I: Size 8\n"},
      {"DCT_{4}", "Eq_Node: Type Transform: DST: Type 2, Size 4\n"},
      {"[(2,3),4]", "Eq_Node: Type Perm: (2,3),4\n"},
      {"T_{8,2}", "Eq_Node: Type Perm: 8,2\n"},
      {"U_{4}", "Eq_Node: Type U, size: 4\n"},
      {"UT_{2}", "Eq_Node: Type UT, size: 2\n"},
      {"B_{8}", "Eq_Node: Type ButtMatrix, 8\n"},
      {"M{(1 0)}", "Eq_Node: Type Matrix, (1 0)\n"},
      {"G{1,2}", "Eq_Node: Type Diagonal, 1,2\n"},
      {"H_{8}", ""},
  };
  for (const Case& c : cases) {
    // Reading happens outside the capture, so the compared output comes from print_node alone.
    TermNode t = read(c.token);
    EXPECT_EQ(output_of([&] { print_node(t); }), c.line) << c.token;
  }
  // Here the operator is read inside the capture, which works because read_operator prints nothing
  // unless the run traces.
  EXPECT_EQ(output_of([] { print_node(read_operator("\\osum ", 0)); }), "Eq_Node: Type Operation: 0\n");
  EXPECT_EQ(output_of([] { print_node(read_operator("\\x ", 0)); }), "Eq_Node: Type Operation: -1\n");
}

TEST(ReaderTraces, ExactLinesWhenTracing) {
  struct Case {
    const char* token;
    const char* trace;
  } cases[] = {
      {"I_{8}", "READING I->8\nCREATED AN I NODE: 8\nthis is the node=====\nEq_Node: Type I: Size 8\n"},
      {"DHT_{16}", "READING DST->DHT-->16\n"},
      {"[(2,3),4]",
       "GET_PERMUTATION: READING permutation->(2,3),4\n"
       "EQ_NODE CREATOR: Created Perm or Twiddle with st: (2,3),4\n"
       "GET_PERMUTATION: CREATED A NODE FOR PERM:\n"
       "Eq_Node: Type Perm: (2,3),4\n"},
      {"T_{8,2}",
       "TWIDDLE: READING TWIDDLE->8,2\n"
       "EQ_NODE CREATOR: Created Perm or Twiddle with st: 8,2\n"
       "GET_TWIDDLE: CREATED A NODE FOR TWIDDLE:\n"
       "Eq_Node: Type Perm: 8,2\n"},
      {"G{1,2}",
       "GET_DIAGONAL OR MATRIX: READING matrix->1,2\n"
       "EQ_NODE CREATOR: Created Perm or Twiddle with st: 1,2\n"
       "GET_DIAGONAL OR MATRIX: CREATED A NODE FOR PERM:\n"
       "Eq_Node: Type Diagonal, 1,2\n"},
  };
  // The transform case expects a single line, since its reader does not print the finished node as
  // the others do.
  for (const Case& c : cases) EXPECT_EQ(output_of([&] { read_term(c.token, -1); }, 1), c.trace) << c.token;
  // A negative level traces as well, here with -2.
  EXPECT_EQ(output_of([] { read_operator("\\Otimes ", 0); }, -2),
            "READING op->[Otimes]\nCREATED A NODE FOR OPERATION:[-1]\nEq_Node: Type Operation: -1\n");
}

TEST(ReaderTraces, AUnitTermNamesItsKindNumberAndAnIdentity) {
  std::string out = output_of([] { read_term("UT_{4}", 5); }, 2);
  const std::string head = "Type = 7\nCREATED AN U NODE CREATED A U TYPE NODE SIZE [4] WITH ADDRESS [";
  // rfind with start 0 can match only at the beginning, which makes this a prefix check. The head
  // ends in "[", so the bracket found next closes the identity.
  ASSERT_EQ(out.rfind(head, 0), 0u) << out;
  size_t close = out.find(']', head.size());
  EXPECT_GE(close - head.size(), 9u);  // long enough to read as an identity
  // Everything after the identity is compared exactly; its digits are left open and only their
  // count has a lower bound.
  EXPECT_EQ(out.substr(close), "]\nEq_Node: Type UT, size: 4\n");
  // "Type = 10" is 9 characters long, hence the cut at 9.
  EXPECT_EQ(output_of([] { read_term("B_{4}", 0); }, 1).substr(0, 9), "Type = 10");
  EXPECT_EQ(output_of([] { read_term("H_{4}", 0); }, 1).substr(0, 9), "Type = 11");
}

TEST(ReaderTraces, OnlyTheTwiddleLineWithoutTracing) {
  // One token for each reader goes through, plus an operator, and only the twiddle may leave a
  // line.
  auto read_all = [] {
    for (const char* token : {"I_{2}", "DFT_{2}", "[2]", "T_{8,2}", "U_{4}", "M{1}", "G{1}"}) read_term(token, 0);
    read_operator("\\osum ", 0);
  };
  EXPECT_EQ(output_of(read_all), "TWIDDLE: READING TWIDDLE->8,2\n");
}

TEST(FormulaErrorDetail, NamesTheOneBasedCharacter) {
  EXPECT_EQ(formula_error_detail("unexpected character 'x'", 6),
            "vexa_gl: unexpected character 'x' at character 7 of the formula");
  EXPECT_EQ(formula_error_detail("empty formula", -1), "vexa_gl: empty formula");
  // The first "}" ends the parameter even when a second "{" was opened.
  EXPECT_EQ(brace_parameter("M{a{b}c}"), "a{b");
  EXPECT_EQ(brace_parameter("I_{}"), "");
}

}  // namespace
