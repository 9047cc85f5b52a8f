// Number rows of diagonal and matrix terms, and the checks and wrapping shared by the term components.
#ifndef VEXA_COMPONENTS_LEAVES_H_
#define VEXA_COMPONENTS_LEAVES_H_

#include <string>
#include <vector>

#include "expression/eq_node.h"

class CComp;

/// Reads the blank-separated numbers of `row` into a new list owned by the caller.
std::vector<float>* row_st_to_v(std::string row);

/// Name of a sized term kind as the formula writes it ("I", "U", "UT", "B", "H"), for error lines.
const char* sized_kind_name(Node_Type kind);

/// The multiplier count of a twiddle term's text ("8,2" gives 8), after its three lines on standard
/// output; ends the run for a count outside the component sizes (the term at `position`).
int read_twiddle_count(const std::string& text, int position);

/// Ends the run for a bad term: "ERROR: <what>. Good bye." on standard output, the formula detail on
/// standard error. `position` is the term's place in the formula (0-based), -1 when unknown.
[[noreturn]] void reject_term(const std::string& what, int position);

/// Ends the run unless `value` (the `noun` of a `kind` term at `position`) lies from `lowest` to
/// kMaxComponentPorts.
void check_term_size(const std::string& kind, long long value, int position, const char* noun = "size",
                     long long lowest = 1);

/// True when `value` is finite and its truncation toward zero fits an int.
bool fits_index(double value);

/// Makes `wrapper` a component with one device standing for `inner` and inner's ports as (0, i).
void wrap_component(CComp* wrapper, CComp* inner);

#endif  // VEXA_COMPONENTS_LEAVES_H_
