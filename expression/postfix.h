// Tokenizer and conversion of a formula into its postfix queue.
#ifndef VEXA_EXPRESSION_POSTFIX_H_
#define VEXA_EXPRESSION_POSTFIX_H_

#include <memory>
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

/// A formula ready for evaluation: its tokens, kept for the error details, its postfix queue of term
/// and operator nodes, and every node the conversion made (the queue's and the parenthesis markers),
/// owned here so that they go with the formula however the run ends.
struct PostfixFormula {
  FormulaTokens tokens;
  std::queue<Eq_Node*> queue;
  std::vector<std::unique_ptr<Eq_Node>> nodes;

  /// Takes `node` into `nodes` and returns it.
  Eq_Node* own(std::unique_ptr<Eq_Node> node) { return nodes.emplace_back(std::move(node)).get(); }
};

/// Cuts `formula` into its tokens; ends the run on text that starts no token.
FormulaTokens tokenize_formula(const std::string& formula);
/// Tokenizes `formula` and converts it into postfix order; ends the run on unbalanced parentheses.
PostfixFormula formula_to_postfix(const std::string& formula);
/// Prints every node of a copy of a queue, front first.
void queue_print(std::queue<Eq_Node*> q);

#endif  // VEXA_EXPRESSION_POSTFIX_H_
