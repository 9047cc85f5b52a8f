// The one place where the view meets today's pipeline: it converts the cleaned graph and writes the page.
#ifndef VEXA_VIEW_PIPELINE_VIEW_H_
#define VEXA_VIEW_PIPELINE_VIEW_H_

#include <cstdint>
#include <string>
#include <vector>

#include "schedule/scheduler.h"
#include "view/view_page.h"

struct Node;

/// Writes NAME.html for the cleaned graph in g_all_nodes with `root` (after the METIS files, whose
/// weight table it uses), each node on its `element` (all on element 0 when null or empty) and, with a
/// `schedule`, the cycles of every operation.
void write_view_of_run(const std::string& formula, const Node* root, const std::vector<int32_t>* element = nullptr,
                       const Schedule* schedule = nullptr);

/// Writes NAME.html for `input` (a graph with elements and schedule from the engines, say) and prints
/// its "Created file:" line; ends the run with the could-not-create message when it cannot.
void write_run_view(const ViewInput& input);

#endif  // VEXA_VIEW_PIPELINE_VIEW_H_
