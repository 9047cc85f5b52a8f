/*
 * Builds the text that trace lines show for a vertex: its identity, then its fields and neighbours
 * in list order, without a final newline.
 */
#include "graph/data_flow_graph.h"

#include "util/string_funcs.h"

std::string vertex_trace_id(const DataFlowGraph& g, uint32_t v) {
  // An untraced graph has an empty trace_id, so its vertices are named by number.
  if (v >= g.trace_id.size()) return format("vertex %u", v);
  return format("%llx", static_cast<unsigned long long>(g.trace_id[v]));
}

std::string traced_vertex_info(const DataFlowGraph& g, uint32_t v) {
  std::string s = "Node [" + vertex_trace_id(g, v) + "] Type: " + kind_label(g.kind[v]) +
                  format(" Size: %d Index: %d", g.size[v], g.twiddle_index[v]);
  if (!g.children(v).empty()) {
    s += "\nChildren:";
    for (uint32_t c : g.children(v)) s += " [" + vertex_trace_id(g, c) + "]";
  }
  if (!g.parents(v).empty()) {
    s += "\nParent:";
    for (uint32_t p : g.parents(v)) s += " [" + vertex_trace_id(g, p) + "]";
  }
  return s;
}
