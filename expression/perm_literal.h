// Reader of permutation literals in cycle notation followed by the size ("(2,3),4").
#ifndef VEXA_EXPRESSION_PERM_LITERAL_H_
#define VEXA_EXPRESSION_PERM_LITERAL_H_

#include <string>
#include <vector>

#include "util/failure.h"

/// Largest size a permutation literal may have.
#ifdef VEXA_FUZZ
// Fuzz builds reject at a smaller size, as they do for components, so that every input runs fast.
constexpr int kMaxPermSize = 1 << 8;
#else
constexpr int kMaxPermSize = 1 << 22;
#endif

/// The position map of the literal `text` (cycles, then the size): entry i is where position i goes
/// (0-based). Fails for an invalid literal, naming `term_position`, the term's start in the formula
/// (0-based, -1 when unknown).
Result<std::vector<int>> read_permutation_literal(const std::string& text, int term_position);

#endif  // VEXA_EXPRESSION_PERM_LITERAL_H_
