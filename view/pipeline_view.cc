/*
 * Turns the results of a run into the input of its view page and writes the page. Each engine's
 * part is added only if that engine ran, so the page and its report hold just what the run
 * produced. The input mostly points into the run's own data, which must therefore outlive the
 * write.
 */
#include "view/pipeline_view.h"

#include <cstdio>

#include "schedule/resources.h"
#include "schedule/schedule_report.h"
#include "util/console.h"
#include "view/view_page.h"

void write_view_of_run(const RunForView& run, const std::string& name) {
  ViewInput input;
  input.graph = run.graph;
  input.weights = run.weights;
  input.title = run.formula;
  input.tolerance = run.tolerance;
  input.drawing_parts = run.drawing_parts;
  if (run.element != nullptr && !run.element->empty()) {
    input.element = run.element;
    input.element_count = run.element_count;
  }
  // The report lines in the order the run printed them: the partition, the mapping, the schedule.
  if (run.partitioned != nullptr && run.engine_graph != nullptr) {
    input.report += partition_report_text(*run.partitioned, *run.engine_graph);
  }
  if (run.mapped != nullptr && run.mapped->mapped && run.engine_graph != nullptr) {
    input.report += topology_report_text(*run.mapped, *run.engine_graph);
    // A mapping can exist without a topology; then only its report lines are added.
    if (run.mapped->on_topology) {
      input.topology = &run.mapped->topology;
      input.distances = &run.mapped->distances;
    }
  }
  // Declared outside the block because the input points to it until the page is written.
  Resources resources;
  if (run.scheduled != nullptr && run.scheduled->requested) {
    // The schedule step read this file already; the page counts busy cycles by its units.
    ResourceError error;
    if (read_resource_file(run.resource_file, &resources, &error)) {
      // Schedule and resources are set together: the figures look up units whenever a schedule is
      // present.
      input.schedule = &run.scheduled->schedule;
      input.resources = &resources;
      input.report += schedule_report_text(run.scheduled->schedule);
    }
  }
  write_run_view(input, name);
}

void write_run_view(const ViewInput& input, const std::string& name) {
  std::string path = name + ".html";
  std::string problem = write_view_file(path, input);
  // An empty string means the file was written.
  if (!problem.empty()) {
    fatal_with_detail("Could not create file: " + path + " . exiting program.\n",
                      "vexa_gl: cannot write the view " + path + ": " + problem);
  }
  std::printf("Created file: %s\n", path.c_str());
}
