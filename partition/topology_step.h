// The topology mapping step of a run (-top, -sa, -rnd and the annealing options): reads and checks
// everything before evaluation, then maps the cleaned graph, writes the part file and reports.
#ifndef VEXA_PARTITION_TOPOLOGY_STEP_H_
#define VEXA_PARTITION_TOPOLOGY_STEP_H_

#include <cstdint>
#include <string>

#include "partition/annealing.h"
#include "partition/load_limits.h"
#include "partition/metis_partition.h"
#include "partition/partition_graph.h"
#include "partition/partition_report.h"
#include "partition/partition_step.h"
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
/// annealing options; with -parts K and -sa but no topology, all K elements are taken as equally far
/// apart (with -rnd alone the partition step deals the vertices out). Ends the run on bad input. Runs once per run, before any output file is written;
/// the mapping and its report below follow what it read.
void prepare_topology_mapping(const TopologyOptions& options, int32_t parts);

/// True when the run maps onto a -top topology (and METIS does not partition it).
bool topology_mapping_requested();

/// The processing elements of the -top topology, 0 without one.
int32_t topology_element_count();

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
  /// How the mapping was made: the start (Scotch, the best -parts K placed onto the elements, or
  /// random), its repair and refinement, and the annealing.
  std::string method;
  /// The start as it came and after refinement (before any annealing), with their mapped costs.
  PartitionReport before;
  PartitionReport after_refinement;
  int64_t mapped_before = 0;
  int64_t mapped_after_refinement = 0;
  bool refined = false;
  /// The load limits the mapping was held to, each element's share of the work when capacities
  /// differ (else empty), and the warning for standard error when the mapping breaks the limits.
  LoadLimits limits;
  std::vector<double> shares;
  std::string warning;
  /// True when annealing refined the mapping; `annealed` then holds its result.
  bool annealed_run = false;
  AnnealingResult annealed;
};

/// With -top, or -parts K with -sa: maps `graph` onto the elements and refines it by annealing with -sa.
/// For -parts K the start is `partitioned`'s partition. For -top it is the better of Scotch's mapping
/// and the best partition into as many parts placed onto the elements (or a random deal with -rnd),
/// repaired and refined under the limits of `options` (per stage, its tolerance, the shares of
/// `capacities`) by the mapped cost, or by the objective -obj names. Writes no file; ends the run when
/// the topology has more elements than the graph has vertices with work. Does nothing otherwise.
TopologyOutcome map_onto_topology(const PartitionGraph& graph, const PartitionOptions& options,
                                  const ElementCapacities* capacities, const PartitionOutcome* partitioned);

/// The element-to-element distances of a mapping, row by row (empty without a mapping).
std::vector<std::vector<int>> distance_rows(const TopologyOutcome& outcome);

/// The report lines of a mapping of `graph`: with -top the topology, its mapped cost and the
/// partition figures of the elements; when refined, the annealing line; "" without a mapping.
std::string topology_report_text(const TopologyOutcome& outcome, const PartitionGraph& graph);

/// With a -top mapping of `graph`: writes `name`.gph.part.K and the topology lines of the report; when
/// annealed, the annealing line.
void write_topology_results(const TopologyOutcome& outcome, const PartitionGraph& graph, const std::string& name);

#endif  // VEXA_PARTITION_TOPOLOGY_STEP_H_
