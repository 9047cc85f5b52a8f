// Tokenizer and conversion of a formula into its postfix queue.
#ifndef VEXA_EXPRESSION_POSTFIX_H_
#define VEXA_EXPRESSION_POSTFIX_H_

#include <queue>
#include <string>
#include <vector>

#include "expression/eq_node.h"

/// Tokens of the formula in text order.
extern std::vector<std::string> res;
/// Start position (0-based, in the formula as given) of each token of res.
extern std::vector<int> res_positions;
/// The postfix queue of term and operator nodes.
extern std::queue<Eq_Node*> pf_queue;

/// Cuts `formula` into tokens in res; ends the run on text that starts no token.
void st_to_vector(std::string formula);
/// Tokenizes `formula` and fills pf_queue; ends the run on unbalanced parentheses.
void expression_to_postfix(std::string formula);
/// Prints every node of a copy of a queue, front first.
void queue_print(std::queue<Eq_Node*> q);

#endif  // VEXA_EXPRESSION_POSTFIX_H_
