// Stages (graph columns) and levels (graph rows) of a component tree.
#include <algorithm>
#include <cstdio>

#include "components/ccomp.h"
#include "util/trace.h"

int CComp::assign_stages(int start) {
  stage = start;
  int cur = start;
  for (const Device& d : devices) {
    if (d.is_leaf()) {
      // All leaf devices of a component compute in its one stage.
      cur = start + 1;
      break;
    }
  }
  if (!vert) {
    // The parts of a chain follow one another.
    for (const Device& d : devices) {
      if (!d.is_leaf()) cur = d.desc->assign_stages(cur);
    }
  } else {
    // The parts stand side by side; the component ends where its longest part ends.
    for (const Device& d : devices) {
      if (!d.is_leaf()) cur = std::max(cur, d.desc->assign_stages(start));
    }
  }
  return cur;
}

int assign_all_stages(CComp* top) { return top->assign_stages(1) + 1; }

int CComp::assign_levels(int lvl) {
  level = lvl;
  int max = lvl;
  if (tracing()) {
    std::printf("Considering, in level %d\n", lvl);
    std::printf("ASSIGN STAGE: %s\n", get_info().c_str());
  }
  if (!vert) {
    // Every part of a chain starts at the chain's level.
    for (const Device& d : devices) {
      if (!d.is_leaf()) max = std::max(max, d.desc->assign_levels(lvl));
    }
  } else {
    // Parts are stacked: each starts where the one above it ended.
    trace_format("This is a vertical component calling again with level %d\n", lvl + 1);
    for (const Device& d : devices) {
      if (d.is_leaf()) {
        ++level;
        ++max;
      } else {
        max = d.desc->assign_levels(max);
      }
    }
  }
  trace_format("returning max=%d\n", max);
  return max;
}
