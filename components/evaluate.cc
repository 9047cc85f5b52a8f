#include "components/evaluate.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "components/ccomp.h"
#include "components/compact_component.h"
#include "components/factory.h"
#include "components/leaves.h"
#include "util/console.h"
#include "util/progress.h"
#include "expression/eq_node.h"
#include "expression/postfix.h"
#include "util/string_funcs.h"
#include "util/trace.h"

namespace {

// The operator as the formula writes it: its word for the three known codes, else the token
// that starts at the node's position (without its trailing blanks, cut short, with characters
// that do not print written as escapes).
std::string operator_word(const Eq_Node* node, const FormulaTokens& tokens) {
  switch (node->value) {
    case OP_DIRECT_SUM: return "\\osum";
    case OP_KRON: return "\\otimes";
    case OP_MULT: return "\\times";
  }
  for (size_t k = 0; k < tokens.texts.size() && k < tokens.positions.size(); ++k) {
    if (tokens.positions[k] != node->position) continue;
    std::string token = tokens.texts[k];
    token.erase(token.find_last_not_of(' ') + 1);
    std::string word;
    for (char c : excerpt(token, 40)) {
      bool prints = std::isprint(static_cast<unsigned char>(c)) != 0;
      word += prints ? std::string(1, c) : format("\\x%02x", static_cast<unsigned char>(c));
    }
    return word;
  }
  return "(unknown)";
}

// The components waiting for their operator (handles of the algebra), and the position in the
// formula of each, for error details.
struct OperandStack {
  std::vector<int> handles;
  std::vector<int> positions;

  void push(int handle, int position) {
    handles.push_back(handle);
    positions.push_back(position);
  }
  int pop() {
    int top = handles.back();
    handles.pop_back();
    positions.pop_back();
    return top;
  }
};

void apply_term(ComponentAlgebra& algebra, OperandStack& stack, Eq_Node* node) {
  int comp = algebra.term(node);
  stack.push(comp, node->position);
  if (tracing()) {
    std::printf("SOLVER: Pushed to stack: %s\n", algebra.info(comp).c_str());
    std::printf("deleting the q_top...\n");
  }
  trace_format("ok\n");
}

// Applies the operator `node` to the two components on top of the stack; `tokens` name it in errors.
void apply_operator(ComponentAlgebra& algebra, OperandStack& stack, const Eq_Node* node,
                    const FormulaTokens& tokens) {
  int code = node->value;
  if (stack.handles.size() < 2) {
    std::string word = operator_word(node, tokens);
    fatal_with_detail("ERROR: Operator " + word + " needs two operands. Good bye.\n",
                      formula_error_detail("operator " + word + " without two operands",
                                           node->position));
  }
  if (tracing()) {
    std::printf("SOLVER: I have read an operation type %d getting the operands from queue\n", code);
    std::printf("SOLVER: Reading from stack op2:\n");
  }
  int op2 = stack.pop();
  if (tracing()) {
    std::printf("%s\n", algebra.info(op2).c_str());
    std::printf("SOLVER: Reading from stack op1:\n");
  }
  int op1 = stack.pop();
  if (tracing()) std::printf("%s\n%d\n", algebra.info(op1).c_str(), code);
  int result = -1;
  // The method is called on the right-hand operand's component (op1) with the left-hand one's.
  switch (code) {
    case OP_DIRECT_SUM:
      trace_format("executing direct sum..\n");
      result = algebra.direct_sum(op1, op2);
      break;
    case OP_KRON:
      trace_format("executing kron..\n");
      result = algebra.kron(op1, op2);
      break;
    case OP_MULT:
      trace_format("executing mult..\n");
      result = algebra.mult(op1, op2);
      break;
    default:
      fatal_with_detail("Unrecognized operation. Good bye. \n",
                        formula_error_detail("unknown operator " + operator_word(node, tokens), node->position));
  }
  trace_format("done executing.\n");
  stack.push(result, node->position);
  algebra.keep(result);
  trace_format("pushed to stack.\n");
}

// The component objects of traced runs, each made and kept as the pipeline always did.
class ObjectAlgebra : public ComponentAlgebra {
 public:
  int term(Eq_Node* node) override {
    CComp* comp = create_comp_from_eqnode(node);
    component_store().kept.push_back(comp);
    return add(comp);
  }
  int direct_sum(int receiver, int argument) override { return add(at(receiver)->direct_sum(at(argument))); }
  int kron(int receiver, int argument) override { return add(at(receiver)->kron(at(argument))); }
  int mult(int receiver, int argument) override { return add(at(receiver)->mult(at(argument))); }
  std::string info(int comp) const override { return at(comp)->get_info(); }
  void keep(int comp) override { component_store().kept.push_back(at(comp)); }
  CComp* at(int comp) const { return comps_[static_cast<size_t>(comp)]; }

 private:
  int add(CComp* comp) {
    comps_.push_back(comp);
    return static_cast<int>(comps_.size() - 1);
  }
  std::vector<CComp*> comps_;
};

// The shared parts of untraced runs.
class PartAlgebra : public ComponentAlgebra {
 public:
  explicit PartAlgebra(PartArena& parts) : parts_(parts) {}
  int term(Eq_Node* node) override { return parts_.make_term(node); }
  int direct_sum(int receiver, int argument) override { return parts_.direct_sum(receiver, argument); }
  int kron(int receiver, int argument) override { return parts_.kron(receiver, argument); }
  int mult(int receiver, int argument) override { return parts_.mult(receiver, argument); }
  std::string info(int comp) const override { return parts_.info(comp); }

 private:
  PartArena& parts_;
};

}  // namespace

int evaluate_with(ComponentAlgebra& algebra, const std::string& formula) {
  trace_format("calling expression to postfix....\n");
  // The tokens, the queue and its nodes live only while the formula is evaluated; a long formula's are
  // large.
  PostfixFormula postfix = formula_to_postfix(formula);
  std::queue<Eq_Node*>& queue = postfix.queue;
  set_run_phase("evaluating the formula");
  if (tracing()) {
    std::printf("\n\n========================\nFinished converting to postfix\n"
                "========================\n");
  }
  if (tracing_above(9)) {
    std::printf("The expression is:%s\n", formula.c_str());
    std::printf("The POSTFIX QUEUE\n");
    queue_print(queue);
  }
  if (tracing()) {
    std::printf("\n=================\nEvaluating expression\n=================\n");
    pause_for_input();
  }

  if (queue.empty()) {
    fatal_with_detail("ERROR: The formula holds no term to evaluate. Good bye.\n",
                      formula_error_detail("empty formula", -1));
  }
  const size_t queued = queue.size();
  progress_begin("evaluation", queued);
  OperandStack stack;
  while (!queue.empty()) {
    progress_advance(queued - queue.size());
    trace_format("SOLVER: Reading front of queue..\n");
    Eq_Node* node = queue.front();
    queue.pop();
    if (node->get_type() == NT_OPERATION) {
      apply_operator(algebra, stack, node, postfix.tokens);
    } else {
      apply_term(algebra, stack, node);
    }
  }
  progress_end();

  if (stack.handles.size() != 1) {
    // Two operands side by side with nothing joining them: the one below the top stands
    // right after the other in the formula.
    int position = stack.positions[stack.positions.size() - 2];
    fatal_with_detail(
        "ERROR: The formula has operands with no operator between them. Good bye.\n",
        formula_error_detail("operand with no operator before it", position));
  }
  return stack.handles.back();
}

CComp* evaluate_formula(const std::string& formula) {
  ObjectAlgebra algebra;
  return algebra.at(evaluate_with(algebra, formula));
}

int32_t evaluate_parts(PartArena& parts, const std::string& formula) {
  PartAlgebra algebra(parts);
  return evaluate_with(algebra, formula);
}
