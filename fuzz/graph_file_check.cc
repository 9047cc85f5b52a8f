/*
 * Parses a graph file's text line by line and names the first departure from the expected layout.
 * A second function applies that parser to the output buffers an in-memory run left behind. It
 * passes over runs that ended early and aborts the process when a completed one has a fault.
 */
#include "fuzz/graph_file_check.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "output/output_file.h"

std::string graph_file_fault(const std::string& graph) {
  std::istringstream in(graph);
  std::string line;
  long long vertices = 0, edges = 0;
  std::string format, constraints;
  if (!std::getline(in, line)) return "no header";
  std::istringstream header(line);
  if (!(header >> vertices >> edges >> format >> constraints) || format != "11" || constraints != "1") {
    return "bad header \"" + line + "\"";
  }
  long long pairs = 0;
  for (long long v = 1; v <= vertices; ++v) {
    if (!std::getline(in, line)) return "vertex line " + std::to_string(v) + " missing";
    std::istringstream words(line);
    long long weight = 0, neighbour = 0, edge_weight = 0;
    if (!(words >> weight)) return "vertex line " + std::to_string(v) + " has no weight";
    while (words >> neighbour) {
      if (!(words >> edge_weight)) return "vertex line " + std::to_string(v) + " ends inside a pair";
      if (neighbour < 1 || neighbour > vertices) {
        return "vertex " + std::to_string(v) + " has neighbour " + std::to_string(neighbour);
      }
      ++pairs;
    }
  }
  // The newline that ends the last vertex line opens no further line for getline, but an extra
  // empty line does count.
  if (std::getline(in, line)) return "text after the last vertex line";
  // An edge is listed from both its ends, so 1 edge means 2 pairs.
  if (pairs != 2 * edges) {
    return std::to_string(pairs) + " pairs for " + std::to_string(edges) + " edges";
  }
  return "";
}

void check_completed_run(const std::string& name) {
  auto& files = output_buffers();
  // The stage file is written last: without it the run ended before completing.
  if (files.find(name + ".stg") == files.end()) return;
  // A missing graph file becomes an empty entry here and is reported as "no header".
  std::string fault = graph_file_fault(files[name + ".gph"]);
  if (fault.empty()) return;
  std::fprintf(stderr, "vexa fuzz: malformed graph file: %s\n", fault.c_str());
  std::abort();
}
