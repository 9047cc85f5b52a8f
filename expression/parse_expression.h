// The run pipeline: from a formula to the drawing and the METIS files.
#ifndef VEXA_EXPRESSION_PARSE_EXPRESSION_H_
#define VEXA_EXPRESSION_PARSE_EXPRESSION_H_

#include <string>

/// Evaluates `formula`, runs every later stage and ends the process (status 1).
[[noreturn]] void expression_to_component(std::string formula);

#endif  // VEXA_EXPRESSION_PARSE_EXPRESSION_H_
