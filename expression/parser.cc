// The grammar, read from the right (the last token first):
//
//   formula  ::= sequence
//   sequence ::= { item }
//   item     ::= term | operator | ")" sequence "("
//
// A sequence ends at its "(" or at the formula's start. Reading from the right puts the rightmost
// operand first, which is the order in which the operands' components are made; the operators of a
// sequence are applied after its operands, from the left (see Group). The tracing lines describe the
// reading as a stack of operators and parenthesis markers: an operator is pushed when it is read, a
// group's operators are popped when its "(" is read, and what is left is popped at the end.
#include "expression/parser.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

#include "expression/term_reader.h"
#include "expression/tokenizer.h"
#include "util/trace.h"

namespace {

class Parser {
 public:
  explicit Parser(const FormulaTokens& tokens) : tokens_(tokens), next_(tokens.texts.size()) {}

  /// formula ::= sequence
  Result<Group> formula() {
    Group top;
    if (Status read = sequence(top, 0, false); !read) return read.failure();
    if (unclosed_ >= 0) {
      return formula_failure("ERROR: Mismatched parenthesis in expression!!!\n", "\")\" has no matching \"(\"",
                             unclosed_);
    }
    if (tracing_above(9)) std::printf("finishing function exp to postfix\n\n");
    return top;
  }

 private:
  /// sequence ::= { item }, read into `group` up to its "(" (`nested`) or the formula's start. `below`
  /// counts the operators and markers of the enclosing sequences, for the tracing lines.
  Status sequence(Group& group, size_t below, bool nested) {
    while (next_ > 0) {
      size_t k = --next_;
      const std::string& token = tokens_.texts[k];
      const int position = tokens_.positions[k];
      trace_format("\nRead the token:%s\n", token.c_str());
      const char c = token[0];
      if (c == ')') {
        // item ::= ")" sequence "("
        trace_format("EQ_NODE CREATOR: Create right-parPushed a Right-Par to Stack\n");
        auto inner = std::make_unique<Group>();
        Status read = sequence(*inner, below + (nested ? 1 : 0) + group.operators.size(), true);
        if (!read) return read;
        group.nodes += inner->nodes;
        group.operands.emplace_back(std::move(inner));
        if (closed_) {
          closed_ = false;
          continue;
        }
        if (unclosed_ < 0) unclosed_ = position;  // the innermost ")" left open is the leftmost
        break;
      }
      if (c == '(') {
        // The end of this sequence: its operators leave the stack, the leftmost first.
        std::reverse(group.operators.begin(), group.operators.end());
        for (const OperatorNode& op : group.operators) {
          if (!tracing()) break;
          std::printf("I just poped to put on queue ...\n");
          print_node(op);
        }
        if (!nested) {
          return formula_failure("ERROR: Stack is empty before solving expression. Program will exit\n",
                                 "\"(\" has no matching \")\"", position);
        }
        closed_ = true;
        return done();
      }
      if (c == '\\') {
        // item ::= operator
        group.operators.push_back(read_operator(token, position));
        ++group.nodes;
        if (tracing()) {
          std::printf("I just pushed to STACK ...\n");
          print_node(group.operators.back());
        }
      } else if (is_term_letter(c) || c == '[') {
        // item ::= term
        Result<TermNode> term = read_term(token, position);
        if (!term) return term.failure();
        if (tracing()) {
          std::printf("ADDING TO QUEUE.. the %s<--\n", token.c_str());
          print_node(*term);
        }
        group.operands.emplace_back(std::move(*term));
        ++group.nodes;
      }
    }
    // The formula's start came first: this sequence's operators, then its marker, leave the stack.
    std::reverse(group.operators.begin(), group.operators.end());
    size_t left = below + (nested ? 1 : 0) + group.operators.size();
    for (const OperatorNode& op : group.operators) trace_left_node(&op, --left);
    if (nested) trace_left_node(nullptr, --left);
    return done();
  }

  // The lines for a node taken off the stack at the end (`op`, or a marker when null), `left` staying.
  static void trace_left_node(const OperatorNode* op, size_t left) {
    trace_format("Reading last remaining nodes on stack\n");
    if (tracing_above(9)) std::printf("stack depth: %zu\n", left);
    if (op != nullptr && tracing()) print_node(*op);
    if (tracing_above(9)) std::printf("pushing the node..\nok, pushed\n");
  }

  const FormulaTokens& tokens_;
  // Tokens [0, next_) are still to be read.
  size_t next_;
  // Set when a sequence ended at its "(".
  bool closed_ = false;
  // Where the leftmost ")" without its "(" starts; -1 while there is none.
  int unclosed_ = -1;
};

}  // namespace

Result<Group> parse_formula(const std::string& formula) {
  trace_format("calling st_to_vector...\n");
  Result<FormulaTokens> tokens = tokenize_formula(formula);
  if (!tokens) return tokens.failure();
  if (tracing()) {
    std::printf("returned form st_to_vector..\n");
    for (size_t i = 0; i < tokens->texts.size(); ++i) std::printf("[%zu][%s]\n", i, tokens->texts[i].c_str());
  }
  return Parser(*tokens).formula();
}

void print_in_evaluation_order(const Group& group) {
  for (const Operand& operand : group.operands) {
    if (const TermNode* term = std::get_if<TermNode>(&operand)) {
      print_node(*term);
    } else {
      print_in_evaluation_order(*std::get<std::unique_ptr<Group>>(operand));
    }
  }
  for (const OperatorNode& op : group.operators) print_node(op);
}
