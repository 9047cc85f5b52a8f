/*
 * Makes the component for one term node. The node's type selects a CComp constructor, which gets
 * the node's size or its get_perm() value, together with its position in the formula. The
 * component is allocated with new and handed back as a bare pointer, and nothing here keeps hold
 * of it.
 */
#include "components/factory.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "components/ccomp.h"
#include "components/leaves.h"
#include "util/console.h"
#include "expression/eq_node.h"
#include "util/trace.h"

namespace {

// Takes a finished line with its own newline; fputs writes it as it stands, so a percent sign is
// not read as a format.
void trace(const char* line) {
  if (tracing()) std::fputs(line, stdout);
}

}  // namespace

CComp* create_comp_from_eqnode(Eq_Node* node) {
  Node_Type kind = node->get_type();
  CComp* comp = nullptr;
  switch (kind) {
    case NT_I:
      trace("CComp: creating I comp\n");
      comp = new CComp(NT_I, node->get_I_size(), node->position);
      break;
    case NT_TRANSFORM:
      trace("CComp: creating Transf comp\n");
      // The transform's own type goes first here, where the other cases pass a node type.
      comp = new CComp(node->get_DST_type(), node->get_DST_size(), node->position);
      break;
    case NT_PERM:
      trace("CComp: creating Perm comp\n");
      comp = new CComp(NT_PERM, node->get_perm(), node->position);
      break;
    case NT_TWIDDLE:
      trace("CComp: creating Twidd comp\n");
      comp = new CComp(NT_TWIDDLE, node->get_perm(), node->position);
      break;
    case NT_U:
    case NT_UT:
      trace("CComp: creating U comp\n");
      // The constructors accept size 0 for the units of empty matrix columns and rows; a term may not.
      check_term_size(kind == NT_U ? "U" : "UT", node->get_I_size(), node->position);
      // Both units share this case, so `kind` is passed on to tell them apart.
      comp = new CComp(kind, node->get_I_size(), node->position);
      break;
    case NT_MATRIX:
      trace("CComp: creating Matrix comp\n");
      comp = new CComp(NT_MATRIX, node->get_perm(), node->position);
      break;
    case NT_DIAGONAL: {
      trace("CComp: creating Diagonal comp\n");
      // Owned here, so that the values are freed also when the constructor rejects them.
      std::unique_ptr<std::vector<float>> values(row_st_to_v(node->get_perm()));
      // The cast picks the overload that takes a pointer to const values. The vector is freed at
      // the end of this case, so the component must not hold on to the pointer.
      comp = new CComp(NT_DIAGONAL, static_cast<const std::vector<float>*>(values.get()), node->position);
      break;
    }
    case NT_BUTT_MATRIX:
      trace("CComp: creating ButterflyMatrix comp\n");
      comp = new CComp(NT_BUTT_MATRIX, node->get_I_size(), node->position);
      break;
    case NT_HALF_TWIDDLE:
      trace("CComp: creating HalfTwiddle comp\n");
      comp = new CComp(NT_HALF_TWIDDLE, node->get_I_size(), node->position);
      break;
    default:
      fatal("ERROR: The component factory was given an operator or parenthesis node, which makes no "
            "component. Good bye.\n");
  }
  // Stands after the switch because get_info() needs the finished component.
  if ((kind == NT_U || kind == NT_UT) && tracing()) {
    std::printf("This is supposed to be a U_node\n%s", comp->get_info().c_str());
  }
  trace("returning create_comp_from_eqnode\n");
  return comp;
}
