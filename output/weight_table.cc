#include "output/weight_table.h"

#include <algorithm>
#include <cstdio>

#include "graph/data_flow_graph.h"
#include "output/tokenize.h"
#include "util/console.h"
#include "util/input_file.h"
#include "util/install_dirs.h"
#include "util/string_funcs.h"
#include "util/trace.h"

namespace {

// Sizes are kept in 16 bits, so a block of size 65538 is priced like one of size 2.
uint32_t weight_key(DeviceKind kind, int32_t size) {
  uint16_t size_key = info_of(kind).sized ? static_cast<uint16_t>(size) : 0;
  return (static_cast<uint32_t>(kind) << 16) | size_key;
}

// A weights-file number: read like atoi, then cut to its low 16 bits.
uint16_t read_u16(const std::string& word) {
  return static_cast<uint16_t>(static_cast<unsigned long long>(read_long(word)) & 0xFFFFu);
}

// The kind whose weight key `key` is, or null. A sized kind's lines are "KEY size weight", the others'
// "KEY weight".
const DeviceKindInfo* kind_of_key(const std::string& key) {
  for (const DeviceKindInfo& k : kDeviceKinds) {
    if (*k.weight_key != '\0' && key == k.weight_key) return &k;
  }
  return nullptr;
}

[[noreturn]] void missing_weight(const WeightTable& table, DeviceKind kind, int32_t size) {
  std::string message = std::string("Node weight for type: ") + info_of(kind).name;
  if (kind == DEV_DFT) message += " size: " + std::to_string(size);
  message += " not found, please specify in weight definition file\n";
  std::string detail = "vexa_gl: the weight ";
  detail += table.file.empty() ? "table" : "file '" + table.file + "'";
  detail += std::string(" has no entry for ") + info_of(kind).name;
  if (info_of(kind).sized) detail += " of size " + std::to_string(size);
  fatal_with_detail(message, detail);
}

}  // namespace

WeightTable weight_table_of(std::vector<WeightEntry> entries, std::string file) {
  WeightTable table;
  table.file = std::move(file);
  table.entries = std::move(entries);
  table.first_weight.reserve(table.entries.size());
  for (const WeightEntry& e : table.entries) table.first_weight.emplace_back(weight_key(e.kind, e.size), e.weight);
  // A stable sort keeps equal keys in file order, so the first of them is the one kept.
  std::stable_sort(table.first_weight.begin(), table.first_weight.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  auto repeated = std::unique(table.first_weight.begin(), table.first_weight.end(),
                              [](const auto& a, const auto& b) { return a.first == b.first; });
  table.first_weight.erase(repeated, table.first_weight.end());
  return table;
}

WeightTable read_weight_table(const std::string& path) {
  std::string text, problem;
  if (!read_input_file(path, kMaxInputFileBytes, &text, &problem)) {
    fatal_with_detail("Could not open file: " + path + " . exiting program.\n",
                      "vexa_gl: cannot read the weight file '" + path + "': " + problem + "; give a table with -weights FILE, " +
                          "e.g. the one installed with the tool: -weights " + installed_data_dir() + "/weight.def");
  }

  std::vector<WeightEntry> entries;
  std::string line;
  std::vector<std::string> words;
  // Lines end at a line feed; the last one needs none.
  for (size_t start = 0; start < text.size();) {
    size_t end = std::min(text.find('\n', start), text.size());
    line.assign(text, start, end - start);
    start = end + 1;
    words.clear();
    tokenize(line, &words, " ");
    if (words.size() < 2) continue;
    const DeviceKindInfo* kind = kind_of_key(words[0]);
    if (kind == nullptr) continue;
    if (kind->sized) {
      if (words.size() < 3) continue;
      entries.push_back({kind->kind, read_u16(words[1]), read_u16(words[2])});
    } else {
      entries.push_back({kind->kind, 0, read_u16(words[1])});
    }
  }
  return weight_table_of(std::move(entries), path);
}

void trace_weight_table(const WeightTable& table) {
  if (!tracing()) return;
  std::printf("Opening file: %s\n", table.file.c_str());
  std::printf("Created the following Node Weight entries:\n");
  for (const WeightEntry& e : table.entries) {
    std::printf("Device Type: %d, Size: %d, Weight: %d\n", static_cast<int>(e.kind), e.size, e.weight);
  }
}

int32_t find_weight(const WeightTable& table, DeviceKind kind, int32_t size) {
  uint32_t key = weight_key(kind, size);
  auto it = std::lower_bound(table.first_weight.begin(), table.first_weight.end(), key,
                             [](const auto& entry, uint32_t k) { return entry.first < k; });
  if (it == table.first_weight.end() || it->first != key) return -1;
  return it->second;
}

std::vector<int32_t> vertex_weights(const DataFlowGraph& graph, const WeightTable& table) {
  const uint32_t n = graph.vertex_count();
  std::vector<int32_t> weights(n);
  // Neighbouring vertices are mostly of one kind and size: the last answer is kept.
  uint32_t last_key = UINT32_MAX;
  int32_t last_weight = -1;
  for (uint32_t v = 0; v < n; ++v) {
    uint32_t key = weight_key(graph.kind[v], graph.size[v]);
    if (key != last_key) {
      last_weight = find_weight(table, graph.kind[v], graph.size[v]);
      if (last_weight < 0) missing_weight(table, graph.kind[v], graph.size[v]);
      last_key = key;
    }
    weights[v] = last_weight;
  }
  return weights;
}
