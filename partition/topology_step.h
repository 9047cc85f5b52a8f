// The topology mapping step of a run (-top, -sa, -rnd and the annealing options): reads and checks
// everything before evaluation, then maps the cleaned graph, writes the part file and reports.
#ifndef VEXA_PARTITION_TOPOLOGY_STEP_H_
#define VEXA_PARTITION_TOPOLOGY_STEP_H_

#include <cstdint>
#include <string>

#include "partition/annealing.h"
#include "partition/partition_graph.h"
#include "partition/topology.h"

/// Texts of the annealing options as given on the command line, null when absent. The stored
/// numbers are read leniently; these texts are checked strictly when annealing is asked for.
struct AnnealingOptionTexts {
  const char* start_temperature = nullptr;  // -tm
  const char* cooling_factor = nullptr;     // -cf
  const char* temperature_steps = nullptr;  // -tsteps
  const char* stop_steps = nullptr;         // -stop
  const char* move_kind = nullptr;          // -pert
};

/// What the mapping step reads from the command line.
struct TopologyOptions {
  /// -top: the topology file to map the graph onto, or null.
  const char* topology_file = nullptr;
  /// -sa: refine the mapping (onto the topology, or the partition into -parts K) by annealing.
  bool anneal = false;
  /// -rnd: start the mapping at random instead of with Scotch or the partition.
  bool random_start = false;
  /// -tm, -cf, -tsteps, -stop, -pert as given.
  AnnealingOptionTexts annealing;
};

/// Reads the annealing options from `texts` into `settings`; on a bad value returns false and sets
/// `message` (the line for standard output) and `detail` (the line for standard error).
bool read_annealing_settings(const AnnealingOptionTexts& texts, AnnealingSettings* settings, std::string* message,
                             std::string* detail);

/// Reads the -top file of `options` (checking it against `parts`, a -parts request or 0) and the
/// annealing options; with -parts K and -sa or -rnd but no topology, all K elements are taken as
/// equally far apart. Ends the run on bad input. Runs once per run, before any output file is written;
/// the mapping and its report below follow what it read.
void prepare_topology_mapping(const TopologyOptions& options, int32_t parts);

/// True when the run maps onto a -top topology (and METIS does not partition it).
bool topology_mapping_requested();

/// A mapping of the cleaned graph onto the processing elements of a topology.
struct TopologyOutcome {
  bool mapped = false;
  /// True for a -top topology; false for the elements of -parts K refined by annealing.
  bool on_topology = false;
  int32_t element_count = 0;
  /// The topology mapped onto: its elements and channels.
  Topology topology;
  /// Element of every vertex (the root on element 0).
  std::vector<int32_t> element;
  ElementDistances distances;
  /// How the mapping was made ("Scotch", "random", "Scotch, refined by annealing").
  std::string method;
  /// True when annealing refined the mapping; `annealed` then holds its result.
  bool refined = false;
  AnnealingResult annealed;
};

/// With -top, or -parts K with -sa or -rnd: maps `graph` onto the elements, starting from `start` (the
/// partition into -parts K) when given, from Scotch otherwise, or at random with `random_start`;
/// refines it by annealing with `refine`. Writes no file. Does nothing otherwise.
TopologyOutcome map_onto_topology(const PartitionGraph& graph, const std::vector<int32_t>* start);

/// The element-to-element distances of a mapping, row by row (empty without a mapping).
std::vector<std::vector<int>> distance_rows(const TopologyOutcome& outcome);

/// The report lines of a mapping of `graph`: with -top the topology, its mapped cost and the
/// partition figures of the elements; when refined, the annealing line; "" without a mapping.
std::string topology_report_text(const TopologyOutcome& outcome, const PartitionGraph& graph);

/// With a -top mapping of `graph`: writes `name`.gph.part.K and the topology lines of the report; when
/// refined, the annealing line.
void write_topology_results(const TopologyOutcome& outcome, const PartitionGraph& graph, const std::string& name);

#endif  // VEXA_PARTITION_TOPOLOGY_STEP_H_
