// Number rows of diagonal and matrix terms.
#ifndef VEXA_COMPONENTS_LEAVES_H_
#define VEXA_COMPONENTS_LEAVES_H_

#include <string>
#include <vector>

/// Reads the blank-separated numbers of `row` into a new list owned by the caller.
std::vector<float>* row_st_to_v(std::string row);

#endif  // VEXA_COMPONENTS_LEAVES_H_
