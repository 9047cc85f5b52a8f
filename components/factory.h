// The component factory: one component for each formula term.
#ifndef VEXA_COMPONENTS_FACTORY_H_
#define VEXA_COMPONENTS_FACTORY_H_

class CComp;
struct Eq_Node;

/// Builds the component of a term node; the node is only read.
CComp* create_comp_from_eqnode(Eq_Node* node);

#endif  // VEXA_COMPONENTS_FACTORY_H_
