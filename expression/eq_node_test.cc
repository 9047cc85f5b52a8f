/*
 * Checks the token readers, the node constructors and the text they write. Most reader tests go
 * through `create_term_node`, so they cover the choice by first character together with the reader
 * behind it. Tests of output or of a run that ends use a child process, whose standard output,
 * standard error and status are then compared exactly. The trace level is a global, set inside
 * that child before the code under test runs.
 */
#include "expression/eq_node.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "util/string_funcs.h"
#include "tests/test_support.h"
#include "util/trace.h"

namespace {

using vexa_test::run_captured;

// Written out again rather than shared with the implementation, so a change of the message there
// shows up as a failure here.
const char kLexicalError[] = "Unrecognized operator or operations in expression. Good bye.\n";

// Runs `fn` in a child at trace level `level` and returns what it wrote to standard output.
std::string output_at_level(int level, const std::function<void()>& fn) {
  // The level is set in the child, so the test process keeps its own `debug` and no test needs to
  // restore it.
  return run_captured([&] {
           debug = level;
           fn();
         })
      .out;
}

// `size` is compared with `get_I_size`, which returns the plain `value` field and so serves the U
// family as well as identity terms.
struct IntTermCase {
  const char* token;
  Node_Type type;
  int size;
};

// Blanks inside the braces are accepted and the underscore is optional. "I8}" has no opening
// brace, so the parameter is "I8", which is not a number and gives 0. A negative size passes
// through unchanged. The BT and HT rows show the first letter deciding the kind before the T is
// considered.
TEST(TermReaders, SizedTermsGetKindAndSizeFromTheirBraces) {
  const IntTermCase cases[] = {
      {"I_{8}", NT_I, 8},          {"I{8}", NT_I, 8},           {"I_{ 8 }", NT_I, 8},
      {"I8}", NT_I, 0},            {"I_{x}", NT_I, 0},          {"I_{-4}", NT_I, -4},
      {"U_{4}", NT_U, 4},          {"UT_{4}", NT_UT, 4},        {"B_{8}", NT_BUTT_MATRIX, 8},
      {"BT_{4}", NT_BUTT_MATRIX, 4}, {"H_{8}", NT_HALF_TWIDDLE, 8}, {"HT{2}", NT_HALF_TWIDDLE, 2},
  };
  for (const IntTermCase& c : cases) {
    std::unique_ptr<Eq_Node> node(create_term_node(c.token));
    ASSERT_NE(node, nullptr) << c.token;
    EXPECT_EQ(node->get_type(), c.type) << c.token;
    EXPECT_EQ(node->get_I_size(), c.size) << c.token;
    // Sized terms leave the text field empty; only text terms fill it.
    EXPECT_EQ(node->get_perm(), "") << c.token;
  }
}

// "DF_{ 3}" shows that the second letter alone picks the transform, and "DCT{8}" that the name may
// run straight into the brace.
TEST(TermReaders, TransformLetterPicksTheTransform) {
  struct Case {
    const char* token;
    DST_Type type;
    int size;
  } cases[] = {{"DFT_{2}", DST_DFT, 2}, {"DHT_{16}", DST_DHT, 16}, {"DCT{8}", DST_DCT, 8},
               {"DF_{ 3}", DST_DFT, 3}};
  for (const Case& c : cases) {
    std::unique_ptr<Eq_Node> node(create_term_node(c.token));
    ASSERT_NE(node, nullptr) << c.token;
    EXPECT_EQ(node->get_type(), NT_TRANSFORM) << c.token;
    EXPECT_EQ(node->get_DST_type(), c.type) << c.token;
    EXPECT_EQ(node->get_DST_size(), c.size) << c.token;
  }
}

// Text parameters are not trimmed, unlike the sized terms, where blanks vanish in the conversion
// to a number: "T_{ 8, 2 }" keeps " 8, 2 ".
TEST(TermReaders, TextTermsKeepTheirParameterVerbatim) {
  struct Case {
    const char* token;
    Node_Type type;
    const char* text;
  } cases[] = {
      {"T_{8,2}", NT_TWIDDLE, "8,2"},
      {"T_{ 8, 2 }", NT_TWIDDLE, " 8, 2 "},
      {"[(2,3,5),(4,7,6),8]", NT_PERM, "(2,3,5),(4,7,6),8"},
      {"[2]", NT_PERM, "2"},
      {"M{(1 0)(0 1)}", NT_MATRIX, "(1 0)(0 1)"},
      {"G_{1,2,3}", NT_DIAGONAL, "1,2,3"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();  // the twiddle reader writes a line at every level
    std::unique_ptr<Eq_Node> node(create_term_node(c.token));
    testing::internal::GetCapturedStdout();
    ASSERT_NE(node, nullptr) << c.token;
    EXPECT_EQ(node->get_type(), c.type) << c.token;
    EXPECT_EQ(node->get_perm(), c.text) << c.token;
  }
}

// A word that names no operator still makes an operator node, with code -1. This holds for a
// different case, for a missing blank that glues the next term on ("\otimesI_{4} ") and for an
// empty word.
TEST(TermReaders, OperatorWordsAreExact) {
  struct Case {
    const char* token;
    int code;
  } cases[] = {{"\\otimes ", OP_KRON},    {"\\times ", OP_MULT},      {"\\osum ", OP_DIRECT_SUM},
               {"\\Otimes ", OP_UNKNOWN}, {"\\otimesI_{4} ", OP_UNKNOWN}, {"\\ ", OP_UNKNOWN}};
  for (const Case& c : cases) {
    std::unique_ptr<Eq_Node> node(create_term_node(c.token));
    ASSERT_NE(node, nullptr) << c.token;
    EXPECT_EQ(node->get_type(), NT_OPERATION) << c.token;
    EXPECT_EQ(node->value, c.code) << c.token;
  }
}

// Round parentheses give null too: the right-parenthesis marker has a constructor but is not made
// by this function.
TEST(TermReaders, OtherFirstCharactersMakeNoNode) {
  for (const char* token : {"", "(", ")", "x_{2}", "A_{2}", "2"}) {
    EXPECT_EQ(create_term_node(token), nullptr) << token;
  }
}

// The position is 0-based and stored as passed; without the argument it stays -1, which error
// details treat as unknown.
TEST(TermReaders, NodesTakeTheirTokenPosition) {
  std::unique_ptr<Eq_Node> node(create_term_node("I_{2}", 17));
  EXPECT_EQ(node->position, 17);
  std::unique_ptr<Eq_Node> unplaced(create_term_node("I_{2}"));
  EXPECT_EQ(unplaced->position, -1);
}

// The two odd rows pin the lenient cutting: with no "{" the text starts at the token's beginning,
// and a nested "{" does not delay the end, which is the first "}" after the opening one.
TEST(TermReaders, BraceParameter) {
  EXPECT_EQ(brace_parameter("I_{8}"), "8");
  EXPECT_EQ(brace_parameter("T_{8,2}"), "8,2");
  EXPECT_EQ(brace_parameter("I8}"), "I8");
  EXPECT_EQ(brace_parameter("M{a{b}c}"), "a{b");
  EXPECT_EQ(brace_parameter("I_{}"), "");
}

// The rows cover an unknown second letter, a name of one character and a lower-case name. The
// details count from 1, so position 6 reads "character 7", and position -1 leaves the place out.
TEST(TermReaders, TransformWithoutAKnownLetterEndsTheRun) {
  struct Case {
    const char* token;
    int position;
    const char* detail;
  } cases[] = {
      {"DXT_{4}", 6,
       "vexa_gl: transform term \"DXT_{4}\" names no DFT, DHT or DCT at character 7 of the formula\n"},
      {"D_{4}", 0,
       "vexa_gl: transform term \"D_{4}\" names no DFT, DHT or DCT at character 1 of the formula\n"},
      {"Dft_{4}", -1, "vexa_gl: transform term \"Dft_{4}\" names no DFT, DHT or DCT\n"},
  };
  for (const Case& c : cases) {
    // The reader ends its process on these tokens, so the call has to be made in a child.
    auto r = run_captured([&] {
      create_term_node(c.token, c.position);
    });
    EXPECT_EQ(r.status, 1) << c.token;
    EXPECT_EQ(r.out, kLexicalError) << c.token;
    EXPECT_EQ(r.err, c.detail) << c.token;
  }
}

// Overloads are told apart by argument type, not by value: `NT_RIGHT_PAR` equals 5, yet
// `Eq_Node(NT_RIGHT_PAR)` is the marker and `Eq_Node(5)` an identity of size 5. With a text
// argument, kinds other than Perm, Twiddle and Matrix turn into Diagonal.
TEST(NodeConstructors, KindsChosenByTheConstructor) {
  EXPECT_EQ(Eq_Node(NT_I).get_type(), NT_RIGHT_PAR);
  EXPECT_EQ(Eq_Node(NT_RIGHT_PAR).get_type(), NT_RIGHT_PAR);
  EXPECT_EQ(Eq_Node(NT_PERM, "x").get_type(), NT_PERM);
  EXPECT_EQ(Eq_Node(NT_TWIDDLE, "x").get_type(), NT_TWIDDLE);
  EXPECT_EQ(Eq_Node(NT_MATRIX, "x").get_type(), NT_MATRIX);
  EXPECT_EQ(Eq_Node(NT_UT, "x").get_type(), NT_DIAGONAL);
  EXPECT_EQ(Eq_Node(NT_I, "x").get_type(), NT_DIAGONAL);
  Eq_Node op(OP_MULT);
  EXPECT_EQ(op.get_type(), NT_OPERATION);
  EXPECT_EQ(op.get_operation_type(), OP_MULT);
  EXPECT_EQ(Eq_Node(5).get_type(), NT_I);
  EXPECT_EQ(Eq_Node(NT_UT, 4).get_type(), NT_UT);
  EXPECT_EQ(DST(DST_DHT, 16).get_info(), "DST: Type 1, Size 16");
}

// Six nodes are built but four leave a trace, since the operator and transform constructors are
// silent. The marker and U texts have no line end, so the following message joins them on one
// line. Level -3 must trace exactly as level 1 does.
TEST(NodeConstructors, TraceOnlyWhenDebugIsOn) {
  auto build = [] {
    Eq_Node marker(NT_RIGHT_PAR);
    Eq_Node text(NT_MATRIX, "1 0");
    Eq_Node u(NT_UT, 4);
    Eq_Node i(8);
    Eq_Node op(OP_KRON);
    Eq_Node t(DST_DFT, 2);
  };
  EXPECT_EQ(output_at_level(0, build), "");
  const std::string traced =
      "EQ_NODE CREATOR: Create right-par"
      "EQ_NODE CREATOR: Created Perm or Twiddle with st: 1 0\n"
      "Type = 7\nCREATED AN U NODE "
      "CREATED AN I NODE: 8\n";
  EXPECT_EQ(output_at_level(1, build), traced);
  EXPECT_EQ(output_at_level(-3, build), traced);
}

// `print` writes its line even at level 0. Twiddles share the Perm label, and the last two kinds
// expect an empty output. The nodes are built in the test process, so their constructors add
// nothing to the captured text.
TEST(NodeDescription, OneLinePerKind) {
  struct Case {
    Eq_Node node;
    const char* line;
  };
  const Case cases[] = {
      {Eq_Node(8), "Eq_Node: Type I: Size 8\n"},
      {Eq_Node(DST_DCT, 4), "Eq_Node: Type Transform: DST: Type 2, Size 4\n"},
      {Eq_Node(NT_PERM, "(2,3),4"), "Eq_Node: Type Perm: (2,3),4\n"},
      {Eq_Node(NT_TWIDDLE, "8,2"), "Eq_Node: Type Perm: 8,2\n"},
      {Eq_Node(OP_DIRECT_SUM), "Eq_Node: Type Operation: 0\n"},
      {Eq_Node(OP_UNKNOWN), "Eq_Node: Type Operation: -1\n"},
      {Eq_Node(NT_U, 4), "Eq_Node: Type U, size: 4\n"},
      {Eq_Node(NT_UT, 2), "Eq_Node: Type UT, size: 2\n"},
      {Eq_Node(NT_BUTT_MATRIX, 8), "Eq_Node: Type ButtMatrix, 8\n"},
      {Eq_Node(NT_MATRIX, "(1 0)"), "Eq_Node: Type Matrix, (1 0)\n"},
      {Eq_Node(NT_DIAGONAL, "1,2"), "Eq_Node: Type Diagonal, 1,2\n"},
      {Eq_Node(NT_HALF_TWIDDLE, 8), ""},
      {Eq_Node(NT_RIGHT_PAR), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(output_at_level(0, [&] { c.node.print(); }), c.line);
  }
}

// The expected text follows the nesting of the calls: the reader's own line, then the
// constructor's, then the reader's note that the node exists, then the description from `print`.
// The transform reader stops after its first line, and operators have no constructor line between
// the reader's two.
TEST(ReaderTraces, ExactLinesWhenDebugIsOn) {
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
      {"\\times ",
       "READING op->[times]\nCREATED A NODE FOR OPERATION:[2]\nEq_Node: Type Operation: 2\n"},
      {"\\Otimes ",
       "READING op->[Otimes]\nCREATED A NODE FOR OPERATION:[-1]\nEq_Node: Type Operation: -1\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(output_at_level(1, [&] { create_term_node(c.token); }), c.trace) << c.token;
  }
}

// The address is not known in advance, so the child prints it once more between "<" and ">" after
// the trace, and the test builds its expected text from that copy.
TEST(ReaderTraces, UTermNamesItsAddress) {
  std::string out = output_at_level(2, [] {
    std::unique_ptr<Eq_Node> node = create_term_node("UT_{4}");
    std::printf("<%s>", hex_id(node.get()).c_str());
  });
  size_t open = out.rfind('<');
  ASSERT_NE(open, std::string::npos);
  // Drops both marks: with "<" at index 4 in 10 characters, the id is the 10 - 4 - 2 = 4
  // characters from index 5.
  std::string id = out.substr(open + 1, out.size() - open - 2);
  EXPECT_EQ(out, "Type = 7\nCREATED AN U NODE CREATED A U TYPE NODE SIZE [4] WITH ADDRESS [" + id +
                     "]\nEq_Node: Type UT, size: 4\n<" + id + ">");
}

// The tokens reach every reader, with M and G both going through `get_string_param`. Any line
// added without a level check would show up here beside the twiddle's.
TEST(ReaderTraces, OnlyTheTwiddleLineAtLevelZero) {
  auto read_all = [] {
    for (const char* token : {"I_{2}", "DFT_{2}", "[2]", "T_{8,2}", "U_{4}", "M{1}", "G{1}", "\\osum "}) {
      create_term_node(token);
    }
  };
  EXPECT_EQ(output_at_level(0, read_all), "TWIDDLE: READING TWIDDLE->8,2\n");
}

// The returned text has no line end, although the detail seen on standard error in the tests above
// finishes with one.
TEST(FormulaErrorDetail, NamesTheOneBasedCharacter) {
  EXPECT_EQ(formula_error_detail("unexpected character 'x'", 6),
            "vexa_gl: unexpected character 'x' at character 7 of the formula");
  EXPECT_EQ(formula_error_detail("empty formula", -1), "vexa_gl: empty formula");
}

}  // namespace
