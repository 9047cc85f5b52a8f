// The readers that make a term or an operator from its token, and the one-line description of each.
#ifndef VEXA_EXPRESSION_TERM_READER_H_
#define VEXA_EXPRESSION_TERM_READER_H_

#include <string>

#include "expression/term.h"
#include "util/failure.h"

/// The standard-output line of every lexical error of a formula.
inline constexpr char kLexicalError[] = "Unrecognized operator or operations in expression. Good bye.\n";

/// True for the letters that start a term with a brace parameter (B D G H I M T U).
bool is_term_letter(char c);

/// The term of `token` (a term letter or "[" first), whose token starts at `position`; fails for a
/// transform name without F, H or C. Writes its reading lines when the run traces (a twiddle's at
/// every level).
Result<TermNode> read_term(const std::string& token, int position);

/// The operator of `token` (backslash, word, blank); a word other than osum, otimes and times gives
/// Operation::kUnknown.
OperatorNode read_operator(const std::string& token, int position);

/// Writes the line that describes the node ("Eq_Node: Type I: Size 8"); a half twiddle has none.
void print_node(const TermNode& term);
void print_node(const OperatorNode& op);

/// The text of a term's brace parameter: after the first "{" up to the next "}".
std::string brace_parameter(const std::string& token);

#endif  // VEXA_EXPRESSION_TERM_READER_H_
