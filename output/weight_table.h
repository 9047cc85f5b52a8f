// The weight table: what each kind of operation costs, read once per run from the weights file.
#ifndef VEXA_OUTPUT_WEIGHT_TABLE_H_
#define VEXA_OUTPUT_WEIGHT_TABLE_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "components/device_kind.h"

struct DataFlowGraph;

/// One line of the weights file: a kind, the size it prices (0 for kinds priced whatever their
/// size) and the weight.
struct WeightEntry {
  DeviceKind kind;
  uint16_t size;
  uint16_t weight;

  bool operator==(const WeightEntry&) const = default;
};

/// The table of one run. Transform blocks (DFT, DHT, DCT) are priced per size, every other kind once.
struct WeightTable {
  /// The file it was read from, named by the detail line of a missing entry ("" for a table made in memory).
  std::string file;
  /// Every entry in file order; a repeated kind and size keeps the first weight.
  std::vector<WeightEntry> entries;
  /// (kind, size) key of each entry's first occurrence and its weight, sorted by key.
  std::vector<std::pair<uint32_t, uint16_t>> first_weight;
};

/// Reads the weights file at `path`; ends the run when it cannot be opened. Lines it does not know are skipped.
WeightTable read_weight_table(const std::string& path);

/// A table of `entries` in that order, as if read from `file`.
WeightTable weight_table_of(std::vector<WeightEntry> entries, std::string file = "");

/// The traced lines of a table: the file it comes from and its entries. Traced runs show them at
/// each step that prices the graph.
void trace_weight_table(const WeightTable& table);

/// The weight of an operation of that kind and size, or -1 when the table has no entry for it.
int32_t find_weight(const WeightTable& table, DeviceKind kind, int32_t size);

/// The weight of every vertex of `graph`, in vertex order; ends the run at the first vertex whose
/// kind and size the table has no entry for, before anything is written.
std::vector<int32_t> vertex_weights(const DataFlowGraph& graph, const WeightTable& table);

#endif  // VEXA_OUTPUT_WEIGHT_TABLE_H_
