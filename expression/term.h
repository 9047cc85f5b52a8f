// The typed tree of a parsed formula: its terms, one type per kind of term, its operators, and the
// parenthesised groups that hold them.
#ifndef VEXA_EXPRESSION_TERM_H_
#define VEXA_EXPRESSION_TERM_H_

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "util/failure.h"

/// The transform of a transform term, chosen by the second letter of its name (F, H, C).
enum class Transform : int8_t { kDft = 0, kDht = 1, kDct = 2 };

/// The operator of a formula; kUnknown for a word that names none (evaluation rejects it).
enum class Operation : int8_t { kUnknown = -1, kDirectSum = 0, kKron = 1, kMult = 2 };

// One struct per kind of term, holding what its token says.
struct IdentityTerm { int32_t size; };                     ///< I_{n}
struct TransformTerm { Transform transform; int32_t size; };  ///< DFT_{n}, DHT_{n}, DCT_{n}
struct PermutationTerm { std::string text; };              ///< [(2,3),4]: cycles, then the size
struct TwiddleTerm { std::string text; };                  ///< T_{n,x}
struct FanOutTerm { int32_t size; };                       ///< U_{n}: one input, n outputs
struct FanInTerm { int32_t size; };                        ///< UT_{n}: n inputs, one output
struct MatrixTerm { std::string text; };                   ///< M{(1 2)(3 4)}: rows of entries
struct DiagonalTerm { std::string text; };                 ///< G{1 0.5 3}: the diagonal's values
struct ButterflyTerm { int32_t size; };                    ///< B_{n}
struct HalfTwiddleTerm { int32_t size; };                  ///< H_{n}

using TermValue = std::variant<IdentityTerm, TransformTerm, PermutationTerm, TwiddleTerm, FanOutTerm, FanInTerm,
                               MatrixTerm, DiagonalTerm, ButterflyTerm, HalfTwiddleTerm>;

/// A term and where its token starts in the formula (0-based).
struct TermNode {
  TermValue value;
  int position = -1;
};

/// An operator, its token as written (for error lines) and where it starts in the formula.
struct OperatorNode {
  Operation op = Operation::kUnknown;
  int position = -1;
  std::string token;
};

struct Group;

/// An operand of a group: a term or a parenthesised group.
using Operand = std::variant<TermNode, std::unique_ptr<Group>>;

/// A parenthesised sequence of operands and operators (or the whole formula). All operators have one
/// precedence and group from the left: X1 o1 X2 o2 X3 is (X1 o1 X2) o2 X3. Evaluation puts the
/// operands' components on a stack from the right, then applies the operators from the left, each to
/// the two components on top; so operands with no operator between them, and operators short of
/// operands, are found by the evaluation, after the components before them were made.
struct Group {
  /// The operands from the right to the left, in the order they are read and evaluated.
  std::vector<Operand> operands;
  /// The operators from the left to the right, in the order they are applied.
  std::vector<OperatorNode> operators;
  /// Terms and operators in the group and below it.
  size_t nodes = 0;
};

/// The detail line for a mistake `what` at a 0-based formula position (-1: none).
std::string formula_error_detail(const std::string& what, int position);

/// The failure of a bad formula: `out` on standard output, `what` at `position` in the detail line.
inline Failure formula_failure(std::string out, const std::string& what, int position) {
  return Failure{std::move(out), formula_error_detail(what, position)};
}

#endif  // VEXA_EXPRESSION_TERM_H_
