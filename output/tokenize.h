// Splitting a line into words.
#ifndef VEXA_OUTPUT_TOKENIZE_H_
#define VEXA_OUTPUT_TOKENIZE_H_

#include <string>
#include <vector>

/// Appends to `out` the pieces of `text` separated by any of `delimiters`.
void tokenize(std::string text, std::vector<std::string>* out, std::string delimiters);

#endif  // VEXA_OUTPUT_TOKENIZE_H_
