/*
 * Checks the tokenizer and the parser from the formula's text to the typed tree: token texts and
 * positions, evaluation order, failure messages, and tracing output at several levels. Most parser
 * tests go through parsed, which keeps the tracing lines away from the test's own output, and
 * labels flattens a tree into one line that can be compared. Most tests are tables of cases, and
 * each check prints the formula so that a failing row can be found.
 */
#include "expression/parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expression/term_reader.h"
#include "expression/tokenizer.h"
#include "tests/test_support.h"

namespace {

using vexa_test::output_of;

// The nodes of a group in evaluation order: "I<size>" for identities, "D" for other terms, the operator
// word for operators.
std::string labels(const Group& g) {
  // Operands come first and operators after them, the same order print_in_evaluation_order uses. A
  // nested group is flattened by recursion and leaves no mark of its own, so the order of the
  // labels alone shows the grouping.
  std::string out;
  // A blank goes before each label except the first.
  auto add = [&out](const std::string& label) { out += (out.empty() ? "" : " ") + label; };
  for (const Operand& operand : g.operands) {
    if (const TermNode* t = std::get_if<TermNode>(&operand)) {
      const IdentityTerm* i = std::get_if<IdentityTerm>(&t->value);
      add(i != nullptr ? "I" + std::to_string(i->size) : "D");
    } else {
      std::string inner = labels(*std::get<std::unique_ptr<Group>>(operand));
      // An empty group gives an empty string, and adding it would leave a stray blank; with this
      // check "(())" gives "".
      if (!inner.empty()) add(inner);
    }
  }
  for (const OperatorNode& op : g.operators) {
    add(op.op == Operation::kKron ? "otimes" : op.op == Operation::kMult ? "times" : "osum");
  }
  return out;
}

// The tree starts as a failure because the result has to exist before the lambda assigns it.
// output_of runs the lambda and returns what it printed, which is dropped here.
Result<Group> parsed(const std::string& formula) {
  Result<Group> tree = Failure{};
  output_of([&] { tree = parse_formula(formula); });
  return tree;
}

// Positions count from 0, and in the C++ source two backslashes are one character. An operator
// token runs up to and including the next blank: in the first case \otimes starts at 8 and takes 8
// characters, so DFT_{2} starts at 16. That is also why \otimesI_{4} with no blank between is a
// single token. Blanks inside braces are kept, and blanks around tokens are dropped.
TEST(Tokenizer, TokensKeepTheirTextAndStartPosition) {
  struct Case {
    const char* formula;
    std::vector<std::string> tokens;
    std::vector<int> positions;
  } cases[] = {
      {"( I_{2} \\otimes DFT_{2} ) \\times [(2,3),4]",
       {"(", "I_{2}", "\\otimes ", "DFT_{2}", ")", "\\times ", "[(2,3),4]"},
       {0, 2, 8, 16, 24, 26, 33}},
      {"(DFT_{2}\\otimes I_{4})", {"(", "DFT_{2}", "\\otimes ", "I_{4}", ")"}, {0, 1, 8, 16, 21}},
      {"I_{2}\\otimes I_{4}", {"I_{2}", "\\otimes ", "I_{4}"}, {0, 5, 13}},
      {"I_{2} \\otimesI_{4} \\times I_{2}", {"I_{2}", "\\otimesI_{4} ", "\\times ", "I_{2}"}, {0, 6, 19, 26}},
      {"   I_{ 8 }   ", {"I_{ 8 }"}, {3}},
      {"M{(1 0) (0 1)} \\osum G{1, 2}", {"M{(1 0) (0 1)}", "\\osum ", "G{1, 2}"}, {0, 15, 21}},
      {"UT_{4}B_{2}H{2}T_{4,2}", {"UT_{4}", "B_{2}", "H{2}", "T_{4,2}"}, {0, 6, 11, 15}},
      {"[(1,2)]()", {"[(1,2)]", "(", ")"}, {0, 7, 8}},
      {"", {}, {}},
      {"     ", {}, {}},
  };
  for (const Case& c : cases) {
    Result<FormulaTokens> tokens = tokenize_formula(c.formula);
    // ASSERT leaves the test on failure, so the result is not dereferenced below when it holds an
    // error.
    ASSERT_TRUE(tokens.ok()) << c.formula;
    EXPECT_EQ(tokens->texts, c.tokens) << c.formula;
    EXPECT_EQ(tokens->positions, c.positions) << c.formula;
  }
}

// In the first case the parser reads I3, \otimes, I2, \osum, I1 from the right. It collects the
// operators as otimes, osum and reverses them, so osum joins I1 and I2 before otimes brings in I3.
// The third case, with the parentheses written out, therefore gives the same order, while the
// second changes it.
TEST(Parser, OperatorsShareOnePrecedenceAndGroupFromTheLeft) {
  struct Case {
    const char* formula;
    const char* order;
  } cases[] = {
      {"I_{1} \\osum I_{2} \\otimes I_{3}", "I3 I2 I1 osum otimes"},
      {"I_{1} \\osum (I_{2} \\otimes I_{3})", "I3 I2 otimes I1 osum"},
      {"(I_{1} \\osum I_{2}) \\otimes I_{3}", "I3 I2 I1 osum otimes"},
      {"I_{1} \\times I_{2} \\otimes I_{3}", "I3 I2 I1 times otimes"},
      {"((I_{1}) \\times ((I_{2} \\otimes I_{3}) \\osum I_{4}))", "I4 I3 I2 otimes osum I1 times"},
      {"I_{1} \\times (I_{2} \\times I_{3}) \\times I_{4}", "I4 I3 I2 times I1 times times"},
      // Operators and operands in any arrangement are taken as they come; evaluation finds the mistakes.
      {"I_{1} I_{2} \\times \\otimes I_{3}", "I3 I2 I1 times otimes"},
      {"( I_{2} )", "I2"},
      {"()", ""},
      {"(())", ""},
      {"   ", ""},
  };
  for (const Case& c : cases) {
    Result<Group> tree = parsed(c.formula);
    ASSERT_TRUE(tree.ok()) << c.formula;
    EXPECT_EQ(labels(*tree), c.order) << c.formula;
  }
}

TEST(Parser, NodesCarryTheirTokenPosition) {
  Result<Group> tree = parsed("(I_{1} \\times  DFT_{2}) \\osum [2]");
  ASSERT_TRUE(tree.ok());
  // Operands are stored from the right, so operands[0] is [2] and operands[1] is the parenthesised
  // group; std::get would throw if that operand were a term. The reference points into tree, which
  // must outlive it.
  const Group& inner = *std::get<std::unique_ptr<Group>>(tree->operands[1]);
  EXPECT_EQ(std::get<TermNode>(tree->operands[0]).position, 30);
  EXPECT_EQ(std::get<TermNode>(inner.operands[0]).position, 15);
  EXPECT_EQ(std::get<TermNode>(inner.operands[1]).position, 1);
  EXPECT_EQ(inner.operators[0].position, 7);
  EXPECT_EQ(tree->operators[0].position, 24);
  // The stored token keeps one trailing blank from the formula.
  EXPECT_EQ(tree->operators[0].token, "\\osum ");
}

// Details count characters from 1, while node positions count from 0: the surplus ")" in the
// second case is at index 20 and is reported as character 21. Reading from the right decides which
// parenthesis is blamed. In ") I_{2} (" the "(" is met first and fails at once. In "(I_{2}))
// \times )I_{2}" both the ")" at 16 and the one at 7 stay open, and the leftmost, character 8, is
// reported.
TEST(Parser, BadFormulasFailWithTheirLines) {
  struct Case {
    // A std::string rather than a pointer, because the last case builds its formula from
    // temporaries. There the quoted term is cut to 60 characters, the bracket and 59 digits,
    // followed by dots.
    std::string formula;
    std::string out;
    std::string detail;
  } cases[] = {
      {"( I_{2} \\otimes I_{2}", "ERROR: Stack is empty before solving expression. Program will exit\n",
       "vexa_gl: \"(\" has no matching \")\" at character 1 of the formula"},
      {"I_{2} \\otimes I_{2} )", "ERROR: Mismatched parenthesis in expression!!!\n",
       "vexa_gl: \")\" has no matching \"(\" at character 21 of the formula"},
      {") I_{2} (", "ERROR: Stack is empty before solving expression. Program will exit\n",
       "vexa_gl: \"(\" has no matching \")\" at character 9 of the formula"},
      {"(I_{2})) \\times )I_{2}", "ERROR: Mismatched parenthesis in expression!!!\n",
       "vexa_gl: \")\" has no matching \"(\" at character 8 of the formula"},
      {"I_{2} \\otimes x_{2}", kLexicalError, "vexa_gl: unexpected character 'x' at character 15 of the formula"},
      {"2", kLexicalError, "vexa_gl: unexpected character '2' at character 1 of the formula"},
      {"I_{2}\tI_{2}", kLexicalError, "vexa_gl: unexpected character '\\t' at character 6 of the formula"},
      {"I_{2} \\otimes \x01", kLexicalError, "vexa_gl: unexpected character '\\x01' at character 15 of the formula"},
      {"I_{2", kLexicalError, "vexa_gl: term \"I_{2\" has no closing \"}\" at character 1 of the formula"},
      {"I_{2} \\times [(1,2),2", kLexicalError,
       "vexa_gl: term \"[(1,2),2\" has no closing \"]\" at character 14 of the formula"},
      {"I_{2} \\otimes    ", kLexicalError,
       "vexa_gl: operator \"\\otimes\" has no blank after it at character 7 of the formula"},
      {"I_{2} \\otimes DXT_{4}", kLexicalError,
       "vexa_gl: transform term \"DXT_{4}\" names no DFT, DHT or DCT at character 15 of the formula"},
      {"I_{2} \\times [" + std::string(100, '1'), kLexicalError,
       "vexa_gl: term \"[" + std::string(59, '1') + "...\" has no closing \"]\" at character 14 of the formula"},
  };
  for (const Case& c : cases) {
    Result<Group> tree = parsed(c.formula);
    ASSERT_FALSE(tree.ok()) << c.formula;
    EXPECT_EQ(tree.failure().out, c.out) << c.formula;
    EXPECT_EQ(tree.failure().detail, c.detail) << c.formula;
    EXPECT_EQ(tree.failure().status, 1) << c.formula;
  }
}

// The parser recurses only on a ")" token, so this flat formula is handled by the loop in one
// sequence. The parentheses inside the literal belong to a single token and open no group.
TEST(Parser, ManyTokensAndLongLiterals) {
  // 20001 terms joined by 20000 operators, then a literal of several hundred kilobytes.
  std::string formula = "I_{1}";
  for (int i = 0; i < 20000; ++i) formula += " \\otimes I_{1}";
  std::string literal = "[";
  // Steps through the odd numbers, giving the pairs (1,2), (3,4) up to (99999,100000).
  for (int i = 1; i < 100000; i += 2) literal += "(" + std::to_string(i) + "," + std::to_string(i + 1) + ")";
  literal += ",100000]";
  formula += " \\times " + literal;
  Result<Group> tree = parsed(formula);
  ASSERT_TRUE(tree.ok());
  // 20001 identities and the literal make 20002 operands; 20000 \otimes and one \times make 20001
  // operators.
  ASSERT_EQ(tree->operands.size(), 20002u);
  ASSERT_EQ(tree->operators.size(), 20001u);
  // The literal is the rightmost token, so it is the first operand. Its text is stored without the
  // outer brackets, and its position is the formula's length less its own. The operators run from
  // the left, so \times is the last of them.
  const TermNode& last = std::get<TermNode>(tree->operands.front());
  EXPECT_EQ(std::get<PermutationTerm>(last.value).text, literal.substr(1, literal.size() - 2));
  EXPECT_EQ(last.position, static_cast<int>(formula.size() - literal.size()));
  EXPECT_EQ(tree->operators.back().op, Operation::kMult);
}

TEST(Parser, TracesAtEachLevel) {
  const std::string tokens =
      "calling st_to_vector...\n"
      "in st_to_vector...\n"
      "returned form st_to_vector..\n"
      "[0][(]\n[1][I_{2}]\n[2][\\otimes ]\n[3][DFT_{2}]\n[4][)]\n";
  // Starts at ")" because tokens are read from the right. The operator leaves the stack when "("
  // is read, so no lines about remaining nodes follow.
  const std::string visits =
      "\nRead the token:)\n"
      "EQ_NODE CREATOR: Create right-par"
      "Pushed a Right-Par to Stack\n"
      "\nRead the token:DFT_{2}\n"
      "READING DST->DFT-->2\n"
      "ADDING TO QUEUE.. the DFT_{2}<--\n"
      "Eq_Node: Type Transform: DST: Type 0, Size 2\n"
      "\nRead the token:\\otimes \n"
      "READING op->[otimes]\n"
      "CREATED A NODE FOR OPERATION:[1]\n"
      "Eq_Node: Type Operation: 1\n"
      "I just pushed to STACK ...\n"
      "Eq_Node: Type Operation: 1\n"
      "\nRead the token:I_{2}\n"
      "READING I->2\n"
      "CREATED AN I NODE: 2\n"
      "this is the node=====\n"
      "Eq_Node: Type I: Size 2\n"
      "ADDING TO QUEUE.. the I_{2}<--\n"
      "Eq_Node: Type I: Size 2\n"
      "\nRead the token:(\n"
      "I just poped to put on queue ...\n"
      "Eq_Node: Type Operation: 1\n";
  // Returns what parsing prints at the given tracing level.
  auto at = [](int level, const std::string& formula) {
    return output_of([&] { parse_formula(formula); }, level);
  };
  const std::string formula = "(I_{2} \\otimes DFT_{2})";
  EXPECT_EQ(at(0, formula), "");
  EXPECT_EQ(at(1, formula), tokens + visits);
  EXPECT_EQ(at(10, formula), tokens + visits + "finishing function exp to postfix\n\n");
  // The first two lines of tokens take 24 and 19 characters, 43 together. At level 11 one more
  // line stands between them and the rest, so the start is written out and the remainder cut from
  // 43.
  EXPECT_EQ(at(11, formula), "calling st_to_vector...\nin st_to_vector...\nAt the end of  st to vector\n" +
                                 tokens.substr(43) + visits + "finishing function exp to postfix\n\n");

  // A ")" left open: what the stack holds at the end leaves it, the innermost first.
  const std::string surplus =
      "calling st_to_vector...\nin st_to_vector...\nreturned form st_to_vector..\n"
      "[0][)]\n[1][\\times ]\n[2][I_{2}]\n"
      "\nRead the token:I_{2}\n"
      "READING I->2\nCREATED AN I NODE: 2\nthis is the node=====\nEq_Node: Type I: Size 2\n"
      "ADDING TO QUEUE.. the I_{2}<--\nEq_Node: Type I: Size 2\n"
      "\nRead the token:\\times \n"
      "READING op->[times]\nCREATED A NODE FOR OPERATION:[2]\nEq_Node: Type Operation: 2\n"
      "I just pushed to STACK ...\nEq_Node: Type Operation: 2\n"
      "\nRead the token:)\nEQ_NODE CREATOR: Create right-parPushed a Right-Par to Stack\n";
  // The inner sequence is empty and gives up its marker first, which prints no node line; the
  // outer sequence then gives up \times.
  EXPECT_EQ(at(1, ") \\times I_{2}"), surplus + "Reading last remaining nodes on stack\n"
                                               "Reading last remaining nodes on stack\nEq_Node: Type Operation: 2\n");
  EXPECT_EQ(at(10, ") \\times I_{2}"),
            surplus + "Reading last remaining nodes on stack\nstack depth: 1\npushing the node..\nok, pushed\n"
                      "Reading last remaining nodes on stack\nstack depth: 0\nEq_Node: Type Operation: 2\n"
                      "pushing the node..\nok, pushed\n");
  // Nested groups left open: every operator and marker below counts in the depth.
  const std::string left = "Reading last remaining nodes on stack\nstack depth: ";
  // When the start is reached the stack holds three operators and two markers. The innermost
  // sequence counts 3 entries below it plus its own marker and operator, 5 in all, so the first
  // line shows the 4 that stay. Each later entry lowers the depth by one, down to 0.
  EXPECT_NE(at(10, "\\times I_{1} ) \\osum I_{1} ) \\otimes I_{1}")
                .find(left + "4\nEq_Node: Type Operation: 2\npushing the node..\nok, pushed\n" + left +
                      "3\npushing the node..\nok, pushed\n" + left +
                      "2\nEq_Node: Type Operation: 0\npushing the node..\nok, pushed\n" + left +
                      "1\npushing the node..\nok, pushed\n" + left +
                      "0\nEq_Node: Type Operation: 1\npushing the node..\nok, pushed\n"),
            std::string::npos);
}

// The group is the right operand, so its nodes, with \osum, are printed before I_{3}, and the
// outer \times comes last.
TEST(Parser, EvaluationOrderIsPrintedLikeTheQueue) {
  Result<Group> tree = parsed("I_{3} \\times (DFT_{4} \\osum H_{2})");
  ASSERT_TRUE(tree.ok());
  EXPECT_EQ(output_of([&] { print_in_evaluation_order(*tree); }),
            "Eq_Node: Type Transform: DST: Type 0, Size 4\n"
            "Eq_Node: Type Operation: 0\n"
            "Eq_Node: Type I: Size 3\n"
            "Eq_Node: Type Operation: 2\n");
}

}  // namespace
