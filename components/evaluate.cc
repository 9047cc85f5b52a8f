#include "components/evaluate.h"

#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "components/component_trace.h"
#include "components/part_arena.h"
#include "expression/parser.h"
#include "expression/term.h"
#include "util/console.h"
#include "util/progress.h"
#include "util/string_funcs.h"
#include "util/trace.h"

namespace {

// The operator as the formula writes it: its word for the three known codes, else its token without
// the trailing blanks, cut short, with characters that do not print written as escapes.
std::string operator_word(const OperatorNode& node) {
  switch (node.op) {
    case Operation::kDirectSum: return "\\osum";
    case Operation::kKron: return "\\otimes";
    case Operation::kMult: return "\\times";
    case Operation::kUnknown: break;
  }
  std::string token = node.token;
  token.erase(token.find_last_not_of(' ') + 1);
  std::string word;
  for (char c : excerpt(token, 40)) {
    bool prints = std::isprint(static_cast<unsigned char>(c)) != 0;
    word += prints ? std::string(1, c) : format("\\x%02x", static_cast<unsigned char>(c));
  }
  return word;
}

// The evaluation: a stack of parts waiting for their operator, each with the formula position of the
// term or operator it came from, for error details.
class Evaluator {
 public:
  explicit Evaluator(PartArena& parts) : parts_(parts) {}

  // The operands of `group` from the right, then its operators from the left.
  Status group(const Group& g) {
    for (const Operand& operand : g.operands) {
      Status done_here = std::holds_alternative<TermNode>(operand)
                             ? term(std::get<TermNode>(operand))
                             : group(*std::get<std::unique_ptr<Group>>(operand));
      if (!done_here) return done_here;
    }
    for (const OperatorNode& op : g.operators) {
      if (Status applied = apply(op); !applied) return applied;
    }
    return done();
  }

  Result<int32_t> result() const {
    if (stack_.size() != 1) {
      // Two operands side by side with nothing joining them: the one below the top stands right after
      // the other in the formula.
      return formula_failure("ERROR: The formula has operands with no operator between them. Good bye.\n",
                             "operand with no operator before it", stack_[stack_.size() - 2].position);
    }
    return stack_.back().part;
  }

 private:
  void next_step() {
    progress_advance(done_++);
    trace_format("SOLVER: Reading front of queue..\n");
  }

  void push(int32_t part, int position) {
    stack_.push_back(Waiting{part, position});
    if (parts_.trace() != nullptr) ++parts_.trace()->kept;
  }

  int32_t pop() {
    int32_t top = stack_.back().part;
    stack_.pop_back();
    return top;
  }

  Status term(const TermNode& node) {
    next_step();
    Result<int32_t> part = parts_.make_term(node);
    if (!part) return part.failure();
    push(*part, node.position);
    if (tracing()) std::printf("SOLVER: Pushed to stack: %s\ndeleting the q_top...\nok\n", parts_.info(*part).c_str());
    return done();
  }

  Status apply(const OperatorNode& node) {
    next_step();
    const int code = static_cast<int>(node.op);
    if (stack_.size() < 2) {
      std::string word = operator_word(node);
      return formula_failure("ERROR: Operator " + word + " needs two operands. Good bye.\n",
                             "operator " + word + " without two operands", node.position);
    }
    if (tracing()) {
      std::printf("SOLVER: I have read an operation type %d getting the operands from queue\n", code);
      std::printf("SOLVER: Reading from stack op2:\n");
    }
    int32_t left = pop();
    if (tracing()) std::printf("%s\nSOLVER: Reading from stack op1:\n", parts_.info(left).c_str());
    int32_t right = pop();
    if (tracing()) std::printf("%s\n%d\n", parts_.info(right).c_str(), code);
    // The operator is called on the right-hand operand's part with the left-hand one's.
    Result<int32_t> result = -1;
    switch (node.op) {
      case Operation::kDirectSum:
        trace_format("executing direct sum..\n");
        result = parts_.direct_sum(right, left);
        break;
      case Operation::kKron:
        trace_format("executing kron..\n");
        result = parts_.kron(right, left);
        break;
      case Operation::kMult:
        trace_format("executing mult..\n");
        result = parts_.mult(right, left);
        break;
      case Operation::kUnknown:
        return formula_failure("Unrecognized operation. Good bye. \n", "unknown operator " + operator_word(node),
                               node.position);
    }
    if (!result) return result.failure();
    trace_format("done executing.\n");
    push(*result, node.position);
    trace_format("pushed to stack.\n");
    return done();
  }

  PartArena& parts_;
  // Terms and operators taken so far, for the progress line.
  uint64_t done_ = 0;
  struct Waiting {
    int32_t part;
    int position;
  };
  std::vector<Waiting> stack_;
};

}  // namespace

Result<int32_t> evaluate_formula(PartArena& parts, const std::string& formula) {
  trace_format("calling expression to postfix....\n");
  // The tree lives only while the formula is evaluated; a long formula's is large.
  Result<Group> tree = parse_formula(formula);
  if (!tree) return tree.failure();
  set_run_phase("evaluating the formula");
  if (tracing()) {
    std::printf("\n\n========================\nFinished converting to postfix\n========================\n");
  }
  if (tracing_above(9)) {
    std::printf("The expression is:%s\n", formula.c_str());
    std::printf("The POSTFIX QUEUE\nPrinting the current QUEUE\n");
    print_in_evaluation_order(*tree);
  }
  trace_banner("Evaluating expression");
  if (tracing()) pause_for_input();
  const uint64_t steps = tree->nodes;
  if (steps == 0) {
    return formula_failure("ERROR: The formula holds no term to evaluate. Good bye.\n", "empty formula", -1);
  }
  progress_begin("evaluation", steps);
  Evaluator evaluator(parts);
  Status evaluated = evaluator.group(*tree);
  progress_end();
  if (!evaluated) return evaluated.failure();
  return evaluator.result();
}
