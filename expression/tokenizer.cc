#include "expression/tokenizer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "expression/term.h"
#include "expression/term_reader.h"
#include "util/string_funcs.h"
#include "util/trace.h"

namespace {

// A character as it reads in a detail line: itself when printable, else an escape.
std::string shown(char c) {
  if (c == '\t') return "\\t";
  if (c == '\n') return "\\n";
  if (c == '\r') return "\\r";
  if (std::isprint(static_cast<unsigned char>(c))) return std::string(1, c);
  return format("\\x%02x", static_cast<unsigned char>(c));
}

Failure lexical_error(const std::string& what, size_t position) {
  return formula_failure(kLexicalError, what, static_cast<int>(position));
}

// End (one past) of the token that starts at `start`, or the failure when no token starts there or the
// token has no end before `end`.
Result<size_t> token_end(const std::string& text, size_t start, size_t end) {
  char c = text[start];
  if (c == '(' || c == ')') return start + 1;
  char closer;
  if (is_term_letter(c)) {
    closer = '}';
  } else if (c == '[') {
    closer = ']';
  } else if (c == '\\') {
    closer = ' ';
  } else {
    return lexical_error("unexpected character '" + shown(c) + "'", start);
  }
  size_t stop = text.find(closer, start);
  if (stop == std::string::npos || stop >= end) {
    std::string token = excerpt(text.substr(start, std::min<size_t>(end - start, 61)), 60);
    if (c == '\\') return lexical_error("operator \"" + token + "\" has no blank after it", start);
    return lexical_error("term \"" + token + "\" has no closing \"" + closer + "\"", start);
  }
  return stop + 1;
}

}  // namespace

Result<FormulaTokens> tokenize_formula(const std::string& formula) {
  FormulaTokens tokens;
  trace_format("in st_to_vector...\n");
  // Blanks at the end never belong to a token: an operator's blank must be followed by more text.
  size_t end = formula.size();
  while (end > 0 && formula[end - 1] == ' ') --end;
  size_t at = 0;
  while (true) {
    while (at < end && formula[at] == ' ') ++at;
    if (at >= end) break;
    Result<size_t> stop = token_end(formula, at, end);
    if (!stop) return stop.failure();
    tokens.texts.push_back(formula.substr(at, *stop - at));
    tokens.positions.push_back(static_cast<int>(at));
    at = *stop;
  }
  if (tracing_above(10)) std::printf("At the end of  st to vector\n");
  return tokens;
}
