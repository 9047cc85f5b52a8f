/*
 * Runs the partitioning step: checks that the parts can be filled, has a partition chosen, and
 * gathers it with its measures, limits and warning in one outcome. The report and the part file
 * are made later from that outcome and must be given the same graph. A part count of 0 marks a run
 * without a partition, on which these later calls do nothing.
 */
#include "partition/partition_step.h"

#include <cstdio>

#include "output/output_file.h"
#include "partition/partition_choice.h"
#include "util/console.h"

void require_work_for_every_part(const PartitionGraph& graph, int32_t parts, PartsOf what) {
  int32_t work = work_vertex_count(graph);
  // Exactly one working vertex per part is still accepted.
  if (parts <= work) return;
  if (what == PartsOf::kPartition) {
    fatal_with_detail("ERROR: -parts " + std::to_string(parts) + " is more than the " + std::to_string(work) +
                          " vertices that carry work. Aborting.\n",
                      "every part needs at least one vertex with a weight above 0; use at most -parts " +
                          std::to_string(work) + " for this formula");
  }
  fatal_with_detail("ERROR: The topology's " + std::to_string(parts) + " processing elements are more than the " +
                        std::to_string(work) + " vertices that carry work. Aborting.\n",
                    "every element needs at least one vertex with a weight above 0; use a topology of at most " +
                        std::to_string(work) + " elements for this formula");
}

PartitionOutcome partition_cleaned_graph(const PartitionGraph& graph, const PartitionOptions& options,
                                         const ElementCapacities* capacities, bool random_start) {
  PartitionOutcome outcome;
  if (options.parts == 0) return outcome;
  require_work_for_every_part(graph, options.parts, PartsOf::kPartition);
  RefinedStart chosen = choose_partition(graph, options, capacities, random_start);
  outcome.parts = options.parts;
  outcome.method = method_text(chosen, options.refine);
  outcome.refined = options.refine != RefineMode::kNone;
  // Uses the same options and capacities as the choice above, and is kept so that the later report
  // measures against the same fair loads.
  outcome.limits = load_limits(graph, options.parts, options.tolerance, options.balance_stages, capacities);
  outcome.before = chosen.before;
  outcome.after_refinement = measure_partition(graph, chosen.part, options.parts, &outcome.limits);
  if (outcome.limits.uneven_shares) outcome.shares = total_shares(outcome.limits);
  outcome.warning = limit_warning(graph, outcome.limits, chosen.part, options.tolerance);
  // Moved last, because the measures and the warning above still read chosen.part.
  outcome.part = std::move(chosen.part);
  return outcome;
}

std::string partition_report_text(const PartitionOutcome& outcome, const PartitionGraph& graph) {
  if (outcome.parts == 0) return "";
  // Measured afresh from outcome.part, so a change made to it after the refinement shows in these
  // lines, while after_refinement keeps the refinement's own result.
  PartitionReport report = measure_partition(graph, outcome.part, outcome.parts, &outcome.limits);
  std::string lines = report_text(report, outcome.method);
  if (outcome.refined) lines += refinement_text(outcome.before, outcome.after_refinement);
  if (!outcome.shares.empty()) lines += share_text(report, outcome.shares);
  return lines;
}

void write_partition_results(const PartitionOutcome& outcome, const PartitionGraph& graph, const std::string& name) {
  if (outcome.parts == 0) return;
  std::string text;
  // Four characters hold a part number of up to three digits and its newline; longer numbers make
  // the string grow.
  text.reserve(4 * outcome.part.size());
  for (int32_t p : outcome.part) {
    append_int(text, p);
    text += '\n';
  }
  std::string file_name = name + ".gph.part." + std::to_string(outcome.parts);
  write_output_file(file_name, text);
  std::printf("Created file: %s\n", file_name.c_str());
  std::string lines = partition_report_text(outcome, graph);
  // Written as raw bytes, since the lines contain percent signs that printf would take for
  // formats.
  std::fwrite(lines.data(), 1, lines.size(), stdout);
  if (!outcome.warning.empty()) report_detail(outcome.warning);
}
