/*
 * Turns a formula into one component by running its postfix queue on a stack: a term node becomes
 * a component and is pushed, an operator node takes the two top components and pushes their
 * result. comp_stack and stack_positions grow and shrink together through push and pop, so that an
 * error can point at a place in the formula. New components are also listed in all_ccomp. The
 * final component stays on the stack, so reset_evaluation has to run before a second evaluation.
 */
#include "expression/evaluate.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "components/ccomp.h"
#include "components/factory.h"
#include "driver/console.h"
#include "driver/vexa_gl.h"
#include "expression/eq_node.h"
#include "expression/postfix.h"
#include "expression/string_funcs.h"

std::stack<CComp*> comp_stack;

namespace {

// Operator nodes are not destroyed after use; they stay listed here until the process ends.
std::vector<Eq_Node*> used_operators;

// The operator as the formula writes it: its word for the three known codes, else the token
// that starts at the node's position (without its trailing blanks, cut short, with characters
// that do not print written as escapes).
std::string operator_word(const Eq_Node* node) {
  switch (node->value) {
    case OP_DIRECT_SUM: return "\\osum";
    case OP_KRON: return "\\otimes";
    case OP_MULT: return "\\times";
  }
  for (size_t k = 0; k < res.size() && k < res_positions.size(); ++k) {
    if (res_positions[k] != node->position) continue;
    std::string token = res[k];
    // A token of blanks only gives npos, and npos + 1 wraps to 0, so the whole token is erased.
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

// Position in the formula of each entry of comp_stack, for error details.
std::vector<int> stack_positions;

void push(CComp* comp, int position) {
  comp_stack.push(comp);
  stack_positions.push_back(position);
}

CComp* pop() {
  CComp* top = comp_stack.top();
  comp_stack.pop();
  stack_positions.pop_back();
  return top;
}

void apply_term(Eq_Node* node) {
  current_term_position = node->position;
  CComp* comp = create_comp_from_eqnode(node);
  all_ccomp.push_back(comp);
  push(comp, node->position);
  if (debug != 0) {
    std::printf("SOLVER: Pushed to stack: %s\n", comp->get_info().c_str());
    std::printf("deleting the q_top...\n");
  }
  // The node has already left pf_queue, so it is released here, once the component has been built
  // from it.
  delete node;
  if (debug != 0) std::printf("ok\n");
}

void apply_operator(Eq_Node* node) {
  used_operators.push_back(node);
  int code = node->value;
  // Checked before the first pop, because top on an empty std::stack is undefined.
  if (comp_stack.size() < 2) {
    std::string word = operator_word(node);
    fatal_with_detail("ERROR: Operator " + word + " needs two operands. Good bye.\n",
                      formula_error_detail("operator " + word + " without two operands",
                                           node->position));
  }
  if (debug != 0) {
    std::printf("SOLVER: I have read an operation type %d getting the operands from queue\n", code);
    std::printf("SOLVER: Reading from stack op2:\n");
  }
  // Operands are pushed from the right end of the formula, so the top is the left one: for I_{1}
  // \osum I_{2}, op2 is I_{1} and op1 is I_{2}. The calls below depend on this order.
  CComp* op2 = pop();
  if (debug != 0) {
    std::printf("%s\n", op2->get_info().c_str());
    std::printf("SOLVER: Reading from stack op1:\n");
  }
  CComp* op1 = pop();
  if (debug != 0) std::printf("%s\n%d\n", op1->get_info().c_str(), code);
  // Stays null for an unknown code, so fatal_with_detail must not return in the default case, or a
  // null component would be pushed.
  CComp* result = nullptr;
  switch (code) {
    case OP_DIRECT_SUM:
      if (debug != 0) std::printf("executing direct sum..\n");
      result = op1->direct_sum(op2);
      break;
    case OP_KRON:
      if (debug != 0) std::printf("executing kron..\n");
      result = op1->kron(op2);
      break;
    case OP_MULT:
      if (debug != 0) std::printf("executing mult..\n");
      result = op1->mult(op2);
      break;
    default:
      fatal_with_detail("Unrecognized operation. Good bye. \n",
                        formula_error_detail("unknown operator " + operator_word(node), node->position));
  }
  if (debug != 0) std::printf("done executing.\n");
  push(result, node->position);
  all_ccomp.push_back(result);
  if (debug != 0) std::printf("pushed to stack.\n");
}

}  // namespace

// Both stacks are emptied together to keep their lengths equal. Swapping with a temporary also
// gives up the vectors' storage, which clear would keep.
void reset_evaluation() {
  comp_stack = std::stack<CComp*>();
  std::vector<Eq_Node*>().swap(used_operators);
  std::vector<int>().swap(stack_positions);
}

CComp* evaluate_formula(const std::string& formula) {
  if (debug != 0) std::printf("calling expression to postfix....\n");
  expression_to_postfix(formula);
  set_run_phase("evaluating the formula");
  if (debug != 0) {
    std::printf("\n\n========================\nFinished converting to postfix\n"
                "========================\n");
  }
  if (debug > 9) {
    std::printf("The expression is:%s\n", formula.c_str());
    std::printf("The POSTFIX QUEUE\n");
    queue_print(pf_queue);
  }
  if (debug != 0) {
    std::printf("\n=================\nEvaluating expression\n=================\n");
    pause_for_input();
  }

  if (pf_queue.empty()) {
    fatal_with_detail("ERROR: The formula holds no term to evaluate. Good bye.\n",
                      formula_error_detail("empty formula", -1));
  }
  while (!pf_queue.empty()) {
    if (debug != 0) std::printf("SOLVER: Reading front of queue..\n");
    Eq_Node* node = pf_queue.front();
    pf_queue.pop();
    if (node->get_type() == NT_OPERATION) {
      apply_operator(node);
    } else {
      apply_term(node);
    }
  }
  current_term_position = -1;

  // The size cannot be 0 here: the queue held a node, a term adds an entry, and an operator turns
  // two entries into one or ends the run. So at least two are left and the index below is valid.
  // For I_{1} I_{2} the positions are 6 and 0, and the error names 6.
  if (comp_stack.size() != 1) {
    // Two operands side by side with nothing joining them: the one below the top stands
    // right after the other in the formula.
    int position = stack_positions[stack_positions.size() - 2];
    fatal_with_detail(
        "ERROR: The formula has operands with no operator between them. Good bye.\n",
        formula_error_detail("operand with no operator before it", position));
  }
  return comp_stack.top();
}
