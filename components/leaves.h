// Number rows of diagonal and matrix terms, and the checks and wrapping shared by the term components.
#ifndef VEXA_COMPONENTS_LEAVES_H_
#define VEXA_COMPONENTS_LEAVES_H_

#include <string>
#include <vector>

class CComp;

/// Reads the blank-separated numbers of `row` into a new list owned by the caller.
std::vector<float>* row_st_to_v(std::string row);

/// Ends the run for a bad term: "ERROR: <what>. Good bye." on standard output, the formula detail on standard error.
[[noreturn]] void reject_term(const std::string& what);

/// Ends the run unless `value` (the `noun` of a `kind` term) lies from `lowest` to kMaxComponentPorts.
void check_term_size(const std::string& kind, long long value, const char* noun = "size", long long lowest = 1);

/// True when `value` is finite and its truncation toward zero fits an int.
bool fits_index(double value);

/// Makes `wrapper` a component with one device standing for `inner` and inner's ports as (0, i).
void wrap_component(CComp* wrapper, CComp* inner);

#endif  // VEXA_COMPONENTS_LEAVES_H_
