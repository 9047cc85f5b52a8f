// Evaluation of the postfix queue into one component.
#ifndef VEXA_EXPRESSION_EVALUATE_H_
#define VEXA_EXPRESSION_EVALUATE_H_

#include <stack>
#include <string>

class CComp;

/// Components waiting for their operator.
extern std::stack<CComp*> comp_stack;

/// Forgets the stack and the operators of an earlier evaluation (whose nodes are released elsewhere).
void reset_evaluation();

/// Converts `formula` and evaluates it; returns the final component or ends the run.
CComp* evaluate_formula(const std::string& formula);

#endif  // VEXA_EXPRESSION_EVALUATE_H_
