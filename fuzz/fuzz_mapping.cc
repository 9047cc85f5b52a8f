// Fuzz target: the Scotch mapping alone, of a graph onto a topology both made from the input (every
// shape, channel costs up to the largest, vertex loads whose total passes 2^31). Each problem is
// mapped twice: both mappings must be the same and valid, every element in range, the root on 0.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/run_state.h"
#include "fuzz/target_inputs.h"
#include "partition/scotch_mapping.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  prepare_fuzz_process();
  std::string bytes = input_text(data, size, kMaxMappingLength);
  run_once([&] {
    MappingProblem problem;
    if (!mapping_problem_of(bytes, &problem)) return;
    std::vector<int32_t> element, again;
    std::string err;
    bool mapped = map_with_scotch(problem.graph, problem.topology, &element, &err);
    if (map_with_scotch(problem.graph, problem.topology, &again, &err) != mapped) std::abort();
    if (!mapped) {
      if (err.empty()) std::abort();  // every refusal says why
      return;
    }
    if (element != again || element.size() != static_cast<size_t>(problem.graph.vertex_count)) std::abort();
    if (element[static_cast<size_t>(problem.graph.root)] != 0) std::abort();
    for (int32_t e : element) {
      if (e < 0 || e >= problem.topology.element_count) std::abort();
    }
  });
  return 0;
}
