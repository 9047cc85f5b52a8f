// Fuzz target: weight.def, read and used to price a graph with every kind of node.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "driver/vexa_gl.h"
#include "expression/parse_expression.h"
#include "fuzz/graph_file_check.h"
#include "fuzz/run_state.h"

namespace {
constexpr size_t kMaxWeightFileLength = 2048;

// Transforms of two sizes, twiddles, fan-out and fan-in units, input, output and root terminals.
const char kPricedFormula[] = "(DFT_{2} \\otimes I_{4}) \\times T_{8,4} \\times (U_{2} \\otimes I_{4}) \\times DFT_{8}";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  prepare_fuzz_process();
  std::ofstream("weight.def", std::ios::binary | std::ios::trunc) << input_text(data, size, kMaxWeightFileLength);
  run_once([&] {
    g_name = "fuzz";
    expression_to_component(kPricedFormula);
  });
  check_completed_run("fuzz");
  return 0;
}
