#include "view/pipeline_view.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <vector>

#include "util/console.h"

void write_view_of_run(const PartitionGraph& graph, const std::string& formula, const std::string& name,
                       const std::vector<int32_t>* element, const Schedule* schedule) {
  ViewInput input;
  input.graph = &graph;
  input.title = formula;
  if (element != nullptr && !element->empty()) input.element = element;
  ViewSchedule cycles;
  if (schedule != nullptr) {
    // The page takes cycles as 32-bit numbers from 0; the root, which is not scheduled, starts at 0.
    size_t n = schedule->start.size();
    cycles.start.resize(n);
    cycles.finish.resize(n);
    for (size_t v = 0; v < n; ++v) {
      int64_t start = std::clamp<int64_t>(schedule->start[v], 0, INT32_MAX);
      int64_t finish = std::clamp<int64_t>(schedule->finish[v], start, INT32_MAX);
      cycles.start[v] = static_cast<int32_t>(start);
      cycles.finish[v] = static_cast<int32_t>(finish);
    }
    input.schedule = &cycles;
  }
  write_run_view(input, name);
}

void write_run_view(const ViewInput& input, const std::string& name) {
  std::string path = name + ".html";
  std::string problem = write_view_file(path, input);
  if (!problem.empty()) {
    fatal_with_detail("Could not create file: " + path + " . exiting program.\n",
                      "vexa_gl: cannot write the view " + path + ": " + problem);
  }
  std::printf("Created file: %s\n", path.c_str());
}
