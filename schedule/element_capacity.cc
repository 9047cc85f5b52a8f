/*
 * Collects the distinct kinds and sizes of work in a graph and rates every element for each of
 * them from the units the resource file gives it.
 */
#include "schedule/element_capacity.h"

#include <set>
#include <utility>

#include "components/device_kind.h"

ElementCapacities element_capacities(const Resources& resources, const PartitionGraph& graph, int32_t element_count) {
  // The set drops repeats and fixes the order of the result: by kind, then by size.
  std::set<std::pair<int32_t, int32_t>> kinds;
  for (int32_t v = 0; v < graph.vertex_count; ++v) {
    if (v != graph.root && graph.weight[static_cast<size_t>(v)] > 0) {
      kinds.insert({graph.kind[static_cast<size_t>(v)], graph.size[static_cast<size_t>(v)]});
    }
  }
  ElementCapacities capacities;
  for (auto [kind, size] : kinds) {
    KindCapacity c;
    c.kind = kind;
    c.size = size;
    c.per_element.assign(static_cast<size_t>(element_count), 0.0);
    for (int32_t e = 0; e < element_count; ++e) {
      // The file sizes transform blocks only.
      const DeviceKindInfo* info = device_kind_info(kind);
      bool block = info != nullptr && info->sized;
      // Other kinds are looked up with size 0, though c.size keeps the vertex's own.
      const UnitSpec* units = find_units(resources, e, kind, block ? size : 0);
      if (units == nullptr || units->count <= 0) continue;
      double busy = units->pipelined ? 1.0 : static_cast<double>(units->latency);
      // Three blocking units of latency 4 give 3 / 4 = 0.75 operations per cycle.
      c.per_element[static_cast<size_t>(e)] = static_cast<double>(units->count) / busy;
    }
    capacities.push_back(std::move(c));
  }
  return capacities;
}
