// The cleaned data-flow graph in compact form: one array per vertex field and the edges in
// compressed lists, with 32-bit vertex numbers. Everything after the clean-up reads this.
#ifndef VEXA_GRAPH_DATA_FLOW_GRAPH_H_
#define VEXA_GRAPH_DATA_FLOW_GRAPH_H_

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "components/device_kind.h"

/// An allocator whose resize() leaves new elements of plain types uninitialised, for arrays that
/// are sized first and filled after: zeroes would be written only to be overwritten, and a large
/// array's memory is then first touched as it is filled, not all at once when it is sized.
template <class T>
struct FillLaterAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = FillLaterAllocator<U>;
  };
  FillLaterAllocator() = default;
  template <class U>
  FillLaterAllocator(const FillLaterAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};
template <class T>
using FilledLater = std::vector<T, FillLaterAllocator<T>>;

/// Vertices are numbered from 0 in the vertex order of NAME.gph; the root (kRoot), when there is
/// one, is the last vertex. Arrays indexed by vertex have vertex_count() entries.
struct DataFlowGraph {
  /// Device kind, operation size, twiddle index (0 for other kinds), stage and level of each vertex.
  FilledLater<DeviceKind> kind;
  FilledLater<int32_t> size;
  FilledLater<int32_t> twiddle_index;
  FilledLater<int32_t> stage;
  FilledLater<int32_t> level;

  /// Edge u -> v, with repetitions, in the order of u's child list and of v's parent list: the children
  /// of u are child[child_begin[u] .. child_begin[u + 1]), the parents of v likewise.
  FilledLater<uint32_t> child_begin{0};
  FilledLater<uint32_t> child;
  FilledLater<uint32_t> parent_begin{0};
  FilledLater<uint32_t> parent;

  /// Traced runs only: the identity the trace lines show for each vertex.
  std::vector<uint64_t> trace_id;

  uint32_t vertex_count() const { return static_cast<uint32_t>(kind.size()); }
  bool has_root() const { return !kind.empty() && kind.back() == DEV_ROOT; }
  /// The root's vertex number; only when has_root().
  uint32_t root() const { return vertex_count() - 1; }
  uint64_t edge_count() const { return child.size(); }
  std::span<const uint32_t> children(uint32_t v) const {
    return {child.data() + child_begin[v], child.data() + child_begin[v + 1]};
  }
  std::span<const uint32_t> parents(uint32_t v) const {
    return {parent.data() + parent_begin[v], parent.data() + parent_begin[v + 1]};
  }
};

/// The identity the trace lines show for vertex v: its trace identity in hexadecimal when the graph has
/// them, else "vertex V".
std::string vertex_trace_id(const DataFlowGraph& g, uint32_t v);

/// The trace line that describes vertex v: "Node [ID] Type: T Size: S Index: I", then a line of its
/// children and a line of its parents when it has any.
std::string traced_vertex_info(const DataFlowGraph& g, uint32_t v);

#endif  // VEXA_GRAPH_DATA_FLOW_GRAPH_H_
