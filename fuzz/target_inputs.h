// How each fuzz target turns its input bytes into a run of the tool. The regression tests of the
// ordinary build replay kept inputs through the built tool with the same mapping.
#ifndef VEXA_FUZZ_TARGET_INPUTS_H_
#define VEXA_FUZZ_TARGET_INPUTS_H_

#include <cstddef>
#include <string>
#include <vector>

#include "partition/partition_graph.h"
#include "partition/topology.h"

/// Longest input each target reads; longer inputs are cut, so that every execution stays fast.
constexpr size_t kMaxFormulaLength = 512;
constexpr size_t kMaxCommandLineLength = 512;
constexpr size_t kMaxWeightFileLength = 2048;
constexpr size_t kMaxTopologyLength = 2048;
constexpr size_t kMaxResourceFileLength = 2048;
constexpr size_t kMaxMappingLength = 1024;

/// The weight.def of the formula and command-line targets: every kind, transforms up to size 64
/// (so that most graphs reach the end of the graph-file writer; larger transforms find no weight).
std::string fuzz_weight_table();

/// The command-line words of an input, one per line (the program name not included).
std::vector<std::string> command_line_words(const std::string& text);

/// What the mapping target maps: a graph and a topology, both made from the input's bytes.
struct MappingProblem {
  PartitionGraph graph;
  Topology topology;
};

/// The mapping problem of `bytes`, or false when its topology does not read. The first bytes choose the
/// topology's shape and size (every shape, and channels of any cost up to the largest), the next the
/// graph's vertex count, a weight scale that reaches past 32-bit totals, and then its weights and edges.
bool mapping_problem_of(const std::string& bytes, MappingProblem* problem);

/// The formula whose graph the weight-file target prices: transforms of two sizes, twiddles,
/// fan-out and fan-in units, and the terminals.
extern const char kPricedFormula[];

#endif  // VEXA_FUZZ_TARGET_INPUTS_H_
