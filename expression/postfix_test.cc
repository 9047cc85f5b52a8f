/*
 * Checks the tokenizer and the postfix conversion: token texts and offsets, queue order, error
 * lines, node ownership and trace output. Formulas that end the run, and tests of printed text, go
 * through run_captured, whose status and output streams are compared exactly. Operators of a group
 * come out leftmost first, and terms come out from right to left, which is the order that the
 * expected queues show.
 */
#include "expression/postfix.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/test_support.h"
#include "util/trace.h"

namespace {

using vexa_test::run_captured;

// Repeats the constant of postfix.cc, which is in an unnamed namespace and cannot be reached from
// here; the two texts must change together.
const char kLexicalError[] = "Unrecognized operator or operations in expression. Good bye.\n";

// Holds one static helper and no state, so the tests do not depend on each other.
class Postfix : public testing::Test {
 protected:
  // The queue as labels: "I<size>" for identities, the operator word for operators.
  static std::string queue_labels(std::queue<Eq_Node*> q) {
    // The parameter is a copy, so popping it leaves the caller's queue alone.
    std::string out;
    while (!q.empty()) {
      const Eq_Node* n = q.front();
      q.pop();
      if (!out.empty()) out += ' ';
      switch (n->get_type()) {
        case NT_I: out += "I" + std::to_string(n->get_I_size()); break;
        // Anything but OP_KRON and OP_MULT reads as "osum", so the label tells operators apart
        // only in formulas that use the three known words.
        case NT_OPERATION: out += n->value == OP_KRON ? "otimes" : n->value == OP_MULT ? "times" : "osum"; break;
        // A marker in the queue would show up as ")", which no expected label string contains.
        case NT_RIGHT_PAR: out += ")"; break;
        // Other terms, such as DFT_{2}, have no label of their own, so the tables below use
        // identities only.
        default: out += "?"; break;
      }
    }
    return out;
  }
};

// An operator token keeps the blank that ends it, as in "\otimes ", while other blanks between
// tokens are dropped. Parentheses inside "[...]" or "{...}" belong to the term, but those in
// "[(1,2)]()" after the "]" are tokens. Terms may touch each other without a blank.
TEST_F(Postfix, TokensKeepTheirTextAndStartPosition) {
  struct Case {
    const char* formula;
    std::vector<std::string> tokens;
    // Parallel to `tokens`: entry i is the 0-based offset of token i, with leading blanks counted.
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
    FormulaTokens tokens = tokenize_formula(c.formula);
    EXPECT_EQ(tokens.texts, c.tokens) << c.formula;
    EXPECT_EQ(tokens.positions, c.positions) << c.formula;
  }
}

// In I_{1} \times (I_{2} \times I_{3}) \times I_{4}, I4 is queued and the right \times waits below
// the marker. I3 and I2 follow, and "(" releases the inner \times. Then the left \times is pushed
// and I1 queued, and the end releases the left \times before the right one: "I4 I3 I2 times I1
// times times". Empty parentheses add nothing.
TEST_F(Postfix, OperatorsShareOnePrecedenceAndGroupFromTheLeft) {
  struct Case {
    const char* formula;
    const char* queue;
  } cases[] = {
      {"I_{1} \\osum I_{2} \\otimes I_{3}", "I3 I2 I1 osum otimes"},
      {"I_{1} \\osum (I_{2} \\otimes I_{3})", "I3 I2 otimes I1 osum"},
      {"(I_{1} \\osum I_{2}) \\otimes I_{3}", "I3 I2 I1 osum otimes"},
      {"I_{1} \\times I_{2} \\otimes I_{3}", "I3 I2 I1 times otimes"},
      {"I_{1} \\otimes I_{2} \\times I_{3}", "I3 I2 I1 otimes times"},
      {"((I_{1}) \\times ((I_{2} \\otimes I_{3}) \\osum I_{4}))", "I4 I3 I2 otimes osum I1 times"},
      {"I_{1} \\times (I_{2} \\times I_{3}) \\times I_{4}", "I4 I3 I2 times I1 times times"},
      {"( I_{2} )", "I2"},
      {"I_{5}", "I5"},
      {"()", ""},
      {"(())", ""},
      {"", ""},
      {"   ", ""},
  };
  for (const Case& c : cases) {
    // The temporary PostfixFormula lives until the full expression ends, so the nodes are still
    // there while queue_labels reads them.
    EXPECT_EQ(queue_labels(formula_to_postfix(c.formula).queue), c.queue) << c.formula;
  }
}

TEST_F(Postfix, TermNodesCarryTheirTokenPosition) {
  // Two blanks follow \times: the first belongs to the operator token and the second is skipped,
  // which puts DFT_{2} at 15.
  PostfixFormula postfix = formula_to_postfix("(I_{1} \\times  DFT_{2}) \\osum [2]");
  std::vector<int> positions;
  // Pops a copy of the queue; the positions therefore come in evaluation order, not in text order.
  for (std::queue<Eq_Node*> q = postfix.queue; !q.empty(); q.pop()) positions.push_back(q.front()->position);
  // [2], DFT_{2}, I_{1}, \times, \osum.
  EXPECT_EQ(positions, (std::vector<int>{30, 15, 1, 7, 24}));
}

// Details count characters from 1. In ") I_{2} (" the "(" is read first and finds an empty stack,
// so it is the one reported, not the ")". In "I_{2} \otimes    " the trailing blanks are trimmed,
// which leaves the operator without its blank. "DXT_{4}" is cut as a valid token and fails only
// when its node is made.
TEST_F(Postfix, BadFormulasEndTheRun) {
  struct Case {
    const char* formula;
    // The general message goes to standard output, the detail with the position to standard error.
    const char* out;
    const char* err;
  } cases[] = {
      {"( I_{2} \\otimes I_{2}", "ERROR: Stack is empty before solving expression. Program will exit\n",
       "vexa_gl: \"(\" has no matching \")\" at character 1 of the formula\n"},
      {"I_{2} \\otimes I_{2} )", "ERROR: Mismatched parenthesis in expression!!!\n",
       "vexa_gl: \")\" has no matching \"(\" at character 21 of the formula\n"},
      {") I_{2} (", "ERROR: Stack is empty before solving expression. Program will exit\n",
       "vexa_gl: \"(\" has no matching \")\" at character 9 of the formula\n"},
      {"(I_{2})) \\times )I_{2}", "ERROR: Mismatched parenthesis in expression!!!\n",
       "vexa_gl: \")\" has no matching \"(\" at character 8 of the formula\n"},
      {"I_{2} \\otimes x_{2}", kLexicalError,
       "vexa_gl: unexpected character 'x' at character 15 of the formula\n"},
      {"2", kLexicalError, "vexa_gl: unexpected character '2' at character 1 of the formula\n"},
      {"I_{2}\tI_{2}", kLexicalError,
       "vexa_gl: unexpected character '\\t' at character 6 of the formula\n"},
      {"I_{2} \\otimes \x01", kLexicalError,
       "vexa_gl: unexpected character '\\x01' at character 15 of the formula\n"},
      {"I_{2", kLexicalError, "vexa_gl: term \"I_{2\" has no closing \"}\" at character 1 of the formula\n"},
      {"I_{2} \\times [(1,2),2", kLexicalError,
       "vexa_gl: term \"[(1,2),2\" has no closing \"]\" at character 14 of the formula\n"},
      {"I_{2} \\otimes", kLexicalError,
       "vexa_gl: operator \"\\otimes\" has no blank after it at character 7 of the formula\n"},
      {"I_{2} \\otimes    ", kLexicalError,
       "vexa_gl: operator \"\\otimes\" has no blank after it at character 7 of the formula\n"},
      {"I_{2} \\otimes DXT_{4}", kLexicalError,
       "vexa_gl: transform term \"DXT_{4}\" names no DFT, DHT or DCT at character 15 of the formula\n"},
  };
  for (const Case& c : cases) {
    auto r = run_captured([&] { formula_to_postfix(c.formula); });
    EXPECT_EQ(r.status, 1) << c.formula;
    EXPECT_EQ(r.out, c.out) << c.formula;
    EXPECT_EQ(r.err, c.err) << c.formula;
  }
}

// The detail keeps 60 characters, "[" and 59 digits, before the dots. The term starts at offset
// 13, hence character 14.
TEST_F(Postfix, UnclosedTermIsShortenedInTheDetail) {
  std::string formula = "I_{2} \\times [" + std::string(100, '1');
  auto r = run_captured([&] { formula_to_postfix(formula); });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kLexicalError);
  EXPECT_EQ(r.err, "vexa_gl: term \"[" + std::string(59, '1') +
                       "...\" has no closing \"]\" at character 14 of the formula\n");
}

TEST_F(Postfix, ManyTokensAndLongLiterals) {
  // 20001 terms joined by 20000 operators, then a literal of several hundred kilobytes.
  std::string formula = "I_{1}";
  for (int i = 0; i < 20000; ++i) formula += " \\otimes I_{1}";
  std::string literal = "[";
  // Writes the pairs (1,2)(3,4) up to (99999,100000), so each position up to the size 100000
  // appears once.
  for (int i = 1; i < 100000; i += 2) literal += "(" + std::to_string(i) + "," + std::to_string(i + 1) + ")";
  literal += ",100000]";
  formula += " \\times " + literal;
  PostfixFormula postfix = formula_to_postfix(formula);
  // 20001 terms and 20000 operators, plus the last \times and the literal, make 40003. Without
  // parentheses each token becomes one queue entry.
  ASSERT_EQ(postfix.tokens.texts.size(), 40003u);
  EXPECT_EQ(postfix.tokens.texts.back(), literal);
  // Nothing follows the literal, so its offset is the formula's length less its own.
  EXPECT_EQ(postfix.tokens.positions.back(), static_cast<int>(formula.size() - literal.size()));
  ASSERT_EQ(postfix.queue.size(), 40003u);
  // The literal is the last token and so the first one read. Its \times is pushed first, at the
  // bottom of the stack, and therefore leaves last.
  EXPECT_EQ(postfix.queue.front()->get_type(), NT_PERM);
  EXPECT_EQ(postfix.queue.back()->get_operation_type(), OP_MULT);
}

TEST_F(Postfix, TheFormulaOwnsEveryNodeItMade) {
  // Two parenthesis markers, two terms and an operator; the markers never reach the queue.
  PostfixFormula postfix = formula_to_postfix("((I_{2}) \\times DFT_{2})");
  ASSERT_EQ(postfix.queue.size(), 3u);
  ASSERT_EQ(postfix.nodes.size(), 5u);
  // Compares addresses: a queue entry missing from this set would point to a node that the formula
  // does not keep alive.
  std::set<const Eq_Node*> owned;
  int markers = 0;
  for (const auto& node : postfix.nodes) {
    owned.insert(node.get());
    if (node->get_type() == NT_RIGHT_PAR) ++markers;
  }
  EXPECT_EQ(markers, 2);
  for (std::queue<Eq_Node*> q = postfix.queue; !q.empty(); q.pop()) EXPECT_TRUE(owned.count(q.front())) << "unowned";
}

// Level 1 turns on the common trace, level 10 adds the lines guarded by tracing_above(9), and
// level 11 adds the tokenizer's closing line.
TEST_F(Postfix, TracesAtEachLevel) {
  const std::string tokens =
      "calling st_to_vector...\n"
      "in st_to_vector...\n"
      "returned form st_to_vector..\n"
      "[0][(]\n[1][I_{2}]\n[2][\\otimes ]\n[3][DFT_{2}]\n[4][)]\n";
  // Tokens are visited from right to left, so the trace starts with ")" and the operator moves to
  // the queue when "(" is read.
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
  auto at = [](int level, const char* formula) {
    return run_captured([&] {
      // Set inside the captured call, so that the level applies to the conversion on the next
      // line.
      debug = level;
      formula_to_postfix(formula);
    });
  };
  const char* formula = "(I_{2} \\otimes DFT_{2})";
  EXPECT_EQ(at(0, formula).out, "");
  EXPECT_EQ(at(1, formula).out, tokens + visits);
  // No "stack depth" lines appear, because "(" has already emptied the stack before the final
  // loop.
  EXPECT_EQ(at(10, formula).out, tokens + visits + "finishing function exp to postfix\n\n");
  EXPECT_EQ(at(11, formula).out, "calling st_to_vector...\nin st_to_vector...\nAt the end of  st to vector\n" +
                                     tokens.substr(43) + visits + "finishing function exp to postfix\n\n");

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
  // The marker is popped first and prints nothing, then \times prints its node. The run ends at
  // the balance check, so no "finishing" line follows.
  EXPECT_EQ(at(1, ") \\times I_{2}").out,
            surplus + "Reading last remaining nodes on stack\n"
                      "Reading last remaining nodes on stack\nEq_Node: Type Operation: 2\n"
                      "ERROR: Mismatched parenthesis in expression!!!\n");
  // The depth is printed after the pop, so two nodes give 1 and then 0.
  EXPECT_EQ(at(10, ") \\times I_{2}").out,
            surplus + "Reading last remaining nodes on stack\nstack depth: 1\npushing the node..\nok, pushed\n"
                      "Reading last remaining nodes on stack\nstack depth: 0\nEq_Node: Type Operation: 2\n"
                      "pushing the node..\nok, pushed\n"
                      "ERROR: Mismatched parenthesis in expression!!!\n");
}

TEST_F(Postfix, QueuePrintLeavesTheQueueIntact) {
  PostfixFormula postfix = formula_to_postfix("I_{3} \\times DFT_{4}");
  auto r = run_captured([&] { queue_print(postfix.queue); });
  EXPECT_EQ(r.out,
            "Printing the current QUEUE\n"
            "Eq_Node: Type Transform: DST: Type 0, Size 4\n"
            "Eq_Node: Type I: Size 3\n"
            "Eq_Node: Type Operation: 2\n");
  // The same three nodes must remain, since queue_print popped only its own copy.
  EXPECT_EQ(postfix.queue.size(), 3u);
}

}  // namespace
