// Fuzz target: weight.def, read and used to price a graph with every kind of node.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "driver/vexa_gl.h"
#include "pipeline/run_pipeline.h"
#include "fuzz/graph_file_check.h"
#include "fuzz/run_state.h"
#include "fuzz/target_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  prepare_fuzz_process();
  std::string weights = input_text(data, size, kMaxWeightFileLength);
  run_once(
      [&] {
        std::ofstream("weight.def", std::ios::binary | std::ios::trunc) << weights;
        RunConfig config;
        config.name = "out";
        expression_to_component(config, kPricedFormula);
      },
      [] { check_completed_run("out"); });
  return 0;
}
