// Evaluation of a formula into the parts of an arena.
#ifndef VEXA_COMPONENTS_EVALUATE_H_
#define VEXA_COMPONENTS_EVALUATE_H_

#include <cstdint>
#include <string>

#include "util/failure.h"

class PartArena;

/// Parses `formula` and evaluates it into `parts`: every term becomes a part, every operator is
/// applied to the two parts on top of the stack (called on the right-hand operand's part with the
/// left-hand one's). Returns the final part, or the failure of a bad formula.
Result<int32_t> evaluate_formula(PartArena& parts, const std::string& formula);

#endif  // VEXA_COMPONENTS_EVALUATE_H_
