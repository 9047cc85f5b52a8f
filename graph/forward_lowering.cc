#include "graph/forward_lowering.h"

#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "components/part_arena.h"
#include "util/string_funcs.h"

namespace {

// Where the value of one port goes (an input) or comes from (an output). Without the flag, `ref` is
// the number of the weighted vertex that takes or makes the value; with it, the value only passes
// through weightless elements of the part, and `ref` is the port on the part's other side where it
// leaves (for an input) or whence it came (for an output).
//
// `time` orders the edges that the clean-up would pass on: 0 when the value passed no weightless
// element, else 1 + the largest depth-first position of one it passed. The clean-up resolves a chain
// of weightless elements when it reaches the last of them in list order, and appends the bypassing
// edge then; so a vertex's child and parent lists hold first its direct edges, in the order lowering
// made them, then its bypassing edges, in the order of their times.
constexpr uint32_t kPassThrough = 0x80000000u;

struct Binding {
  uint32_t ref = 0;
  uint32_t time = 0;
};

bool passes(Binding b) { return (b.ref & kPassThrough) != 0; }
uint32_t port_of(Binding b) { return b.ref & ~kPassThrough; }

struct Edge {
  uint32_t from;
  uint32_t to;
  uint32_t time;
};

// Where the bindings of a part's ports are written. A pass-through names a port by its place in the
// arrays: the windows start at in_base and out_base there.
struct Window {
  Binding* in = nullptr;
  Binding* out = nullptr;
  uint32_t in_base = 0;
  uint32_t out_base = 0;
};

// One instance of a part being lowered: where it sits and the bindings of its ports.
struct Frame {
  int32_t part = 0;
  int64_t stage = 0;
  int64_t level = 0;
  uint64_t vertex_base = 0;
  uint64_t position_base = 0;
  int32_t next = 0;
  // A product lowers its deeper part first, so that few bindings wait along the way.
  bool second_first = false;
  // The device being lowered.
  int32_t current = 0;
  // A replica layer: the number of edges made before its first copy was entered.
  size_t edge_mark = 0;
  std::vector<Binding> in, out;
  // Where the bindings go: the frame's own arrays, or, for a part of a direct sum or of a wrapper, the
  // window of its ports in the arrays of the frame that holds them, so that a column of many parts is
  // not copied up level by level.
  bool windowed = false;
  Window at;
  // The part of a product lowered first, kept until the other one is lowered and the two are joined.
  std::vector<Binding> stash_in, stash_out;
};

// Sorts edges[first, last) by time in place, most significant digit first: each pass puts the
// edges in 2^11 buckets of one 11-bit digit of their time (cycles of swaps, no second array), so
// that the write fronts of a pass stay in cache, and then sorts each large bucket by the next digit.
void sort_by_time(Edge* first, Edge* last, int shift) {
  constexpr int kDigitBits = 11;
  constexpr size_t kBuckets = size_t{1} << kDigitBits;
  // A pass costs as much as a few thousand edges; fewer are sorted directly.
  if (last - first <= static_cast<long>(2 * kBuckets)) {
    std::sort(first, last, [](const Edge& x, const Edge& y) { return x.time < y.time; });
    return;
  }
  auto digit = [shift](const Edge& e) { return (e.time >> shift) & (kBuckets - 1); };
  std::vector<size_t> start(kBuckets + 1, 0);
  for (const Edge* e = first; e != last; ++e) ++start[digit(*e) + 1];
  for (size_t b = 0; b < kBuckets; ++b) start[b + 1] += start[b];
  std::vector<size_t> next(start.begin(), start.end() - 1);
  for (size_t b = 0; b < kBuckets; ++b) {
    while (next[b] < start[b + 1]) {
      size_t target = digit(first[next[b]]);
      if (target == b) {
        ++next[b];
      } else {
        std::swap(first[next[b]], first[next[target]++]);
      }
    }
  }
  if (shift == 0) return;
  int lower = shift > kDigitBits ? shift - kDigitBits : 0;
  for (size_t b = 0; b < kBuckets; ++b) {
    if (start[b + 1] - start[b] > 1) sort_by_time(first + start[b], first + start[b + 1], lower);
  }
}

void sort_by_time(std::vector<Edge>& edges) {
  uint32_t highest = 0;
  for (const Edge& e : edges) highest = std::max(highest, e.time);
  int bits = 0;
  while (bits < 32 && (highest >> bits) != 0) ++bits;
  sort_by_time(edges.data(), edges.data() + edges.size(), bits > 11 ? bits - 11 : 0);
}

// The port of a composite part that reaches port `pin` of one of its devices: base + pin * stride,
// for every layout (a direct sum shifts the second part's ports, a replica layer places a copy's
// ports in a block or at a stride). Taken once per device instead of once per port.
struct PortMap {
  int64_t base;
  int64_t stride;
  size_t at(uint32_t pin) const { return static_cast<size_t>(base + stride * static_cast<int64_t>(pin)); }
};

PortMap in_port_map(const PartArena& parts, int32_t p, int32_t d) {
  int64_t base = parts.in_port_reaching(p, d, 0);
  return {base, parts.in_port_reaching(p, d, 1) - base};
}

PortMap out_port_map(const PartArena& parts, int32_t p, int32_t d) {
  int64_t base = parts.out_port_reaching(p, d, 0);
  return {base, parts.out_port_reaching(p, d, 1) - base};
}

// Binding arrays up to this size stay with their frame; larger ones go back to the spares.
constexpr size_t kSmallBindings = 1 << 12;

class Lowerer {
 public:
  Lowerer(const PartArena& parts, Lowering mode) : parts_(parts), every_device_(mode == Lowering::kEveryDevice) {}

  Result<DataFlowGraph> run(int32_t top);

 private:
  Frame& push(int32_t part, int64_t stage, int64_t level, uint64_t vertex_base, uint64_t position_base,
              const Window* window);
  // The vertices that the expansion of `x` makes.
  uint64_t vertices_in(const Part& x) const { return every_device_ ? x.leaf_devices : x.weighted_devices; }
  void lower_leaf(Frame& f);
  void enter_next_device(size_t at);
  void deliver(size_t child_at);
  void place_device_bindings(const Frame& f, PortMap in_map, PortMap out_map, const std::vector<Binding>& in,
                             const std::vector<Binding>& out, uint32_t vertex_shift, uint32_t time_shift);
  void lower_leaf_copies(Frame& f);
  void copy_vertices(size_t model, size_t count, size_t shift, int32_t level_shift);
  void place_copies(Frame& f, const std::vector<Binding>& in, const std::vector<Binding>& out, size_t edge_begin);
  void join_product(Frame& f, std::vector<Binding>& a_in, const std::vector<Binding>& a_out,
                    const std::vector<Binding>& b_in, std::vector<Binding>& b_out);
  // Sizes `bindings` for n ports, from a spare array when it has too little room.
  void size_bindings(std::vector<Binding>& bindings, size_t n);
  // Moves the large arrays of a finished frame to the spares, so that only the bindings that wait are
  // held, not the largest ever seen at each depth, and so that the next frames take warm memory
  // instead of fresh pages.
  void recycle_large(Frame& f);
  void emit(uint32_t from, uint32_t to, uint32_t time) { edges_.push_back(Edge{from, to, time}); }
  void set_vertex(uint64_t v, DeviceKind kind, int32_t size, int32_t index, int64_t stage, int64_t level) {
    graph_.kind[v] = kind;
    graph_.size[v] = size;
    graph_.twiddle_index[v] = index;
    graph_.stage[v] = static_cast<int32_t>(stage);
    graph_.level[v] = static_cast<int32_t>(level);
  }
  void connect_terminals(const Frame& top);
  Status build_lists();
  void renumber_stages();

  const PartArena& parts_;
  // Every device a vertex, no value forwarded, stages as entered: the graph before the clean-up.
  const bool every_device_;
  std::vector<Frame> frames_;
  size_t depth_ = 0;
  std::vector<Edge> edges_;
  std::vector<Binding> device_binding_;
  Frame copy_;
  // Binding arrays of finished frames; few, since they are taken again by the frames that follow.
  std::vector<std::vector<Binding>> spare_;
  // Every vertex of the run, in vertex order: the weighted devices, the terminals, the root.
  DataFlowGraph graph_;
  uint64_t vertex_count_ = 0;
  // The stage of the output terminals, before the renumbering.
  int64_t output_stage_ = 0;
};

Frame& Lowerer::push(int32_t part, int64_t stage, int64_t level, uint64_t vertex_base, uint64_t position_base,
                     const Window* window) {
  if (depth_ == frames_.size()) frames_.emplace_back();
  Frame& f = frames_[depth_++];
  const Part& p = parts_.part(part);
  f.part = part;
  f.stage = stage;
  f.level = level;
  f.vertex_base = vertex_base;
  f.position_base = position_base;
  f.next = 0;
  f.current = 0;
  f.windowed = window != nullptr;
  if (f.windowed) f.at = *window;
  if (p.kind == PartKind::kProduct) {
    // The deeper part first: its bindings are the ones that would wait longest.
    f.second_first = parts_.part(p.second).depth > parts_.part(p.first).depth;
  } else if (!f.windowed) {
    // Every port's binding is written before it is read, so the arrays are not cleared.
    size_bindings(f.in, static_cast<size_t>(p.in_count));
    size_bindings(f.out, static_cast<size_t>(p.out_count));
    f.at = Window{f.in.data(), f.out.data(), 0, 0};
  }
  return f;
}

void Lowerer::size_bindings(std::vector<Binding>& bindings, size_t n) {
  if (bindings.capacity() < n) {
    // The smallest spare that holds n ports; the array given up takes its place when it is large.
    size_t best = spare_.size();
    for (size_t k = 0; k < spare_.size(); ++k) {
      if (spare_[k].capacity() >= n && (best == spare_.size() || spare_[k].capacity() < spare_[best].capacity())) {
        best = k;
      }
    }
    if (best < spare_.size()) {
      std::swap(bindings, spare_[best]);
      if (spare_[best].capacity() <= kSmallBindings) {
        spare_[best] = std::move(spare_.back());
        spare_.pop_back();
      }
    }
  }
  bindings.resize(n);
}

void Lowerer::recycle_large(Frame& f) {
  for (std::vector<Binding>* v : {&f.in, &f.out, &f.stash_in, &f.stash_out}) {
    if (v->capacity() > kSmallBindings) {
      spare_.push_back(std::move(*v));
      *v = std::vector<Binding>();
    }
  }
}

void Lowerer::lower_leaf(Frame& f) {
  const Part& p = parts_.part(f.part);
  // Vertices of a vertical leaf part sit below the level it moved itself to.
  int64_t level = f.level + p.device_count;
  device_binding_.resize(static_cast<size_t>(p.device_count));
  uint64_t number = f.vertex_base;
  for (int32_t d = 0; d < p.device_count; ++d) {
    LeafDevice dev = parts_.leaf_device(f.part, d);
    if (!every_device_ && is_routing_only(dev.kind, dev.index)) {
      device_binding_[static_cast<size_t>(d)] =
          Binding{kPassThrough, static_cast<uint32_t>(f.position_base + static_cast<uint64_t>(d) + 1)};
      continue;
    }
    set_vertex(number, dev.kind, dev.size, dev.index, f.stage, level + d);
    device_binding_[static_cast<size_t>(d)] = Binding{static_cast<uint32_t>(number++), 0};
  }
  // A weightless element is a single-pin device: its input port and its device share a number,
  // and its value leaves by the output port that names it.
  const Window at = f.at;
  for (int32_t i = 0; i < p.in_count; ++i) {
    int32_t d = parts_.in_target(f.part, i).device;
    Binding b = device_binding_[static_cast<size_t>(d)];
    if (passes(b)) b.ref = kPassThrough | (at.out_base + static_cast<uint32_t>(parts_.out_port_of_device(f.part, d)));
    at.in[i] = b;
  }
  for (int32_t j = 0; j < p.out_count; ++j) {
    int32_t d = parts_.out_target(f.part, j).device;
    Binding b = device_binding_[static_cast<size_t>(d)];
    if (passes(b)) b.ref = kPassThrough | (at.in_base + static_cast<uint32_t>(d));
    at.out[j] = b;
  }
}

void Lowerer::enter_next_device(size_t at) {
  Frame& f = frames_[at];
  const Part& p = parts_.part(f.part);
  int32_t d = f.next++;
  if (p.kind == PartKind::kProduct && f.second_first) d = 1 - d;
  f.current = d;
  f.edge_mark = edges_.size();
  int32_t sub = parts_.sub_part(f.part, d);
  int64_t stage = f.stage, level = f.level;
  uint64_t vertex_base = f.vertex_base, position_base = f.position_base;
  // The parts of a direct sum or a wrapper write into their window of its arrays.
  Window window{};
  const bool windowed = p.kind == PartKind::kDirectSum || p.kind == PartKind::kWrapper;
  if (windowed) {
    uint32_t in_off = static_cast<uint32_t>(parts_.in_port_reaching(f.part, d, 0));
    uint32_t out_off = static_cast<uint32_t>(parts_.out_port_reaching(f.part, d, 0));
    window = Window{f.at.in + in_off, f.at.out + out_off, f.at.in_base + in_off, f.at.out_base + out_off};
  }
  if (d > 0) {
    // Everything the devices before this one hold comes first, in depth-first order.
    const Part& before = parts_.part(p.first);
    uint64_t count = p.kind == PartKind::kReplicas ? static_cast<uint64_t>(d) : 1;
    vertex_base += vertices_in(before) * count;
    position_base += before.leaf_devices * count;
    if (p.kind == PartKind::kProduct) {
      stage += before.stage_span;  // the parts of a chain follow one another
    } else {
      level += before.level_span * static_cast<int64_t>(count);  // the parts of a column are stacked
    }
  }
  push(sub, stage, level, vertex_base, position_base, windowed ? &window : nullptr);
}

void Lowerer::join_product(Frame& f, std::vector<Binding>& a_in, const std::vector<Binding>& a_out,
                           const std::vector<Binding>& b_in, std::vector<Binding>& b_out) {
  // Output k of the first part feeds input k of the second: an edge when both ends are vertices.
  for (size_t k = 0; k < a_out.size(); ++k) {
    Binding a = a_out[k], b = b_in[k];
    if (!passes(a) && !passes(b)) emit(a.ref, b.ref, std::max(a.time, b.time));
  }
  // The product's inputs are the first part's, its outputs the second part's, with the values that
  // pass through one part followed into the other.
  for (Binding& x : a_in) {
    if (!passes(x)) continue;
    Binding b = b_in[port_of(x)];
    x = Binding{b.ref, std::max(x.time, b.time)};
  }
  for (Binding& y : b_out) {
    if (!passes(y)) continue;
    Binding a = a_out[port_of(y)];
    y = Binding{a.ref, std::max(y.time, a.time)};
  }
  if (!f.windowed) {
    std::swap(f.in, a_in);
    std::swap(f.out, b_out);
    return;
  }
  // A product inside a direct sum or a wrapper: its bindings go into its window there.
  for (size_t i = 0; i < a_in.size(); ++i) {
    Binding x = a_in[i];
    if (passes(x)) x.ref = kPassThrough | (f.at.out_base + port_of(x));
    f.at.in[i] = x;
  }
  for (size_t j = 0; j < b_out.size(); ++j) {
    Binding y = b_out[j];
    if (passes(y)) y.ref = kPassThrough | (f.at.in_base + port_of(y));
    f.at.out[j] = y;
  }
}

void Lowerer::deliver(size_t child_at) {
  Frame& child = frames_[child_at];
  Frame& f = frames_[child_at - 1];
  const Part& p = parts_.part(f.part);
  int32_t d = f.current;
  if (p.kind == PartKind::kProduct) {
    if (f.next == 1) {
      std::swap(f.stash_in, child.in);
      std::swap(f.stash_out, child.out);
    } else if (d == 1) {
      join_product(f, f.stash_in, f.stash_out, child.in, child.out);
    } else {
      join_product(f, child.in, child.out, f.stash_in, f.stash_out);
    }
    return;
  }
  if (p.kind == PartKind::kReplicas) {
    // Only the first copy was lowered; the others are made from it.
    place_copies(f, child.in, child.out, f.edge_mark);
    f.next = p.device_count;
  }
  // The parts of a direct sum or a wrapper wrote their bindings into place.
}

void Lowerer::place_device_bindings(const Frame& f, PortMap in_map, PortMap out_map, const std::vector<Binding>& in,
                                    const std::vector<Binding>& out, uint32_t vertex_shift, uint32_t time_shift) {
  // An input port's value that passes through the device leaves by one of its outputs, and the
  // other way round: a pass-through is renamed to the part's port on the other side, by its place in
  // the arrays the frame writes into.
  auto place = [vertex_shift, time_shift](const std::vector<Binding>& from, PortMap own_side, PortMap other_side,
                                          uint32_t other_base, Binding* to) {
    other_side.base += other_base;
    for (size_t pin = 0; pin < from.size(); ++pin) {
      Binding b = from[pin];
      if (passes(b)) {
        b.ref = kPassThrough | static_cast<uint32_t>(other_side.at(port_of(b)));
      } else {
        b.ref += vertex_shift;
      }
      if (b.time != 0) b.time += time_shift;
      to[own_side.at(static_cast<uint32_t>(pin))] = b;
    }
  };
  place(in, in_map, out_map, f.at.out_base, f.at.in);
  place(out, out_map, in_map, f.at.in_base, f.at.out);
}

void Lowerer::copy_vertices(size_t model, size_t count, size_t shift, int32_t level_shift) {
  // Most copies hold one or two vertices: a plain loop, not a call per field.
  auto copy_field = [&](auto& field) {
    for (size_t k = 0; k < count; ++k) field[model + shift + k] = field[model + k];
  };
  copy_field(graph_.kind);
  copy_field(graph_.size);
  copy_field(graph_.twiddle_index);
  copy_field(graph_.stage);
  for (size_t k = 0; k < count; ++k) graph_.level[model + shift + k] = graph_.level[model + k] + level_shift;
}

void Lowerer::place_copies(Frame& f, const std::vector<Binding>& in, const std::vector<Binding>& out,
                           size_t edge_begin) {
  // Every copy of a replica layer is its first copy moved down by whole copies: its vertices are
  // the first copy's at later levels, its edges and bindings name later vertices and later times,
  // and the edges come in the order lowering each copy would have made them.
  const Part& p = parts_.part(f.part);
  const Part& x = parts_.part(p.first);
  const size_t weighted = static_cast<size_t>(vertices_in(x));
  const size_t model = static_cast<size_t>(f.vertex_base);
  const size_t edge_end = edges_.size();
  // The ports of copy d are those of copy 0 moved by d whole steps of the layout.
  const PortMap in_first = in_port_map(parts_, f.part, 0), out_first = out_port_map(parts_, f.part, 0);
  const int64_t in_step = in_port_map(parts_, f.part, 1).base - in_first.base;
  const int64_t out_step = out_port_map(parts_, f.part, 1).base - out_first.base;
  for (int32_t d = 0; d < p.device_count; ++d) {
    const size_t vertex_shift = weighted * static_cast<size_t>(d);
    const uint32_t time_shift = static_cast<uint32_t>(x.leaf_devices * static_cast<uint64_t>(d));
    if (d > 0) {
      copy_vertices(model, weighted, vertex_shift, static_cast<int32_t>(x.level_span * d));
      for (size_t k = edge_begin; k < edge_end; ++k) {
        Edge e = edges_[k];
        e.from += static_cast<uint32_t>(vertex_shift);
        e.to += static_cast<uint32_t>(vertex_shift);
        if (e.time != 0) e.time += time_shift;
        edges_.push_back(e);
      }
    }
    PortMap in_map{in_first.base + in_step * d, in_first.stride};
    PortMap out_map{out_first.base + out_step * d, out_first.stride};
    place_device_bindings(f, in_map, out_map, in, out, static_cast<uint32_t>(vertex_shift), time_shift);
  }
}

void Lowerer::lower_leaf_copies(Frame& f) {
  const Part& p = parts_.part(f.part);
  const Part& x = parts_.part(p.first);
  Frame& first = copy_;
  first.part = p.first;
  first.stage = f.stage;
  first.level = f.level;
  first.vertex_base = f.vertex_base;
  first.position_base = f.position_base;
  size_bindings(first.in, static_cast<size_t>(x.in_count));
  size_bindings(first.out, static_cast<size_t>(x.out_count));
  first.at = Window{first.in.data(), first.out.data(), 0, 0};
  lower_leaf(first);
  place_copies(f, first.in, first.out, edges_.size());
}

void Lowerer::connect_terminals(const Frame& top) {
  uint32_t inputs = static_cast<uint32_t>(top.in.size());
  uint32_t outputs = static_cast<uint32_t>(top.out.size());
  uint32_t leaf_vertices = static_cast<uint32_t>(vertex_count_) - inputs - outputs - 1;
  for (uint32_t i = 0; i < inputs; ++i) set_vertex(leaf_vertices + i, DEV_INPUT, 0, 0, 0, i);
  for (uint32_t j = 0; j < outputs; ++j) {
    set_vertex(leaf_vertices + inputs + j, DEV_OUTPUT, 0, 0, output_stage_, j);
  }
  uint32_t root_number = static_cast<uint32_t>(vertex_count_ - 1);
  set_vertex(root_number, DEV_ROOT, 0, 0, 0, 0);
  for (uint32_t i = 0; i < inputs; ++i) {
    Binding b = top.in[i];
    uint32_t to = passes(b) ? leaf_vertices + inputs + port_of(b) : b.ref;
    emit(leaf_vertices + i, to, b.time);
    emit(root_number, leaf_vertices + i, 0);
  }
  for (uint32_t j = 0; j < outputs; ++j) {
    Binding b = top.out[j];
    if (!passes(b)) emit(b.ref, leaf_vertices + inputs + j, b.time);  // pass-throughs came with their input
  }
}

Status Lowerer::build_lists() {
  if (edges_.size() >= 0xFFFFFFFFull) {
    return Failure{"ERROR: The formula is too large: its graph has more edges than 32-bit edge numbers allow. "
                   "Good bye.\n",
                   format("vexa_gl: %llu edges", static_cast<unsigned long long>(edges_.size()))};
  }
  const size_t n = static_cast<size_t>(vertex_count_);
  auto& child_begin = graph_.child_begin;
  auto& parent_begin = graph_.parent_begin;
  // The lists are sized before the edges are counted, so that their memory is faulted in meanwhile.
  graph_.child.resize(edges_.size());
  graph_.parent.resize(edges_.size());
  // Counted, then filled with begin[v + 1] as v's cursor: it starts as the end of the lists before
  // v and ends as the end of v's own list, so no separate cursor array is needed. Both were sized
  // with the vertex arrays.
  std::fill(child_begin.begin(), child_begin.end(), 0);
  std::fill(parent_begin.begin(), parent_begin.end(), 0);
  for (const Edge& e : edges_) {
    if (e.from + 2 <= n) ++child_begin[e.from + 2];
    if (e.to + 2 <= n) ++parent_begin[e.to + 2];
  }
  for (size_t v = 2; v <= n; ++v) {
    child_begin[v] += child_begin[v - 1];
    parent_begin[v] += parent_begin[v - 1];
  }
  auto place = [this](const Edge& e) {
    graph_.child[graph_.child_begin[e.from + 1]++] = e.to;
    graph_.parent[graph_.parent_begin[e.to + 1]++] = e.from;
  };
  // Direct edges in the order they were made; the bypassing ones after all of them, by time.
  size_t chained = 0;
  for (const Edge& e : edges_) {
    if (e.time != 0) {
      edges_[chained++] = e;
    } else {
      place(e);
    }
  }
  edges_.resize(chained);
  sort_by_time(edges_);
  for (const Edge& e : edges_) place(e);
  std::vector<Edge>().swap(edges_);
  return done();
}

void Lowerer::renumber_stages() {
  // The stages of every vertex but the root, renumbered densely from 0 in their order; the table
  // covers stage 0 to the output terminals' stage and every stage present.
  const size_t count = static_cast<size_t>(vertex_count_ - 1);
  auto& stage = graph_.stage;
  int64_t lo = 0, hi = output_stage_;
  for (size_t v = 0; v < count; ++v) {
    lo = std::min<int64_t>(lo, stage[v]);
    hi = std::max<int64_t>(hi, stage[v]);
  }
  std::vector<int32_t> table(static_cast<size_t>(hi - lo + 1), 0);
  for (size_t v = 0; v < count; ++v) table[static_cast<size_t>(stage[v] - lo)] = 1;
  int32_t next = 0;
  for (int32_t& t : table) t = t != 0 ? next++ : 0;
  for (size_t v = 0; v < count; ++v) stage[v] = table[static_cast<size_t>(stage[v] - lo)];
}

Result<DataFlowGraph> Lowerer::run(int32_t top) {
  const Part& t = parts_.part(top);
  output_stage_ = output_stage_of(parts_, top);
  vertex_count_ = vertices_in(t) + static_cast<uint64_t>(t.in_count) + static_cast<uint64_t>(t.out_count) + 1;
  const size_t n = static_cast<size_t>(vertex_count_);
  graph_.kind.resize(n);
  graph_.size.resize(n);
  graph_.twiddle_index.resize(n);
  graph_.stage.resize(n);
  graph_.level.resize(n);
  graph_.child_begin.resize(n + 1);
  graph_.parent_begin.resize(n + 1);
  edges_.reserve(static_cast<size_t>(t.weighted_out_pins) + 2 * static_cast<size_t>(t.in_count));
  push(top, 1, 0, 0, 0, nullptr);
  // Depth first over the instances of the parts, devices in order, as the tree would be walked.
  while (true) {
    size_t at = depth_ - 1;
    Frame& f = frames_[at];
    const Part& p = parts_.part(f.part);
    if (p.kind == PartKind::kLeaf) {
      lower_leaf(f);
    } else if (p.kind == PartKind::kReplicas && f.next == 0 && p.device_count > 0 &&
               parts_.part(p.first).kind == PartKind::kLeaf) {
      lower_leaf_copies(f);
    } else if (f.next < p.device_count) {
      enter_next_device(at);
      continue;
    }
    if (at == 0) break;
    deliver(at);
    recycle_large(frames_[at]);
    --depth_;
  }
  connect_terminals(frames_[0]);
  // The bindings are done with; the lists are built without them.
  std::vector<Frame>().swap(frames_);
  std::vector<Binding>().swap(device_binding_);
  copy_ = Frame{};
  std::vector<std::vector<Binding>>().swap(spare_);
  Status listed = build_lists();
  if (!listed) return listed.failure();
  if (!every_device_) renumber_stages();
  return std::move(graph_);
}

// Bytes available to this process: the kernel's estimate of memory available for new work, capped
// by an address-space limit when one is set.
uint64_t available_bytes() {
  uint64_t available = 0;
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  uint64_t value = 0;
  std::string unit;
  while (meminfo >> key >> value) {
    std::getline(meminfo, unit);
    if (key == "MemAvailable:") {
      available = value * 1024;
      break;
    }
  }
  struct rlimit limit {};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    uint64_t cap = static_cast<uint64_t>(limit.rlim_cur);
    if (available == 0 || cap < available) available = cap;
  }
  return available;
}


// The most port bindings that lowering part `top` holds at once. A frame holds its ports from its
// start, unless it writes into its window of a direct sum's or a wrapper's; a leaf also holds one
// binding per device, and a product the ports of the part it lowered first while it lowers the other.
// Sub-parts come before their parts in the arena, so one pass up to `top` sees every sub-part before
// the parts made of it. `own` is a part's peak when it holds its ports, `in_window` when it does not.
uint64_t peak_bindings(const PartArena& parts, int32_t top) {
  std::vector<uint64_t> own(static_cast<size_t>(top) + 1, 0), in_window(own.size(), 0);
  auto ports = [&](int32_t p) {
    const Part& x = parts.part(p);
    return static_cast<uint64_t>(x.in_count) + static_cast<uint64_t>(x.out_count);
  };
  for (int32_t p = 0; p <= top; ++p) {
    const Part& x = parts.part(p);
    const size_t at = static_cast<size_t>(p);
    switch (x.kind) {
      case PartKind::kLeaf:
        in_window[at] = static_cast<uint64_t>(x.device_count);
        break;
      case PartKind::kProduct: {
        bool second_first = parts.part(x.second).depth > parts.part(x.first).depth;
        int32_t early = second_first ? x.second : x.first, late = second_first ? x.first : x.second;
        // Its parts hold their ports; its own are theirs, swapped in when they are joined.
        in_window[at] = std::max(own[static_cast<size_t>(early)], ports(early) + own[static_cast<size_t>(late)]);
        break;
      }
      case PartKind::kDirectSum:
        in_window[at] = std::max(in_window[static_cast<size_t>(x.first)], in_window[static_cast<size_t>(x.second)]);
        break;
      case PartKind::kWrapper:
        in_window[at] = in_window[static_cast<size_t>(x.first)];
        break;
      case PartKind::kReplicas:
        in_window[at] = own[static_cast<size_t>(x.first)];
        break;
    }
    own[at] = in_window[at] + (x.kind == PartKind::kProduct ? 0 : ports(p));
  }
  return own[static_cast<size_t>(top)];
}

}  // namespace

LoweringEstimate estimate_lowering(const PartArena& parts, int32_t top) {
  const Part& t = parts.part(top);
  LoweringEstimate e;
  uint64_t ports = static_cast<uint64_t>(t.in_count) + static_cast<uint64_t>(t.out_count);
  e.vertices = t.weighted_devices + ports + 1;
  e.edges = t.weighted_out_pins + 2 * static_cast<uint64_t>(t.in_count);
  e.leaf_devices = t.leaf_devices;
  // Per vertex its five fields and the starts of its two lists; per edge its record while lowering
  // and its entries in both lists; the bindings held at once, twice for the spare arrays.
  const uint64_t per_vertex = sizeof(DeviceKind) + 4 * sizeof(int32_t) + 2 * sizeof(uint32_t);
  const uint64_t per_edge = sizeof(Edge) + 2 * sizeof(uint32_t);
  e.bytes = e.vertices * per_vertex + e.edges * per_edge + 2 * sizeof(Binding) * peak_bindings(parts, top);
  return e;
}

Status check_lowering_fits(const LoweringEstimate& e) {
  if (e.leaf_devices >= 0xFFFFFFF0ull || e.vertices >= 0x7FFFFFF0ull || e.edges >= 0xFFFFFFF0ull) {
    return Failure{
        format("ERROR: The formula is too large: %llu devices and %llu graph vertices (at most %u and %u). "
               "Good bye.\n",
               static_cast<unsigned long long>(e.leaf_devices), static_cast<unsigned long long>(e.vertices),
               0xFFFFFFF0u, 0x7FFFFFF0u),
        "vexa_gl: the data-flow graph of this formula needs more than 32-bit vertex and device numbers"};
  }
  uint64_t available = available_bytes();
  if (available != 0 && e.bytes > available) {
    double gib = 1024.0 * 1024.0 * 1024.0;
    return Failure{
        format("ERROR: The data-flow graph of this formula needs about %.1f GiB of memory, more than the "
               "%.1f GiB available. Good bye.\n",
               static_cast<double>(e.bytes) / gib, static_cast<double>(available) / gib),
        format("vexa_gl: %llu vertices and %llu edges", static_cast<unsigned long long>(e.vertices),
               static_cast<unsigned long long>(e.edges))};
  }
  return done();
}

int64_t output_stage_of(const PartArena& parts, int32_t top) { return 1 + parts.part(top).stage_span + 1; }

Result<DataFlowGraph> lower_to_graph(const PartArena& parts, int32_t top, Lowering mode) {
  Lowerer lowerer(parts, mode);
  return lowerer.run(top);
}
