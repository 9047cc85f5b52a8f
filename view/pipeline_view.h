// The one place where the view meets the pipeline: the engines' graph with its elements and cycles in,
// the page NAME.html out.
#ifndef VEXA_VIEW_PIPELINE_VIEW_H_
#define VEXA_VIEW_PIPELINE_VIEW_H_

#include <cstdint>
#include <string>
#include <vector>

#include "partition/partition_graph.h"
#include "schedule/scheduler.h"
#include "view/view_page.h"

/// Writes `name`.html for `graph` (whose vertex weights the page shows) with `formula` as its title,
/// each vertex on its `element` (all on element 0 when null or empty) and, with a `schedule`, the
/// cycles of every operation.
void write_view_of_run(const PartitionGraph& graph, const std::string& formula, const std::string& name,
                       const std::vector<int32_t>* element = nullptr, const Schedule* schedule = nullptr);

/// Writes `name`.html for `input` and prints its "Created file:" line; ends the run with the
/// could-not-create message when it cannot.
void write_run_view(const ViewInput& input, const std::string& name);

#endif  // VEXA_VIEW_PIPELINE_VIEW_H_
