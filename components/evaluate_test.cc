#include "components/evaluate.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "components/ccomp.h"
#include "tests/test_support.h"
#include "util/trace.h"

namespace {

using vexa_test::run_captured;

// The lines of an evaluation trace that the evaluator itself writes, in their order; a pushed
// component's description is cut off after its lead-in.
std::string solver_lines(const std::string& text) {
  static const std::set<std::string> exact = {
      "calling expression to postfix....", "Finished converting to postfix", "Evaluating expression",
      "deleting the q_top...", "ok", "executing mult..", "executing kron..", "executing direct sum..",
      "done executing.", "pushed to stack.", "2"};
  const std::string pushed = "SOLVER: Pushed to stack: ";
  std::istringstream in(text);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(pushed, 0) == 0) {
      out += pushed + "...\n";
    } else if (line.rfind("SOLVER: ", 0) == 0 || exact.count(line) != 0) {
      out += line + "\n";
    }
  }
  return out;
}

TEST(Evaluate, BadFormulasEndTheRunWithAMessageAndADetailLine) {
  struct Bad_Case {
    const char* formula;
    const char* out;
    const char* err;
  };
  const Bad_Case cases[] = {
      {"I_{2} \\Otimes I_{2}", "Unrecognized operation. Good bye. \n",
       "vexa_gl: unknown operator \\Otimes at character 7 of the formula\n"},
      {"\\otimes I_{2}", "ERROR: Operator \\otimes needs two operands. Good bye.\n",
       "vexa_gl: operator \\otimes without two operands at character 1 of the formula\n"},
      {"\\Otimes I_{2}", "ERROR: Operator \\Otimes needs two operands. Good bye.\n",
       "vexa_gl: operator \\Otimes without two operands at character 1 of the formula\n"},
      {"I_{2} \\O\tx I_{2}", "Unrecognized operation. Good bye. \n",
       "vexa_gl: unknown operator \\O\\x09x at character 7 of the formula\n"},
      {"()", "ERROR: The formula holds no term to evaluate. Good bye.\n", "vexa_gl: empty formula\n"},
      {"I_{2} I_{2}", "ERROR: The formula has operands with no operator between them. Good bye.\n",
       "vexa_gl: operand with no operator before it at character 7 of the formula\n"},
  };
  for (const Bad_Case& c : cases) {
    auto r = run_captured([&] { evaluate_formula(c.formula); });
    EXPECT_EQ(r.status, 1) << c.formula;
    EXPECT_EQ(r.out, c.out) << c.formula;
    EXPECT_EQ(r.err, c.err) << c.formula;
  }
}

TEST(Evaluate, OperatorsAreCalledOnTheRightOperandWithTheLeftOneAsArgument) {
  // The right operand comes first in the queue, so its component is made and listed first;
  // the tensor product lists its two intermediate components before the result.
  auto r = run_captured([] {
    CComp* final_comp = evaluate_formula("I_{2} \\otimes DFT_{2}");
    std::printf("%d %s %s %d\n", static_cast<int>(component_store().kept.size()),
                st_dev_type(component_store().kept[0]->devices[0].type).c_str(),
                st_dev_type(component_store().kept[1]->devices[0].type).c_str(), final_comp == component_store().kept.back());
  });
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "5 DFT I 1\n");
}

TEST(Evaluate, SolverTraceFollowsTheQueue) {
  auto r = run_captured([] {
    debug = 1;
    evaluate_formula("DFT_{2} \\times I_{2}");
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(solver_lines(r.out),
            "calling expression to postfix....\n"
            "Finished converting to postfix\n"
            "Evaluating expression\n"
            "SOLVER: Reading front of queue..\n"
            "SOLVER: Pushed to stack: ...\n"
            "deleting the q_top...\n"
            "ok\n"
            "SOLVER: Reading front of queue..\n"
            "SOLVER: Pushed to stack: ...\n"
            "deleting the q_top...\n"
            "ok\n"
            "SOLVER: Reading front of queue..\n"
            "SOLVER: I have read an operation type 2 getting the operands from queue\n"
            "SOLVER: Reading from stack op2:\n"
            "SOLVER: Reading from stack op1:\n"
            "2\n"
            "executing mult..\n"
            "done executing.\n"
            "pushed to stack.\n");
}

TEST(Evaluate, FormulaAndQueueAreShownOnlyAboveLevelNine) {
  for (int level : {9, 10}) {
    auto r = run_captured([level] {
      debug = level;
      evaluate_formula("DFT_{2}");
    });
    size_t shown = r.out.find("The expression is:DFT_{2}\nThe POSTFIX QUEUE\n");
    size_t banner = r.out.find("\n=================\nEvaluating expression\n=================\n");
    ASSERT_NE(banner, std::string::npos) << level;
    if (level == 9) {
      EXPECT_EQ(shown, std::string::npos);
    } else {
      EXPECT_LT(r.out.find("Finished converting to postfix"), shown);
      EXPECT_LT(shown, banner);
    }
  }
}

}  // namespace
