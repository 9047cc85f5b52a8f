// Fuzz target: a topology file, read, its distances computed, and a small graph mapped onto it with the
// mapping library and spread over it by hand, both costed. (The library's k-way refinement, which
// once made a long fuzz process fail here, is no longer used; fuzz_mapping covers the library alone.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/vexa_gl.h"
#include "pipeline/run_pipeline.h"
#include "fuzz/run_state.h"
#include "fuzz/target_inputs.h"
#include "partition/graph_adapter.h"
#include "output/weight_table.h"
#include "partition/scotch_mapping.h"
#include "partition/topology.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  prepare_fuzz_process();
  std::string text = input_text(data, size, kMaxTopologyLength);
  run_once([&] {
    Topology topology;
    std::string err;
    if (!parse_topology(text, "net.top", &topology, &err)) return;
    if (err.size() > 0 && err.find("net.top") != 0) std::abort();  // errors name the file
    // A topology the reader accepts is connected: every distance is finite, zero on the diagonal and
    // the same both ways.
    ElementDistances d = element_distances(topology);
    for (int32_t a = 0; a < d.element_count; ++a) {
      if (d.at(a, a) != 0) std::abort();
      for (int32_t b = 0; b < d.element_count; ++b) {
        if (d.at(a, b) < 0 || d.at(a, b) != d.at(b, a)) std::abort();
      }
    }
    if (topology.element_count > 64) return;  // mapping larger ones only costs time
    DataFlowGraph cleaned = build_cleaned_graph("(I_{2} \\otimes DFT_{2}) \\times (DFT_{2} \\otimes I_{2})");
    PartitionGraph graph = partition_graph_of(cleaned, vertex_weights(cleaned, read_weight_table("weight.def")));
    std::vector<int32_t> element(static_cast<size_t>(graph.vertex_count));
    for (size_t v = 0; v < element.size(); ++v) element[v] = static_cast<int32_t>(v % static_cast<size_t>(d.element_count));
    if (mapped_cost(graph, element, d) < 0) std::abort();
    if (!map_with_scotch(graph, topology, &element, &err)) return;
    for (int32_t e : element) {
      if (e < 0 || e >= topology.element_count) std::abort();
    }
    if (mapped_cost(graph, element, d) < 0) std::abort();
  });
  return 0;
}
