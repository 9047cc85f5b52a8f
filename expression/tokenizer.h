// The tokenizer: a formula cut into its terms, operators and parentheses.
#ifndef VEXA_EXPRESSION_TOKENIZER_H_
#define VEXA_EXPRESSION_TOKENIZER_H_

#include <string>
#include <vector>

#include "util/failure.h"

/// The tokens of a formula in text order, with the start position (0-based) of each.
struct FormulaTokens {
  std::vector<std::string> texts;
  std::vector<int> positions;
};

/// Cuts `formula` into tokens: "(" or ")" alone; a term letter and everything up to its first "}"; "["
/// and everything up to its first "]"; a backslash and everything up to its first blank. Blanks
/// between tokens are dropped. Fails on text that starts no token or has no end.
Result<FormulaTokens> tokenize_formula(const std::string& formula);

#endif  // VEXA_EXPRESSION_TOKENIZER_H_
