/*
 * Cuts a formula into tokens, then reads them from last to first to build a postfix queue. Terms
 * go straight to the queue, while operators wait on a stack until a "(" or the start of the
 * formula releases them; a marker for each ")" bounds its group on that stack. The stack and the
 * queue hold plain pointers to nodes owned by the PostfixFormula, so the queue is usable only
 * while that object lives. Bad input ends the run instead of returning an error.
 */
#include "expression/postfix.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stack>
#include <string>
#include <utility>

#include "util/console.h"
#include "util/string_funcs.h"
#include "util/trace.h"

namespace {

// The standard-output line of every lexical error of a formula.
const char kLexicalError[] = "Unrecognized operator or operations in expression. Good bye.\n";

// Looks at the first letter only: "UT_{4}" enters by its U, and "DXT_{4}" passes here and is
// refused later by create_term_node. The tokenizer and the conversion both rely on this list, so a
// term with a new first letter needs an entry here.
bool is_term_letter(char c) {
  switch (c) {
    case 'B':
    case 'D':
    case 'G':
    case 'H':
    case 'I':
    case 'M':
    case 'T':
    case 'U':
      return true;
  }
  return false;
}

// A character as it reads in a detail line: itself when printable, else an escape.
std::string shown(char c) {
  if (c == '\t') return "\\t";
  if (c == '\n') return "\\n";
  if (c == '\r') return "\\r";
  // isprint needs an unsigned char value; a plain char may be negative.
  if (std::isprint(static_cast<unsigned char>(c))) return std::string(1, c);
  return format("\\x%02x", static_cast<unsigned char>(c));
}

// Being noreturn lets token_end leave `closer` unset on the branch that calls this.
[[noreturn]] void lexical_error(const std::string& what, size_t position) {
  fatal_with_detail(kLexicalError, formula_error_detail(what, static_cast<int>(position)));
}

// End (one past) of the token that starts at `start`; ends the run when no token starts there
// or the token has no end before `end`.
size_t token_end(const std::string& text, size_t start, size_t end) {
  // Needs start < end; tokenize_formula has already skipped the blanks.
  char c = text[start];
  if (c == '(' || c == ')') return start + 1;
  char closer;
  // The first "}" ends the term whatever stands before it, so "M{(1 0) (0 1)}" is one token
  // despite its blank and parentheses.
  if (is_term_letter(c)) {
    closer = '}';
  } else if (c == '[') {
    closer = ']';
  } else if (c == '\\') {
    // An operator runs to the next blank, so "\otimesI_{4} " is a single token.
    closer = ' ';
  } else {
    lexical_error("unexpected character '" + shown(c) + "'", start);
  }
  size_t stop = text.find(closer, start);
  // The search covers the whole text, so a closer in the trimmed tail must be refused too. In
  // "I_{2} \otimes  " the blank is found at 13, which equals `end`.
  if (stop == std::string::npos || stop >= end) {
    // Copies at most 61 characters, one more than excerpt keeps, so that it can still tell that
    // the token was longer.
    std::string token = excerpt(text.substr(start, std::min<size_t>(end - start, 61)), 60);
    if (c == '\\') lexical_error("operator \"" + token + "\" has no blank after it", start);
    lexical_error("term \"" + token + "\" has no closing \"" + closer + "\"", start);
  }
  return stop + 1;
}

}  // namespace

FormulaTokens tokenize_formula(const std::string& formula) {
  FormulaTokens tokens;
  trace_format("in st_to_vector...\n");
  // Blanks at the end never belong to a token: an operator's blank must be followed by more text.
  size_t end = formula.size();
  while (end > 0 && formula[end - 1] == ' ') --end;
  size_t at = 0;
  while (true) {
    while (at < end && formula[at] == ' ') ++at;
    if (at >= end) break;
    size_t stop = token_end(formula, at, end);
    tokens.texts.push_back(formula.substr(at, stop - at));
    // Offsets fit the formula as given because only `end` was moved, never the text.
    tokens.positions.push_back(static_cast<int>(at));
    at = stop;
  }
  if (tracing_above(10)) std::printf("At the end of  st to vector\n");
  return tokens;
}

// For I_{1} \osum I_{2} \otimes I_{3} the terms queue as I3 I2 I1, with \otimes pushed before
// \osum. Emptying the stack then gives \osum first, so operators of equal rank group from the
// left.
PostfixFormula formula_to_postfix(const std::string& formula) {
  PostfixFormula postfix;
  trace_format("calling st_to_vector...\n");
  postfix.tokens = tokenize_formula(formula);
  const std::vector<std::string>& texts = postfix.tokens.texts;
  const std::vector<int>& positions = postfix.tokens.positions;
  std::queue<Eq_Node*>& queue = postfix.queue;
  if (tracing()) {
    std::printf("returned form st_to_vector..\n");
    for (size_t i = 0; i < texts.size(); ++i) std::printf("[%zu][%s]\n", i, texts[i].c_str());
  }

  std::stack<Eq_Node*> ops;
  // Equals the number of markers on the stack. It cannot go below zero, since a "(" without a
  // marker ends the run.
  int balance = 0;
  // Testing before decrementing lets the unsigned index reach 0 and handles an empty token list.
  for (size_t k = texts.size(); k-- > 0;) {
    const std::string& token = texts[k];
    trace_format("\nRead the token:%s\n", token.c_str());
    char c = token[0];
    if (c == ')') {
      ++balance;
      Eq_Node* marker = postfix.own(std::make_unique<Eq_Node>(NT_RIGHT_PAR));
      // Kept for the error detail, in case no "(" ever removes this marker.
      marker->position = positions[k];
      ops.push(marker);
      trace_format("Pushed a Right-Par to Stack\n");
    } else if (c == '(') {
      --balance;
      while (true) {
        if (ops.empty()) {
          fatal_with_detail("ERROR: Stack is empty before solving expression. Program will exit\n",
                            formula_error_detail("\"(\" has no matching \")\"", positions[k]));
        }
        Eq_Node* top = ops.top();
        ops.pop();
        // The marker is dropped here, so parentheses never reach the queue of a balanced formula.
        if (top->get_type() == NT_RIGHT_PAR) break;
        if (top->get_type() == NT_OPERATION) {
          queue.push(top);
          if (tracing()) {
            std::printf("I just poped to put on queue ...\n");
            top->print();
          }
        }
      }
    } else if (is_term_letter(c) || c == '[') {
      Eq_Node* node = postfix.own(create_term_node(token, positions[k]));
      queue.push(node);
      if (tracing()) {
        std::printf("ADDING TO QUEUE.. the %s<--\n", token.c_str());
        node->print();
      }
    } else if (c == '\\') {
      Eq_Node* node = postfix.own(create_term_node(token, positions[k]));
      ops.push(node);
      if (tracing()) {
        std::printf("I just pushed to STACK ...\n");
        node->print();
      }
    }
  }

  // The markers still on the stack are surplus ")"; the top one is the leftmost.
  int unmatched_position = -1;
  while (!ops.empty()) {
    trace_format("Reading last remaining nodes on stack\n");
    Eq_Node* top = ops.top();
    ops.pop();
    // In "(I_{2})) \times )I_{2}" the markers at 7 and 16 remain; 7 is popped first and is
    // reported as character 8.
    if (top->get_type() == NT_RIGHT_PAR && unmatched_position < 0) {
      unmatched_position = top->position;
    }
    if (tracing_above(9)) std::printf("stack depth: %zu\n", ops.size());
    if (tracing()) top->print();
    if (tracing_above(9)) std::printf("pushing the node..\n");
    // Surplus markers are queued as well, but the balance check below ends the run before the
    // queue is returned.
    queue.push(top);
    if (tracing_above(9)) std::printf("ok, pushed\n");
  }

  if (balance != 0) {
    fatal_with_detail("ERROR: Mismatched parenthesis in expression!!!\n",
                      formula_error_detail("\")\" has no matching \"(\"", unmatched_position));
  }
  if (tracing_above(9)) std::printf("finishing function exp to postfix\n\n");
  return postfix;
}

// Takes the queue by value, so popping empties only the copy; the nodes are shared and must still
// be alive.
void queue_print(std::queue<Eq_Node*> q) {
  std::printf("Printing the current QUEUE\n");
  while (!q.empty()) {
    q.front()->print();
    q.pop();
  }
}
