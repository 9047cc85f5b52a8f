#include "graph/lowering_trace.h"

#include <algorithm>
#include <cstdio>

#include "util/string_funcs.h"

namespace {

// Identities of nodes look like addresses, as the traces always showed them.
constexpr uint64_t kFirstNodeId = 0x55e400000000ull;
constexpr uint64_t kNodeIdStep = 0x60;

bool routing_vertex(const DataFlowGraph& g, uint32_t v) {
  return v < g.vertex_count() && is_routing_only(g.kind[v], g.twiddle_index[v]);
}

// Prefix sums over slots that are taken and given back.
struct SlotCounts {
  std::vector<int32_t> tree;  // tree[k - 1] holds the count over (k - lowbit(k), k]
  explicit SlotCounts(size_t n) : tree(n, 0) {}
  void add(size_t slot, int32_t v) {
    for (size_t k = slot + 1; k <= tree.size(); k += k & (~k + 1)) tree[k - 1] += v;
  }
  // Taken slots before `slot`.
  int32_t before(size_t slot) const {
    int32_t sum = 0;
    for (size_t k = slot; k > 0; k -= k & (~k + 1)) sum += tree[k - 1];
    return sum;
  }
};

// For every routing-only vertex, where the clean-up finds it in its child's parent list when it
// bypasses it (-1: it has no parent or no child, and nothing is bypassed). The clean-up takes the
// vertices in order; a routing-only vertex passes its child to its parent, so when it is bypassed its
// child is the nearest vertex downstream not yet bypassed. That child is a routing-only vertex, whose
// one parent it is, unless every routing-only vertex between it and the consumer came earlier: then
// the consumer's entry for that value is moved from its place to the end of its parent list.
std::vector<int32_t> bypass_positions(const DataFlowGraph& g) {
  const uint32_t n = g.vertex_count();
  std::vector<int32_t> position(n, -1);
  // The bypass that moves a consumer's entry: which entry, at the time of which vertex.
  std::vector<uint32_t> moved_entry(n, UINT32_MAX);
  std::vector<uint32_t> moves(n, 0);
  for (uint32_t consumer = 0; consumer < n; ++consumer) {
    if (routing_vertex(g, consumer)) continue;
    for (uint32_t e = g.parent_begin[consumer]; e < g.parent_begin[consumer + 1]; ++e) {
      int64_t latest = -1;
      for (uint32_t w = g.parent[e]; routing_vertex(g, w);) {
        if (g.parents(w).empty()) break;
        if (w > latest) {
          moved_entry[w] = e;
          ++moves[consumer];
          latest = w;
        } else {
          position[w] = 0;
        }
        w = g.parents(w)[0];
      }
    }
  }
  // Every consumer's parent list in slots: its entries first, then one slot per move to its end.
  std::vector<uint64_t> first_slot(static_cast<size_t>(n) + 1, 0);
  for (uint32_t v = 0; v < n; ++v) first_slot[v + 1] = first_slot[v] + g.parents(v).size() + moves[v];
  SlotCounts taken(first_slot[n]);
  std::vector<uint64_t> slot_of(g.parent.size());
  std::vector<uint32_t> owner(g.parent.size());
  for (uint32_t v = 0; v < n; ++v) {
    for (uint32_t e = g.parent_begin[v]; e < g.parent_begin[v + 1]; ++e) {
      slot_of[e] = first_slot[v] + (e - g.parent_begin[v]);
      owner[e] = v;
      taken.add(slot_of[e], 1);
    }
  }
  std::vector<uint32_t> moved(n, 0);
  for (uint32_t w = 0; w < n; ++w) {
    if (moved_entry[w] == UINT32_MAX) continue;
    const uint32_t e = moved_entry[w], consumer = owner[e];
    position[w] = taken.before(slot_of[e]) - taken.before(first_slot[consumer]);
    taken.add(slot_of[e], -1);
    slot_of[e] = first_slot[consumer] + g.parents(consumer).size() + moved[consumer]++;
    taken.add(slot_of[e], 1);
  }
  return position;
}

}  // namespace

void trace_lowering_walk(const PartArena& parts, int32_t p) {
  std::printf("In COMP_TO_NODES ======== \n");
  const Part& x = parts.part(p);
  if (x.kind == PartKind::kLeaf) return;
  for (int32_t d = 0; d < x.device_count; ++d) trace_lowering_walk(parts, parts.sub_part(p, d));
  if (x.kind == PartKind::kProduct) std::printf("COMP_TO_NODES: INTERCONNECTING PORTS\n");
  std::printf("COMP_TO_NODES: FINISHED\n");
}

std::string bound_nodes_info(const PartArena& parts, int32_t top, const DataFlowGraph& g) {
  std::printf("GET_GNODE_INFO(): Begin\n");
  const Part& t = parts.part(top);
  const uint32_t first = g.vertex_count() - 1 - static_cast<uint32_t>(t.in_count + t.out_count);
  auto node = [&g](std::span<const uint32_t> ends) { return ends.empty() ? "0" : vertex_trace_id(g, ends[0]); };
  std::string s = format("Component: [%llx]", static_cast<unsigned long long>(t.id));
  s += t.kind == PartKind::kProduct ? " HORIZONTAL\n" : " VERTICAL\n";
  s += format("In_Ports:%d  Out_Ports:%d\n", t.in_count, t.out_count);
  for (int32_t i = 0; i < t.in_count; ++i) {
    s += format("[%d]\tN:[%s]\t", i, node(g.children(first + i)).c_str());
    s += i < t.out_count ? "N:[" + node(g.parents(first + t.in_count + i)) + "]" : "---";
    s += '\n';
  }
  return s;
}

void trace_terminals(const DataFlowGraph& g, int32_t inputs, int32_t outputs) {
  std::printf("CONNECT IO: number of ports %d\n", inputs);
  const uint32_t first = g.vertex_count() - 1 - static_cast<uint32_t>(inputs + outputs);
  for (int32_t i = 0; i < inputs + outputs; ++i) {
    std::printf("CONNECT IO: Adding %s nodes [%s]\n", i < inputs ? "INPUT" : "OUTPUT",
                vertex_trace_id(g, first + static_cast<uint32_t>(i)).c_str());
  }
}

void trace_cleanup(const DataFlowGraph& g, int64_t output_stage) {
  const std::vector<int32_t> position = bypass_positions(g);
  const uint32_t listed = g.vertex_count() - 1;  // every vertex but the root
  for (uint32_t v = 0; v < listed; ++v) {
    std::printf("hide_weightless_nodes: [%s]:%d\n", vertex_trace_id(g, v).c_str(), static_cast<int>(g.kind[v]));
    if (position[v] >= 0) std::printf("Located edge to erase at %d\n", position[v]);
  }
  // The stages of the vertices that stay, renumbered densely from 0 in their order.
  int64_t lo = 0, hi = output_stage;
  for (uint32_t v = 0; v < listed; ++v) {
    if (routing_vertex(g, v)) continue;
    std::printf("[%s] adding to stage:%d\n", vertex_trace_id(g, v).c_str(), g.stage[v]);
    lo = std::min<int64_t>(lo, g.stage[v]);
    hi = std::max<int64_t>(hi, g.stage[v]);
  }
  std::vector<int32_t> number(static_cast<size_t>(hi - lo + 1), -1);
  for (uint32_t v = 0; v < listed; ++v) {
    if (!routing_vertex(g, v)) number[static_cast<size_t>(g.stage[v] - lo)] = 0;
  }
  int32_t next = 0;
  for (size_t s = 0; s < number.size(); ++s) {
    if (number[s] < 0) continue;
    number[s] = next;
    std::printf("[%d] stage:%d is not empty\n", next++, static_cast<int>(lo + static_cast<int64_t>(s)));
  }
  for (uint32_t v = 0; v < listed; ++v) {
    if (routing_vertex(g, v)) continue;
    std::printf("node[%s] is in stage %d\n", vertex_trace_id(g, v).c_str(),
                number[static_cast<size_t>(g.stage[v] - lo)]);
  }
}

std::vector<uint64_t> name_vertices(DataFlowGraph& g) {
  std::vector<uint64_t> kept;
  g.trace_id.resize(g.vertex_count());
  for (uint32_t v = 0; v < g.vertex_count(); ++v) {
    g.trace_id[v] = kFirstNodeId + kNodeIdStep * v;
    if (!routing_vertex(g, v)) kept.push_back(g.trace_id[v]);
  }
  return kept;
}
