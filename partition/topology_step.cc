/*
 * Maps a graph onto processing elements in two phases that share the file-level `prepared`.
 * prepare_topology_mapping resets it, reads the topology and the annealing options, ends the run
 * on bad input and marks it ready. map_onto_topology must come later, since it returns an unmapped
 * outcome until then. The report functions work from that outcome and no longer look at
 * `prepared`. With -parts K and -sa the elements are the parts themselves, and the start is a
 * partition the caller already made.
 */
#include "partition/topology_step.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "util/console.h"
#include "util/input_file.h"
#include "util/string_funcs.h"
#include "output/output_file.h"
#include "partition/element_order.h"
#include "partition/partition_choice.h"
#include "partition/partition_report.h"
#include "partition/scotch_mapping.h"
#include "partition/topology.h"

namespace {

// What prepare_topology_mapping read, for the mapping after evaluation.
struct PreparedMapping {
  // Set as the last step of preparing, so it stays false when there is nothing to map. With -rnd
  // and -parts K but no -sa, random_start is true while this is false; test it before using the
  // other fields.
  bool ready = false;
  bool anneal = false;        // -sa
  bool random_start = false;  // -rnd
  // True when the elements are the parts of -parts K, all equally far apart.
  bool from_parts = false;
  Topology topology;
  AnnealingSettings settings;
};
PreparedMapping prepared;

// K elements with a channel of cost 1 between every two: the parts of -parts K as elements.
Topology complete_topology(int32_t k) {
  Topology t;
  std::string err;
  // Going through the parser gives -parts K the same limits as a topology file: K = 1 or K above
  // kMaxElements is refused and ends the run. K = 4 yields 6 channels and a distance of 1 between
  // every two elements.
  if (!parse_topology("complete " + std::to_string(k) + "\n", "-parts", &t, &err)) {
    fatal_with_detail("ERROR: -parts " + std::to_string(k) + " cannot be refined by annealing. Aborting.\n", err);
  }
  return t;
}

std::string bad_value_line(const char* option) {
  return std::string("ERROR: Bad value for ") + option + ". Aborting.\n";
}

// A whole-text decimal number in [low, high].
bool read_strict_int(const char* text, int64_t low, int64_t high, int64_t* value) {
  if (!is_decimal_integer(text)) return false;
  long long v = read_long(text);
  // Both bounds are accepted. Callers pass INT32_MAX or less as `high`, so their later narrowing
  // casts lose nothing; `value` is written only on success.
  if (v < low || v > high) return false;
  *value = v;
  return true;
}

// A whole-text finite number.
bool read_strict_double(const char* text, double* value) {
  // strtod would skip leading space and turn an empty text into 0 with `end` at the terminator,
  // which the check below would take for a valid number.
  if (*text == '\0' || std::isspace(static_cast<unsigned char>(*text))) return false;
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it, so an old ERANGE would refuse a good
  // number.
  errno = 0;
  double v = std::strtod(text, &end);
  // "0.75x" leaves `end` at the x, 1e999 sets ERANGE, and "inf" or "nan" parse in full and are
  // stopped only by isfinite.
  if (*end != '\0' || errno == ERANGE || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

// Reads the topology file at `path`, or ends the run with a line naming it and the fault.
Topology read_topology_or_end(const std::string& path) {
  std::string text, problem;
  if (!read_input_file(path, kMaxInputFileBytes, &text, &problem)) {
    fatal_with_detail("ERROR: Cannot read the topology file " + path + ". Aborting.\n", path + ": " + problem);
  }
  Topology topology;
  std::string err;
  if (!parse_topology(text, path, &topology, &err)) {
    fatal_with_detail("ERROR: Bad topology file " + path + ". Aborting.\n", err);
  }
  return topology;
}

std::string text_of(const std::vector<int32_t>& element) {
  std::string text;
  text.reserve(element.size() * 3);
  for (int32_t e : element) {
    append_int(text, e);
    text += '\n';
  }
  return text;
}

}  // namespace

bool read_annealing_settings(const AnnealingOptionTexts& texts, AnnealingSettings* settings, std::string* message,
                             std::string* detail) {
  auto refuse = [&](const char* option, const char* text, const std::string& why) {
    *message = bad_value_line(option);
    *detail = std::string(option) + " \"" + text + "\": " + why;
    return false;
  };
  // All values go into a local copy that starts from the defaults, so a refusal leaves `settings`
  // untouched, and an absent option gets its default rather than what `settings` held before.
  AnnealingSettings s;
  if (texts.start_temperature != nullptr &&
      (!read_strict_double(texts.start_temperature, &s.start_temperature) || s.start_temperature < 0)) {
    return refuse("-tm", texts.start_temperature,
                  "the start temperature is a number of 0 or more (0 picks one from the start mapping)");
  }
  // The accepted range is 0 <= factor < 1: 0 passes as the request for the default, 1 is refused.
  if (texts.cooling_factor != nullptr &&
      (!read_strict_double(texts.cooling_factor, &s.cooling_factor) || s.cooling_factor < 0 ||
       s.cooling_factor >= 1)) {
    return refuse("-cf", texts.cooling_factor,
                  "the cooling factor is a number greater than 0 and less than 1 (0 picks 0.9)");
  }
  int64_t number = 0;
  if (texts.temperature_steps != nullptr) {
    if (!read_strict_int(texts.temperature_steps, 0, INT32_MAX, &number)) {
      return refuse("-tsteps", texts.temperature_steps,
                    "the number of temperature steps is a whole number of 0 or more (0 picks 100)");
    }
    s.temperature_steps = static_cast<int32_t>(number);
  }
  if (texts.stop_steps != nullptr) {
    if (!read_strict_int(texts.stop_steps, 0, INT32_MAX, &number)) {
      return refuse("-stop", texts.stop_steps,
                    "the number of steps without improvement before stopping is a whole number of 0 or more "
                    "(0 picks 30)");
    }
    s.stop_steps = static_cast<int32_t>(number);
  }
  if (texts.move_kind != nullptr) {
    // The bound keeps the cast below within the values of MoveKind: an unchecked 3 would name no
    // move.
    if (!read_strict_int(texts.move_kind, 0, kMoveKindCount - 1, &number)) {
      return refuse("-pert", texts.move_kind,
                    "unknown kind of move: 0 moves one vertex to another element, 1 swaps two vertices, "
                    "2 moves a vertex to the element of a neighbour");
    }
    s.move_kind = static_cast<MoveKind>(number);
  }
  *settings = s;
  return true;
}

void prepare_topology_mapping(const TopologyOptions& options, int32_t parts) {
  // A fresh start: a process may make more than one run (the fuzz targets do).
  prepared = PreparedMapping();
  prepared.anneal = options.anneal;
  prepared.random_start = options.random_start;
  if (options.topology_file == nullptr) {
    // Annealing and a random start refine or replace a mapping onto a topology, or a partition into
    // -parts K (all elements equally far apart); without either they would silently do nothing.
    if (parts == 0) {
      if (options.anneal) {
        fatal_with_detail("ERROR: -sa needs a topology. Aborting.\n",
                          "-sa refines a mapping: give -top FILE or -parts K");
      }
      if (options.random_start) {
        fatal_with_detail("ERROR: -rnd needs a topology. Aborting.\n",
                          "-rnd starts a mapping at random: give -top FILE or -parts K");
      }
      return;
    }
    // -rnd alone is the partition step's random deal; -sa anneals it on K equally distant elements.
    if (!options.anneal) return;
    prepared.topology = complete_topology(parts);
    prepared.from_parts = true;
  } else {
    prepared.topology = read_topology_or_end(options.topology_file);
    if (parts != 0 && parts != prepared.topology.element_count) {
      fatal_with_detail(format("ERROR: -parts %d does not match the topology of %d processing elements. "
                               "Aborting.\n",
                               parts, prepared.topology.element_count),
                        std::string(options.topology_file) + ": " + prepared.topology.shape +
                            ": give -parts " +
                            std::to_string(prepared.topology.element_count) + " or leave -parts out");
    }
  }
  // The annealing texts are checked only with -sa; without it a malformed -tm is not reported
  // here.
  if (options.anneal) {
    std::string message, detail;
    if (!read_annealing_settings(options.annealing, &prepared.settings, &message, &detail)) {
      fatal_with_detail(message, detail);
    }
  }
  prepared.ready = true;
}

// False also for an annealed -parts K, although `prepared` is ready then: that run still needs the
// partition step to supply its start.
bool topology_mapping_requested() { return prepared.ready && !prepared.from_parts; }

int32_t topology_element_count() { return topology_mapping_requested() ? prepared.topology.element_count : 0; }

TopologyOutcome map_onto_topology(const PartitionGraph& graph, const PartitionOptions& options,
                                  const ElementCapacities* capacities, const PartitionOutcome* partitioned) {
  TopologyOutcome outcome;
  if (!prepared.ready) return outcome;
  const Topology& topology = prepared.topology;
  const int32_t elements = topology.element_count;
  // `settings.distances` below points into `outcome`, so the table must be filled before the
  // contest and stay in place until it finishes.
  outcome.distances = element_distances(topology);
  outcome.element_count = elements;
  outcome.topology = topology;
  outcome.on_topology = !prepared.from_parts;
  outcome.mapped = true;

  if (prepared.from_parts) {
    // The partition into -parts K, annealed on K equally distant elements.
    outcome.element = partitioned->part;
    outcome.limits = partitioned->limits;
  } else {
    require_work_for_every_part(graph, elements, PartsOf::kTopology);
    outcome.limits = load_limits(graph, elements, options.tolerance, options.balance_stages, capacities);
    RefineSettings settings;
    settings.mode = options.refine;
    settings.objective = options.objective_given ? options.objective : RefineObjective::kMapped;
    settings.distances = &outcome.distances;
    StartContest contest(graph, outcome.limits, settings);
    if (prepared.random_start) {
      contest.enter(random_mapping(graph, elements, kRandomStartSeed), "random");
    } else {
      std::vector<int32_t> scotch;
      std::string err;
      if (!map_with_scotch(graph, topology, &scotch, &err)) {
        fatal_with_detail("ERROR: Could not map the graph onto the topology. Aborting.\n", err);
      }
      contest.enter(std::move(scotch), "Scotch");
      // The best partition into as many parts, placed onto the elements in the orders that matter: as
      // numbered, and with the parts that talk most on near elements. Uneven shares belong to the
      // elements as numbered, so then only that order fits.
      PartitionOptions as_parts = options;
      // options.parts may hold no request on a -top run, so the copy asks for one part per
      // element.
      as_parts.parts = elements;
      if (!options.objective_given) as_parts.objective = RefineObjective::kCut;
      RefinedStart partition = choose_partition(graph, as_parts, capacities);
      std::vector<ElementOrder> orders = element_orders(graph, partition.part, outcome.distances);
      // The first entry is the order as numbered; dropping the rest keeps each part on the element
      // whose share it was sized for.
      if (outcome.limits.uneven_shares) orders.resize(1);
      for (size_t i = 0; i < orders.size() && i < 2; ++i) {
        std::vector<int32_t> element(partition.part.size());
        // Goes from vertex to part to element: a vertex in part 2 lands on element 5 when
        // element_of_part[2] is 5.
        for (size_t v = 0; v < element.size(); ++v) element[v] = orders[i].element_of_part[static_cast<size_t>(partition.part[v])];
        // An order may have sent the root's part to another element, but the root must sit on
        // element 0, so it is moved there alone.
        if (graph.root >= 0) element[static_cast<size_t>(graph.root)] = 0;
        contest.enter(std::move(element), "-parts " + std::to_string(elements) + " result, placed in " + orders[i].name);
      }
    }
    RefinedStart best = contest.finish();
    // The other results are taken from `best` before its `part` is moved out; the measurements
    // after that read outcome.element.
    outcome.method = method_text(best, options.refine);
    outcome.refined = options.refine != RefineMode::kNone;
    outcome.before = best.before;
    outcome.mapped_before = best.before_mapped;
    outcome.element = std::move(best.part);
    // Measured before annealing changes outcome.element, so that the report can compare the start
    // with the refined mapping alone.
    outcome.after_refinement = measure_partition(graph, outcome.element, elements, &outcome.limits);
    outcome.mapped_after_refinement = mapped_cost(graph, outcome.element, outcome.distances);
  }
  if (prepared.anneal) {
    AnnealingSettings settings = prepared.settings;
    // The mapping is handed over by std::move, so outcome.element must not be read until the next
    // line sets it from the result.
    outcome.annealed = anneal(graph, outcome.distances, std::move(outcome.element), settings, &outcome.limits);
    outcome.element = outcome.annealed.element;
    outcome.annealed_run = true;
    if (!prepared.from_parts) outcome.method += "; annealed";
  }
  // `shares` stays empty for even shares, and the report takes that as the sign to leave out the
  // share lines.
  if (outcome.limits.uneven_shares) outcome.shares = total_shares(outcome.limits);
  outcome.warning = limit_warning(graph, outcome.limits, outcome.element, options.tolerance);
  return outcome;
}

std::vector<std::vector<int>> distance_rows(const TopologyOutcome& outcome) {
  std::vector<std::vector<int>> rows;
  if (!outcome.mapped) return rows;
  size_t n = static_cast<size_t>(outcome.element_count);
  rows.assign(n, std::vector<int>(n, 0));
  for (size_t a = 0; a < n; ++a) {
    // The cast to int fits: a least-cost path among 1024 elements has at most 1023 channels of
    // cost up to 1000000, so 1023000000 at most, below the 2147483647 of a 32-bit int. With n = 4
    // the distance from 2 to 3 is entry 11.
    for (size_t b = 0; b < n; ++b) rows[a][b] = static_cast<int>(outcome.distances.distance[a * n + b]);
  }
  return rows;
}

std::string topology_report_text(const TopologyOutcome& outcome, const PartitionGraph& graph) {
  std::string lines;
  if (!outcome.mapped) return lines;
  if (outcome.on_topology) {
    lines += format("Topology: %s, %d processing elements\n", outcome.topology.shape.c_str(), outcome.element_count);
    // Computed from the final mapping, so after annealing it can differ from
    // mapped_after_refinement, which goes to refinement_text below.
    lines += format("Mapped cost: %lld\n", static_cast<long long>(mapped_cost(graph, outcome.element, outcome.distances)));
    PartitionReport report = measure_partition(graph, outcome.element, outcome.element_count, &outcome.limits);
    lines += report_text(report, outcome.method);
    if (outcome.refined) {
      lines += refinement_text(outcome.before, outcome.after_refinement, outcome.mapped_before,
                               outcome.mapped_after_refinement);
    }
    if (!outcome.shares.empty()) lines += share_text(report, outcome.shares);
  }
  if (outcome.annealed_run) {
    const AnnealingResult& a = outcome.annealed;
    lines += format("Annealing: cost before %lld, after %lld (mapped cost %lld -> %lld, overload %lld -> %lld), "
                    "%d temperature steps\n",
                    static_cast<long long>(a.before.total), static_cast<long long>(a.after.total),
                    static_cast<long long>(a.before.mapped), static_cast<long long>(a.after.mapped),
                    static_cast<long long>(a.before.overload), static_cast<long long>(a.after.overload), a.steps);
  }
  return lines;
}

void write_topology_results(const TopologyOutcome& outcome, const PartitionGraph& graph, const std::string& name) {
  if (!outcome.mapped) return;
  if (outcome.on_topology) {
    // A `name` of net and 8 elements give net.gph.part.8.
    std::string part_name = name + ".gph.part." + std::to_string(outcome.element_count);
    write_output_file(part_name, text_of(outcome.element));
    std::printf("Created file: %s\n", part_name.c_str());
  }
  std::string lines = topology_report_text(outcome, graph);
  std::fwrite(lines.data(), 1, lines.size(), stdout);
  // The outcome of an annealed -parts K can carry a warning too, but it is not printed here.
  if (outcome.on_topology && !outcome.warning.empty()) report_detail(outcome.warning);
}
