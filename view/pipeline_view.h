// The one place where the view meets today's pipeline: it converts the cleaned graph and writes the page.
#ifndef VEXA_VIEW_PIPELINE_VIEW_H_
#define VEXA_VIEW_PIPELINE_VIEW_H_

#include <string>

struct Node;

/// Writes NAME.html for the cleaned graph in g_all_nodes with `root` (after the METIS files, whose
/// weight table it uses) and prints its "Created file:" line; ends the run when it cannot.
void write_view_of_run(const std::string& formula, const Node* root);

#endif  // VEXA_VIEW_PIPELINE_VIEW_H_
