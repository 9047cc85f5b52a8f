#include "partition/partition_step.h"

#include <cstdio>

#include "output/output_file.h"
#include "partition/partition_report.h"
#include "util/console.h"

PartitionOutcome partition_cleaned_graph(const PartitionGraph& graph, const PartitionOptions& options) {
  PartitionOutcome outcome;
  if (options.parts == 0) return outcome;

  int32_t work = work_vertex_count(graph);
  if (options.parts > work) {
    fatal_with_detail("ERROR: -parts " + std::to_string(options.parts) + " is more than the " +
                          std::to_string(work) + " vertices that carry work. Aborting.\n",
                      "every part needs at least one vertex with a weight above 0; use at most -parts " +
                          std::to_string(work) + " for this formula");
  }
  PartitionChoice choice = choose_partition(graph, options);
  outcome.parts = options.parts;
  outcome.part = std::move(choice.part);
  outcome.method = std::move(choice.method);
  return outcome;
}

void write_partition_results(const PartitionOutcome& outcome, const PartitionGraph& graph, const std::string& name) {
  if (outcome.parts == 0) return;
  std::string text;
  text.reserve(4 * outcome.part.size());
  for (int32_t p : outcome.part) {
    append_int(text, p);
    text += '\n';
  }
  std::string file_name = name + ".gph.part." + std::to_string(outcome.parts);
  write_output_file(file_name, text);
  std::printf("Created file: %s\n", file_name.c_str());
  PartitionReport report = measure_partition(graph, outcome.part, outcome.parts);
  std::string lines = report_text(report, outcome.method);
  std::fwrite(lines.data(), 1, lines.size(), stdout);
}
