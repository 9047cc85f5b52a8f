// The topology mapping step of a run (-top, -sa, -rnd and the annealing options): reads and checks
// everything before evaluation, then maps the cleaned graph, writes the part file and reports.
#ifndef VEXA_PARTITION_TOPOLOGY_STEP_H_
#define VEXA_PARTITION_TOPOLOGY_STEP_H_

#include <cstdint>
#include <string>

#include "partition/annealing.h"

struct Node;

/// Texts of the annealing options as given on the command line, null when absent. The stored
/// numbers are read leniently; these texts are checked strictly when annealing is asked for.
struct AnnealingOptionTexts {
  const char* start_temperature = nullptr;  // -tm
  const char* cooling_factor = nullptr;     // -cf
  const char* temperature_steps = nullptr;  // -tsteps
  const char* stop_steps = nullptr;         // -stop
  const char* move_kind = nullptr;          // -pert
};

/// Filled by the option parser.
extern AnnealingOptionTexts g_annealing_option_texts;

/// Reads the annealing options from `texts` into `settings`; on a bad value returns false and sets
/// `message` (the line for standard output) and `detail` (the line for standard error).
bool read_annealing_settings(const AnnealingOptionTexts& texts, AnnealingSettings* settings, std::string* message,
                             std::string* detail);

/// Reads the -top file and checks the annealing options; ends the run on bad input. Runs before any
/// output file is written.
void prepare_topology_mapping();

/// Ends the run when `parts` (a -parts request) differs from the element count of the -top topology.
void require_parts_match_topology(int32_t parts);

/// With -top: maps the cleaned graph (the visible nodes of g_all_nodes and `root`, weights from the
/// weight table) onto the topology, refines the mapping with -sa, writes NAME.gph.part.K and reports
/// the mapped cost. Does nothing without -top.
void run_topology_mapping(const Node* root);

#endif  // VEXA_PARTITION_TOPOLOGY_STEP_H_
