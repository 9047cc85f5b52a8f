// Tokenizer and conversion of a formula into its postfix queue.
#ifndef VEXA_EXPRESSION_POSTFIX_H_
#define VEXA_EXPRESSION_POSTFIX_H_

#include <queue>
#include <string>
#include <vector>

#include "expression/eq_node.h"

/// The tokens of a formula in text order, with the start position (0-based, in the formula as given)
/// of each.
struct FormulaTokens {
  std::vector<std::string> texts;
  std::vector<int> positions;
};

/// A formula ready for evaluation: its tokens, kept for the error details, and its postfix queue of
/// term and operator nodes.
struct PostfixFormula {
  FormulaTokens tokens;
  std::queue<Eq_Node*> queue;
};

/// Cuts `formula` into its tokens; ends the run on text that starts no token.
FormulaTokens tokenize_formula(const std::string& formula);
/// Tokenizes `formula` and converts it into postfix order; ends the run on unbalanced parentheses.
PostfixFormula formula_to_postfix(const std::string& formula);
/// Prints every node of a copy of a queue, front first.
void queue_print(std::queue<Eq_Node*> q);

#endif  // VEXA_EXPRESSION_POSTFIX_H_
