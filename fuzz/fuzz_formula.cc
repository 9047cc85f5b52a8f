// Fuzz target: one formula through the whole run in memory, from the tokenizer to the three writers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "driver/vexa_gl.h"
#include "pipeline/run_pipeline.h"
#include "fuzz/graph_file_check.h"
#include "fuzz/run_state.h"
#include "fuzz/target_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  prepare_fuzz_process();
  std::string formula = input_text(data, size, kMaxFormulaLength);
  run_once(
      [&] {
        RunConfig config;
        config.name = "out";
        expression_to_component(config, formula);
      },
      [] { check_completed_run("out"); });
  return 0;
}
