// The interactive view: one self-contained HTML page (script, style and data inline) that draws the
// cleaned graph in stages and levels, coloured by processing element, with search, pinned nodes and
// their neighbours, panels of the loads per stage and element, the topology's channel traffic and the
// schedule's timeline, and a cycle cursor shared by all of them. The nodes travel as compressed
// streams of numbers (view/int_stream.h) that the page decodes into typed arrays; a graph above the
// node limit gets the figures per stage and element alone.
#ifndef VEXA_VIEW_VIEW_PAGE_H_
#define VEXA_VIEW_VIEW_PAGE_H_

#include <cstdio>
#include <string>

#include "view/view_input.h"

/// Writes the page for `input` (which must pass check_view_input) to `out`, piece by piece in a few
/// passes over the graph, holding nothing graph-sized; returns false when a write fails.
bool write_view_page(std::FILE* out, const ViewInput& input);

/// Writes the page to a new file `path` whole or not at all (a temporary file renamed at the end);
/// returns "" or the reason it could not be made.
std::string write_view_file(const std::string& path, const ViewInput& input);

#endif  // VEXA_VIEW_VIEW_PAGE_H_
