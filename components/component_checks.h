// Checks shared by both component algebras, each ending the run with its message.
#ifndef VEXA_COMPONENTS_COMPONENT_CHECKS_H_
#define VEXA_COMPONENTS_COMPONENT_CHECKS_H_

#include <string>
#include <vector>

/// Ends the run when `what` (an operator's result or layer) would have more ports than a component may.
void check_ports(const char* what, long long ports);
/// Ends the run with the composition's message for a factor of `a` outputs before one of `b` inputs.
[[noreturn]] void port_mismatch(int a, int b);

using Matrix = std::vector<std::vector<float>*>;
/// Ends the run when the parentheses of a matrix text do not pair up into rows; the error detail names
/// `position`, the term's place in the formula.
void check_matrix_text(const std::string& text, int position);
/// Ends the run for a matrix that gives no sound network (no rows, ragged rows, no nonzero entry, ...).
void check_matrix(const Matrix& m, int position);

#endif  // VEXA_COMPONENTS_COMPONENT_CHECKS_H_
