#include "expression/parse_expression.h"

#include "driver/console.h"

void expression_to_component(std::string) { end_process(1); }
