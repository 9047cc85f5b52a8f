// The parameter texts of the diagonal and matrix terms, read into numbers, and the checks that reject
// a term before any part is made of it.
#ifndef VEXA_COMPONENTS_TERM_TEXT_H_
#define VEXA_COMPONENTS_TERM_TEXT_H_

#include <string>
#include <vector>

#include "util/failure.h"

/// Largest port count of a term or of an operator's result; larger requests are rejected.
#ifdef VEXA_FUZZ
// Fuzz builds reject at a smaller size, so that every input runs in milliseconds.
inline constexpr long long kMaxComponentPorts = 1 << 8;
#else
inline constexpr long long kMaxComponentPorts = 1 << 22;
#endif

/// Largest butterfly size: its tensor-product layers hold 2n ports, which must fit a component.
inline constexpr long long kMaxButterflySize = kMaxComponentPorts / 4;

using MatrixRows = std::vector<std::vector<float>>;

/// The blank-separated numbers of `row`, each read like atof.
std::vector<float> read_row(const std::string& row);

/// The rows of a matrix text, each "(a b ...)"; fails when its parentheses do not pair up into rows.
/// `position` is the term's place in the formula, for the detail line.
Result<MatrixRows> read_matrix(const std::string& text, int position);

/// Fails for a matrix that gives no sound network: no rows, ragged rows, values without an int index,
/// no nonzero entry, or more rows, columns or nonzero entries than a component holds.
Status check_matrix(const MatrixRows& m, int position);

/// The failure for a bad term: "ERROR: <what>. Good bye." and the formula detail.
Failure term_failure(const std::string& what, int position);

/// Fails unless `value` (the `noun` of a `kind` term) lies from `lowest` to kMaxComponentPorts.
Status check_term_size(const std::string& kind, long long value, int position, const char* noun = "size",
                       long long lowest = 1);

/// True when `value` is finite and its truncation toward zero fits an int.
bool fits_index(double value);

#endif  // VEXA_COMPONENTS_TERM_TEXT_H_
