// The parser: a formula's tokens read into its typed tree, by recursive descent from the right.
#ifndef VEXA_EXPRESSION_PARSER_H_
#define VEXA_EXPRESSION_PARSER_H_

#include <string>

#include "expression/term.h"
#include "util/failure.h"

/// The tree of `formula`; fails on a lexical error, a transform without a known letter, or
/// parentheses that do not pair up. Writes the tracing lines of every token it reads.
Result<Group> parse_formula(const std::string& formula);

/// Writes the description of every term and operator of `group`, in the order evaluation takes them.
void print_in_evaluation_order(const Group& group);

#endif  // VEXA_EXPRESSION_PARSER_H_
