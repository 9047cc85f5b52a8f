// Evaluation of the postfix queue into one component.
#ifndef VEXA_COMPONENTS_EVALUATE_H_
#define VEXA_COMPONENTS_EVALUATE_H_

#include <cstdint>
#include <string>

class CComp;
class PartArena;
struct Eq_Node;

/// The operations evaluation needs from a component algebra; components are handles of it. Each
/// operator is called on the right-hand operand's component (the receiver) with the left-hand one's.
class ComponentAlgebra {
 public:
  virtual ~ComponentAlgebra() = default;
  /// The component of a term node.
  virtual int term(Eq_Node* node) = 0;
  virtual int direct_sum(int receiver, int argument) = 0;
  virtual int kron(int receiver, int argument) = 0;
  virtual int mult(int receiver, int argument) = 0;
  /// The diagnostic table of a component.
  virtual std::string info(int comp) const = 0;
  /// Called for every operator's result.
  virtual void keep(int) {}
};

/// Converts `formula` and evaluates it with `algebra`; returns the final component or ends the run.
int evaluate_with(ComponentAlgebra& algebra, const std::string& formula);

/// Evaluates `formula` into component objects, with every trace line (traced runs).
CComp* evaluate_formula(const std::string& formula);

/// Evaluates `formula` into shared parts of `parts` (untraced runs); returns the final part.
int32_t evaluate_parts(PartArena& parts, const std::string& formula);

#endif  // VEXA_COMPONENTS_EVALUATE_H_
