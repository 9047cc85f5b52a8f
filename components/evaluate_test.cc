/*
 * Checks how a formula is evaluated: the order in which operands become parts, how operators group
 * and take their operands, the failures of bad formulas and the lines of the trace. Results are
 * read back from the arena or from captured output, with solver_lines() reducing a trace to the
 * evaluator's own lines. Tests that need the trace run at level 1 or higher and build their arena
 * inside the captured callback.
 */
#include "components/evaluate.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "components/component_trace.h"
#include "components/part_arena.h"
#include "tests/test_support.h"

namespace {

using vexa_test::output_of;

// The lines of an evaluation trace that the evaluator itself writes, in their order; a pushed
// component's description is cut off after its lead-in.
std::string solver_lines(const std::string& text) {
  // Whole lines must match. The lone "2" is the operator code that apply() prints after the right
  // operand's description; it stands for \times, so another operator's code line would be dropped.
  static const std::set<std::string> exact = {
      "calling expression to postfix....", "Finished converting to postfix", "Evaluating expression",
      "deleting the q_top...", "ok", "executing mult..", "executing kron..", "executing direct sum..",
      "done executing.", "pushed to stack.", "2"};
  const std::string pushed = "SOLVER: Pushed to stack: ";
  std::istringstream in(text);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(pushed, 0) == 0) {
      // The description holds an identity that differs from part to part, so it cannot be
      // compared; its further lines match nothing here and drop out.
      out += pushed + "...\n";
    } else if (line.rfind("SOLVER: ", 0) == 0 || exact.count(line) != 0) {
      out += line + "\n";
    }
  }
  return out;
}

Result<int32_t> evaluated(PartArena& parts, const std::string& formula) {
  // Starts as a failure, so only a successful evaluation can make it ok.
  Result<int32_t> p = Failure{};
  output_of([&] { p = evaluate_formula(parts, formula); });
  return p;
}

// Positions count from 1: I_{2} and a blank take six characters, so what follows is at 7. The
// operand count is checked before the operator's name, which is why a leading \Otimes is reported
// as lacking operands. In the last case \otimes, applied first, uses up both operands, and the
// \times at 15 finds just one part on the stack.
TEST(Evaluate, BadFormulasFailWithAMessageAndADetailLine) {
  struct Case {
    const char* formula;
    const char* out;
    const char* detail;
  } cases[] = {
      {"I_{2} \\Otimes I_{2}", "Unrecognized operation. Good bye. \n",
       "vexa_gl: unknown operator \\Otimes at character 7 of the formula"},
      {"\\otimes I_{2}", "ERROR: Operator \\otimes needs two operands. Good bye.\n",
       "vexa_gl: operator \\otimes without two operands at character 1 of the formula"},
      {"\\Otimes I_{2}", "ERROR: Operator \\Otimes needs two operands. Good bye.\n",
       "vexa_gl: operator \\Otimes without two operands at character 1 of the formula"},
      {"I_{2} \\O\tx I_{2}", "Unrecognized operation. Good bye. \n",
       "vexa_gl: unknown operator \\O\\x09x at character 7 of the formula"},
      {"()", "ERROR: The formula holds no term to evaluate. Good bye.\n", "vexa_gl: empty formula"},
      {"I_{2} I_{2}", "ERROR: The formula has operands with no operator between them. Good bye.\n",
       "vexa_gl: operand with no operator before it at character 7 of the formula"},
      {"I_{2} \\otimes \\times I_{2}", "ERROR: Operator \\times needs two operands. Good bye.\n",
       "vexa_gl: operator \\times without two operands at character 15 of the formula"},
  };
  for (const Case& c : cases) {
    PartArena parts;
    Result<int32_t> p = evaluated(parts, c.formula);
    ASSERT_FALSE(p.ok()) << c.formula;
    EXPECT_EQ(p.failure().out, c.out) << c.formula;
    EXPECT_EQ(p.failure().detail, c.detail) << c.formula;
  }
}

// The right operand comes first, so its part is made first; the method is called on it with the left
// one's. The run keeps the two terms, the tensor product's two layers and the result.
TEST(Evaluate, OperatorsAreCalledOnTheRightOperandWithTheLeftOneAsArgument) {
  // The run must be traced, because the kept count is read through parts.trace().
  output_of(
      [] {
        PartArena parts;
        int32_t top = *evaluate_formula(parts, "I_{2} \\otimes DFT_{2}");
        // Parts are numbered as they are made, which gives the right-hand DFT_{2} number 0 and
        // I_{2} number 1.
        EXPECT_EQ(parts.leaf_device(0, 0).kind, DEV_DFT);
        EXPECT_EQ(parts.leaf_device(1, 0).kind, DEV_I);
        // DFT_{2} ⊗ ... on the right is the receiver: two copies of it on blocks of inputs.
        const Part& x = parts.part(parts.part(top).first);
        EXPECT_EQ(x.first, 0);
        EXPECT_EQ(x.device_count, 2);
        EXPECT_EQ(parts.trace()->kept, 5);
      },
      1);
}

// X \times Y \times E is (X \times Y) \times E: E acts first, then Y, then X.
TEST(Evaluate, OperatorsGroupFromTheLeft) {
  PartArena parts;
  int32_t top = *evaluated(parts, "UT_{2} \\times DFT_{2} \\times U_{2}");
  // U_{2}, the rightmost term, is the first part of the outer product. Grouping from the right
  // would put the product of DFT_{2} and U_{2} here instead.
  EXPECT_EQ(parts.part(parts.part(top).first).leaf, LeafKind::kFanOut);
  const Part& rest = parts.part(parts.part(top).second);
  EXPECT_EQ(parts.part(rest.first).leaf, LeafKind::kTransform);
  EXPECT_EQ(parts.part(rest.second).leaf, LeafKind::kFanIn);
}

TEST(Evaluate, SolverTraceFollowsTheQueue) {
  std::string out = output_of(
      [] {
        PartArena parts;
        evaluate_formula(parts, "DFT_{2} \\times I_{2}");
      },
      1);
  // Three steps are taken, two terms and then the operator. op2 is read first because the left
  // operand was pushed last and lies on top of the stack.
  EXPECT_EQ(solver_lines(out),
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
  // The two levels lie on either side of the evaluator's tracing_above(9) test.
  for (int level : {9, 10}) {
    std::string out = output_of(
        [] {
          PartArena parts;
          evaluate_formula(parts, "DFT_{2}");
        },
        level);
    size_t shown = out.find("The expression is:DFT_{2}\nThe POSTFIX QUEUE\nPrinting the current QUEUE\n"
                            "Eq_Node: Type Transform: DST: Type 0, Size 2\n");
    size_t banner = out.find("\n=================\nEvaluating expression\n=================\n");
    ASSERT_NE(banner, std::string::npos) << level;
    if (level == 9) {
      EXPECT_EQ(shown, std::string::npos);
    } else {
      EXPECT_LT(out.find("Finished converting to postfix"), shown);
      // A missing listing gives npos, the largest size_t, so this comparison also fails when the
      // text was not printed.
      EXPECT_LT(shown, banner);
    }
  }
}

}  // namespace
