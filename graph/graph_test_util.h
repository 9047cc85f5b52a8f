// Small cleaned graphs for tests of the units that read one, made field by field.
#ifndef VEXA_GRAPH_GRAPH_TEST_UTIL_H_
#define VEXA_GRAPH_GRAPH_TEST_UTIL_H_

#include "graph/data_flow_graph.h"

/// The cleaned graph of DFT_{2}: the block (stage 1, level 1), two inputs (stage 0), two outputs
/// (stage 2) and the root, with the block's edges to the outputs and the root's to the inputs.
inline DataFlowGraph dft2_cleaned_graph() {
  DataFlowGraph g;
  g.kind = {DEV_DFT, DEV_INPUT, DEV_INPUT, DEV_OUTPUT, DEV_OUTPUT, DEV_ROOT};
  g.size = {2, 0, 0, 0, 0, 0};
  g.twiddle_index = {0, 0, 0, 0, 0, 0};
  g.stage = {1, 0, 0, 2, 2, 0};
  g.level = {1, 0, 1, 0, 1, 0};
  g.child_begin = {0, 2, 3, 4, 4, 4, 6};
  g.child = {3, 4, 0, 0, 1, 2};
  g.parent_begin = {0, 2, 3, 4, 5, 6, 6};
  g.parent = {1, 2, 5, 5, 0, 0};
  return g;
}

#endif  // VEXA_GRAPH_GRAPH_TEST_UTIL_H_
