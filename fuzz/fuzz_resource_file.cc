// Fuzz target: a resource file, read and used to schedule a small graph with every kind of node.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "driver/vexa_gl.h"
#include "pipeline/run_pipeline.h"
#include "fuzz/run_state.h"
#include "fuzz/target_inputs.h"
#include "partition/graph_adapter.h"
#include "schedule/resources.h"
#include "schedule/scheduler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  prepare_fuzz_process();
  std::string text = input_text(data, size, kMaxResourceFileLength);
  run_once([&] {
    Resources resources;
    ResourceError error;
    if (!parse_resources(text, "units.res", &resources, &error)) {
      if (error.message.empty()) std::abort();  // every refusal says why
      return;
    }
    PartitionGraph graph = partition_graph_of(build_cleaned_graph(kPricedFormula), {});
    Schedule schedule;
    ScheduleOptions options;
    options.pre_schedule = size % 2 == 1;
    options.streaming = size % 3 == 0;
    if (!schedule_graph(graph, {}, nullptr, resources, options, &schedule, &error)) return;
    // A schedule never ends before its bounds and every operation takes its place in time.
    if (schedule.makespan < schedule.critical_path_bound || schedule.makespan < schedule.pool_bound) std::abort();
    if (schedule.streamed && schedule.streaming.period < schedule.streaming.period_bound) std::abort();
    for (size_t v = 0; v < schedule.start.size(); ++v) {
      if (schedule.finish[v] < schedule.start[v] || schedule.finish[v] > schedule.makespan) std::abort();
    }
  });
  return 0;
}
