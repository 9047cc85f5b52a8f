/*
 * Drives a whole run in a fixed order: the formula becomes a component, the component gets stages
 * and levels and is turned into graph nodes, the graph is cleaned up, and then the drawing and the
 * METIS files are written. Each set_run_phase call comes before the work it names. The debug
 * blocks only print and pause, so the steps are the same with debug at 0.
 */
#include "expression/parse_expression.h"

#include <cstdio>

#include "components/ccomp.h"
#include "driver/console.h"
#include "driver/vexa_gl.h"
#include "expression/evaluate.h"
#include "graph/cleanup.h"
#include "graph/lower.h"
#include "graph/node.h"
#include "output/metis_funcs.h"
#include "output/xfig_funcs.h"

namespace {

void banner(const char* title) { std::printf("\n=================\n%s\n=================\n", title); }

}  // namespace

// Declared [[noreturn]] in the header, so control must not reach the closing brace: end_process
// has to end the process itself.
void expression_to_component(std::string formula) {
  set_run_phase("reading the formula");
  CComp* final_comp = evaluate_formula(formula);

  if (debug != 0) {
    banner("Finished comp evaluation");
    pause_for_input();
    banner("Now converting to nodes");
  }
  set_run_phase("assigning stages and levels");
  final_comp->assign_stages(1);
  final_comp->assign_levels(0);
  set_run_phase("building the graph");
  comp_to_nodes(final_comp);

  if (debug != 0) {
    banner("Finished conversion to nodes");
    pause_for_input();
    std::string info = final_comp->get_gnode_info();
    std::printf("THE FINAL CCOMP IS: %s\n", info.c_str());
    pause_for_input();
    pause_for_input();
    std::printf("The total number of ccomps created: %d\n", total_ccomp_ct);
    banner("Connecting I/O");
  }
  // The root is kept for to_metis_format at the end; the cleanup calls in between take no
  // argument.
  Node* root = connect_IO(final_comp);

  if (debug != 0) {
    std::printf("Total of accumulated ccomps to delete: %d\n", static_cast<int>(all_ccomp.size()));
    pause_for_input();
    banner("Assigning Depth");
    banner("Deleting REs");
    banner("Setting visible");
  }
  set_run_phase("cleaning up the graph");
  set_all_visible();
  if (debug != 0) banner("Hiding Weightless");
  hide_weightless_nodes();
  compact_stages();

  if (debug != 0) {
    banner("Node to Fig File");
    banner("Node to Fig File");
  }
  set_run_phase("writing the drawing");
  node_to_fig_file(formula, false);

  if (debug != 0) std::printf("CALLING to_metis_format\n");
  set_run_phase("writing the graph files");
  to_metis_format(root);
  if (debug != 0) std::printf("RETURNED from_metis_format\n");

  // A completed run ends with status 1 as well.
  end_process(1);
}
