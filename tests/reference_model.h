// An independent reference of the way from formula to graph, for tests: every component of the tree
// is an object of its own and every tensor product copies its operands; the tree is lowered into a
// graph of all its devices, and the clean-up then bypasses the routing-only nodes one at a time. It
// is written for clarity, not speed, from the rules of the component algebra alone, and it takes
// only the parsed formula from the tool.
#ifndef VEXA_TESTS_REFERENCE_MODEL_H_
#define VEXA_TESTS_REFERENCE_MODEL_H_

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "components/device_kind.h"
#include "expression/parser.h"
#include "expression/perm_literal.h"
#include "graph/data_flow_graph.h"
#include "util/string_funcs.h"

namespace reference {

struct Comp;

struct Port {
  int device = 0;
  int pin = 0;
  int node = -1;
};

struct Device {
  DeviceKind kind = DEV_I;
  int size = 1;
  int index = 0;
  std::unique_ptr<Comp> sub;  ///< set for a sub-component device
  int node = -1;
};

/// A component: vertical (devices side by side) or horizontal (devices in a chain).
struct Comp {
  std::vector<Port> in, out;
  std::vector<Device> devices;
  bool vertical = true;
  int stage = 0;
  int level = 0;
  bool leaf() const { return !devices.empty() && !devices[0].sub; }
};
using CompPtr = std::unique_ptr<Comp>;

inline CompPtr make(int in, int out) {
  auto c = std::make_unique<Comp>();
  c->in.resize(static_cast<size_t>(in));
  c->out.resize(static_cast<size_t>(out));
  return c;
}

inline void set(Port& p, int device, int pin) {
  p.device = device;
  p.pin = pin;
}

/// A leaf of `devices` devices of one kind, every port i on device i.
inline CompPtr one_device_per_port(int n, DeviceKind kind) {
  CompPtr c = make(n, n);
  c->devices.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    c->devices[i].kind = kind;
    set(c->in[i], i, 0);
    set(c->out[i], i, 0);
  }
  return c;
}

inline CompPtr clone(const Comp& c) {
  CompPtr r = make(0, 0);
  for (const Port& p : c.in) r->in.push_back(Port{p.device, p.pin, -1});
  for (const Port& p : c.out) r->out.push_back(Port{p.device, p.pin, -1});
  r->vertical = c.vertical;
  for (const Device& d : c.devices) {
    Device copy;
    copy.kind = d.kind;
    copy.size = d.size;
    copy.index = d.index;
    if (d.sub) copy.sub = clone(*d.sub);
    r->devices.push_back(std::move(copy));
  }
  return r;
}

inline Device holding(CompPtr c) {
  Device d;
  d.sub = std::move(c);
  return d;
}

/// a first, then b.
inline CompPtr mult(CompPtr a, CompPtr b) {
  CompPtr r = make(static_cast<int>(a->in.size()), static_cast<int>(b->out.size()));
  for (size_t i = 0; i < r->in.size(); ++i) set(r->in[i], 0, static_cast<int>(i));
  for (size_t i = 0; i < r->out.size(); ++i) set(r->out[i], 0, static_cast<int>(i));
  r->devices.push_back(holding(std::move(a)));
  r->devices.push_back(holding(std::move(b)));
  r->vertical = false;
  return r;
}

/// The argument takes the first ports.
inline CompPtr direct_sum(CompPtr receiver, CompPtr argument) {
  int b_in = static_cast<int>(argument->in.size()), b_out = static_cast<int>(argument->out.size());
  CompPtr r = make(b_in + static_cast<int>(receiver->in.size()), b_out + static_cast<int>(receiver->out.size()));
  for (int i = 0; i < static_cast<int>(r->in.size()); ++i) set(r->in[i], i < b_in ? 0 : 1, i < b_in ? i : i - b_in);
  for (int i = 0; i < static_cast<int>(r->out.size()); ++i) {
    set(r->out[i], i < b_out ? 0 : 1, i < b_out ? i : i - b_out);
  }
  r->devices.push_back(holding(std::move(argument)));
  r->devices.push_back(holding(std::move(receiver)));
  return r;
}

/// A vertical layer of `copies` copies of `c`: input port i on copy i / in_block, port i % in_block;
/// output port i on copy i % out_stride, port i / out_stride (or blocked by out_block when given).
inline CompPtr layer(const Comp& c, int copies, int in_block, int out_stride, int out_block = 0) {
  CompPtr r = make(copies * static_cast<int>(c.in.size()), copies * static_cast<int>(c.out.size()));
  for (int i = 0; i < static_cast<int>(r->in.size()); ++i) set(r->in[i], i / in_block, i % in_block);
  for (int i = 0; i < static_cast<int>(r->out.size()); ++i) {
    if (out_block > 0) {
      set(r->out[i], i / out_block, i % out_block);
    } else {
      set(r->out[i], i % out_stride, i / out_stride);
    }
  }
  for (int k = 0; k < copies; ++k) r->devices.push_back(holding(clone(c)));
  return r;
}

/// The tensor product argument ⊗ receiver, built from copies of both.
inline CompPtr kron(const Comp& a, const Comp& b) {
  const int a_in = static_cast<int>(a.in.size()), a_out = static_cast<int>(a.out.size());
  const int b_in = static_cast<int>(b.in.size());
  if (b.leaf() && b.devices[0].kind == DEV_U) {
    // The receiver, then a fan-out unit per port of it.
    return mult(clone(a), layer(b, a_in, 1, a_in));
  }
  if (b.leaf() && b.devices[0].kind == DEV_UT) {
    // b_in copies of the receiver side by side, then a fan-in unit per port of it.
    return mult(layer(a, b_in, std::max(1, a_in), b_in), layer(b, a_in, std::max(1, b_in), 0, 1));
  }
  return mult(layer(a, b_in, std::max(1, a_in), std::max(1, b_in)),
              layer(b, a_out, std::max(1, b_in), std::max(1, a_out)));
}

inline CompPtr wrap(CompPtr inner) {
  CompPtr r = make(static_cast<int>(inner->in.size()), static_cast<int>(inner->out.size()));
  for (size_t i = 0; i < r->in.size(); ++i) set(r->in[i], 0, static_cast<int>(i));
  for (size_t i = 0; i < r->out.size(); ++i) set(r->out[i], 0, static_cast<int>(i));
  r->devices.push_back(holding(std::move(inner)));
  return r;
}

inline CompPtr fan_out(int n) {
  CompPtr c = make(1, n);
  c->devices.resize(1);
  c->devices[0].kind = DEV_U;
  for (int j = 0; j < n; ++j) set(c->out[j], 0, j);
  return c;
}

inline CompPtr fan_in(int n) {
  CompPtr c = make(n, 1);
  c->devices.resize(1);
  c->devices[0].kind = DEV_UT;
  for (int i = 0; i < n; ++i) set(c->in[i], 0, i);
  return c;
}

/// Output port j of a permutation takes the value of input map[j].
inline CompPtr permutation(const std::vector<int>& map) {
  CompPtr c = one_device_per_port(static_cast<int>(map.size()), DEV_PERM);
  for (size_t j = 0; j < map.size(); ++j) c->out[j].device = map[j];
  return c;
}

inline CompPtr diagonal(const std::vector<int>& indices) {
  CompPtr c = one_device_per_port(static_cast<int>(indices.size()), DEV_T);
  for (size_t k = 0; k < indices.size(); ++k) c->devices[k].index = indices[k];
  return c;
}

inline std::vector<float> numbers(const std::string& row) {
  std::vector<float> v;
  std::string word;
  for (char ch : row + " ") {
    if (ch != ' ') {
      word += ch;
    } else if (!word.empty()) {
      v.push_back(static_cast<float>(read_double(word)));
      word.clear();
    }
  }
  return v;
}

inline CompPtr butterfly(int n) {
  // Copy every input twice, bring the copies of y and y + n/2 together, combine each pair.
  CompPtr identity = one_device_per_port(n, DEV_I);
  std::vector<int> pairing;
  for (int h = 0; h < 2; ++h) {
    for (int j = 0; j < n / 2; ++j) {
      pairing.push_back(h + 2 * j);
      pairing.push_back(h + 2 * j + n);
    }
  }
  return wrap(mult(mult(kron(*fan_out(2), *identity), permutation(pairing)), kron(*fan_in(2), *identity)));
}

/// A sparse matrix-vector product over the nonzero entries of the rows "(a b)(c d)...".
inline CompPtr matrix(const std::string& text) {
  std::vector<std::vector<float>> rows;
  for (size_t at = text.find('('); at != std::string::npos; at = text.find('(', at + 1)) {
    rows.push_back(numbers(text.substr(at + 1, text.find(')', at) - at - 1)));
  }
  if (rows.empty()) rows.push_back(numbers(text));
  const int r = static_cast<int>(rows.size()), q = static_cast<int>(rows[0].size());
  // Copies of each input in column-major order of the nonzero entries.
  CompPtr copies, sums;
  std::vector<int> column_start(static_cast<size_t>(q) + 1, 0);
  for (int col = 0; col < q; ++col) {
    int nonzero = 0;
    for (int row = 0; row < r; ++row) nonzero += rows[row][col] != 0.0f;
    column_start[col + 1] = column_start[col] + nonzero;
  }
  for (int col = q - 1; col >= 0; --col) {
    CompPtr unit = fan_out(column_start[col + 1] - column_start[col]);
    copies = copies ? direct_sum(std::move(copies), std::move(unit)) : std::move(unit);
  }
  std::vector<int> reorder, indices, seen(static_cast<size_t>(q), 0);
  for (int row = r - 1; row >= 0; --row) {
    int nonzero = 0;
    for (float f : rows[row]) nonzero += f != 0.0f;
    CompPtr unit = fan_in(nonzero);
    sums = sums ? direct_sum(std::move(sums), std::move(unit)) : std::move(unit);
  }
  for (int row = 0; row < r; ++row) {
    for (int col = 0; col < q; ++col) {
      if (rows[row][col] == 0.0f) continue;
      reorder.push_back(column_start[col] + seen[col]++);
      indices.push_back(static_cast<int>(rows[row][col]));
    }
  }
  return wrap(mult(mult(mult(std::move(copies), permutation(reorder)), diagonal(indices)), std::move(sums)));
}

inline CompPtr term(const TermNode& t) {
  struct Maker {
    CompPtr operator()(const IdentityTerm& x) { return one_device_per_port(x.size, DEV_I); }
    CompPtr operator()(const TransformTerm& x) {
      static constexpr DeviceKind kinds[] = {DEV_DFT, DEV_DHT, DEV_DCT};
      CompPtr c = make(x.size, x.size);
      c->devices.resize(1);
      c->devices[0].kind = kinds[static_cast<int>(x.transform)];
      c->devices[0].size = x.size;
      for (int i = 0; i < x.size; ++i) {
        set(c->in[i], 0, i);
        set(c->out[i], 0, i);
      }
      return c;
    }
    CompPtr operator()(const PermutationTerm& x) { return permutation(*read_permutation_literal(x.text, -1)); }
    CompPtr operator()(const TwiddleTerm& x) {
      int n = read_int(x.text.substr(0, x.text.rfind(',')));
      std::vector<int> indices;
      for (int k = 0; k < n; ++k) indices.push_back(k);
      return diagonal(indices);
    }
    CompPtr operator()(const FanOutTerm& x) { return fan_out(x.size); }
    CompPtr operator()(const FanInTerm& x) { return fan_in(x.size); }
    CompPtr operator()(const MatrixTerm& x) { return matrix(x.text); }
    CompPtr operator()(const DiagonalTerm& x) {
      std::vector<int> indices;
      for (float f : numbers(x.text)) indices.push_back(static_cast<int>(std::trunc(f)));
      return diagonal(indices);
    }
    CompPtr operator()(const ButterflyTerm& x) { return butterfly(x.size); }
    CompPtr operator()(const HalfTwiddleTerm& x) {
      std::vector<int> indices;
      for (int k = 0; k < x.size; ++k) indices.push_back(k < x.size / 2 ? 1 : k + 10);
      return diagonal(indices);
    }
  };
  return std::visit(Maker{}, t.value);
}

/// Evaluates a group: its operands from the right onto the stack, then its operators from the left,
/// each called on the right-hand operand with the left-hand one.
inline void evaluate(const Group& g, std::vector<CompPtr>& stack) {
  for (const Operand& operand : g.operands) {
    if (const TermNode* t = std::get_if<TermNode>(&operand)) {
      stack.push_back(term(*t));
    } else {
      evaluate(*std::get<std::unique_ptr<Group>>(operand), stack);
    }
  }
  for (const OperatorNode& op : g.operators) {
    CompPtr left = std::move(stack.back());
    stack.pop_back();
    CompPtr right = std::move(stack.back());
    stack.pop_back();
    if (op.op == Operation::kMult) stack.push_back(mult(std::move(right), std::move(left)));
    if (op.op == Operation::kDirectSum) stack.push_back(direct_sum(std::move(right), std::move(left)));
    if (op.op == Operation::kKron) stack.push_back(kron(*right, *left));
  }
}

/// The component of a well-formed formula.
inline CompPtr evaluate(const std::string& formula) {
  std::vector<CompPtr> stack;
  evaluate(*parse_formula(formula), stack);
  return std::move(stack.back());
}

/// Stages: a chain's parts follow one another, a column's start together; leaf devices take one.
inline int assign_stages(Comp& c, int start) {
  c.stage = start;
  int cur = c.leaf() ? start + 1 : start;
  for (Device& d : c.devices) {
    if (!d.sub) continue;
    cur = c.vertical ? std::max(cur, assign_stages(*d.sub, start)) : assign_stages(*d.sub, cur);
  }
  return cur;
}

/// Levels: a column's parts are stacked, a chain's start together; a column's leaf devices move its
/// own level down by one each.
inline int assign_levels(Comp& c, int level) {
  c.level = level;
  int max = level;
  for (Device& d : c.devices) {
    if (!c.vertical) {
      max = std::max(max, assign_levels(*d.sub, level));
    } else if (!d.sub) {
      ++c.level;
      ++max;
    } else {
      max = assign_levels(*d.sub, max);
    }
  }
  return max;
}

/// A graph of nodes with child and parent lists; `list` holds the nodes in order (not the root).
struct Graph {
  struct Node {
    DeviceKind kind;
    int size, index, stage, level;
    std::vector<int> children, parents;
    bool visible = true;
  };
  std::vector<Node> nodes;
  std::vector<int> list;
  int root = -1;

  int add(DeviceKind kind, int size, int index, int stage, int level) {
    nodes.push_back(Node{kind, size, index, stage, level, {}, {}});
    return static_cast<int>(nodes.size() - 1);
  }
  void edge(int from, int to) {
    nodes[from].children.push_back(to);
    nodes[to].parents.push_back(from);
  }
};

inline void lower(Comp& c, Graph& g) {
  if (c.leaf()) {
    for (size_t i = 0; i < c.devices.size(); ++i) {
      Device& d = c.devices[i];
      d.node = g.add(d.kind, d.size, d.index, c.stage, c.level + static_cast<int>(i));
      g.list.push_back(d.node);
    }
    for (Port& p : c.in) p.node = c.devices[p.device].node;
    for (Port& p : c.out) p.node = c.devices[p.device].node;
    return;
  }
  for (Device& d : c.devices) lower(*d.sub, g);
  if (c.vertical) {
    for (Port& p : c.in) p.node = c.devices[p.device].sub->in[p.pin].node;
    for (Port& p : c.out) p.node = c.devices[p.device].sub->out[p.pin].node;
    return;
  }
  for (Port& p : c.in) p.node = c.devices.front().sub->in[p.pin].node;
  for (Port& p : c.out) p.node = c.devices.back().sub->out[p.pin].node;
  for (size_t j = 0; j + 1 < c.devices.size(); ++j) {
    const Comp& from = *c.devices[j].sub;
    const Comp& to = *c.devices[j + 1].sub;
    for (size_t k = 0; k < from.out.size(); ++k) g.edge(from.out[k].node, to.in[k].node);
  }
}

/// The graph of every device of `formula`'s tree, with its terminals and root.
inline Graph every_device_graph(const std::string& formula, int* output_stage) {
  CompPtr top = evaluate(formula);
  *output_stage = assign_stages(*top, 1) + 1;
  assign_levels(*top, 0);
  Graph g;
  lower(*top, g);
  // The terminals are numbered after the devices and the root last; the edges come in the order of
  // the ports.
  std::vector<int> ins, outs;
  for (size_t i = 0; i < top->in.size(); ++i) ins.push_back(g.add(DEV_INPUT, 0, 0, 0, static_cast<int>(i)));
  for (size_t j = 0; j < top->out.size(); ++j) {
    outs.push_back(g.add(DEV_OUTPUT, 0, 0, *output_stage, static_cast<int>(j)));
  }
  g.root = g.add(DEV_ROOT, 0, 0, 0, 0);
  for (size_t i = 0; i < ins.size(); ++i) {
    g.edge(ins[i], top->in[i].node);
    g.edge(g.root, ins[i]);
    g.list.push_back(ins[i]);
  }
  for (size_t j = 0; j < outs.size(); ++j) {
    g.edge(top->out[j].node, outs[j]);
    g.list.push_back(outs[j]);
  }
  return g;
}

inline int remove_first(std::vector<int>& list, int n) {
  auto it = std::find(list.begin(), list.end(), n);
  if (it == list.end()) return -1;
  int at = static_cast<int>(it - list.begin());
  list.erase(it);
  return at;
}

/// Bypasses the routing-only nodes in list order and renumbers the stages; `lines` gets, per node
/// considered, "hide <node> <kind>" and, per bypassed edge, "at <position>".
inline void clean_up(Graph& g, int output_stage, std::vector<std::string>* lines = nullptr) {
  for (int n : g.list) {
    Graph::Node& node = g.nodes[n];
    if (lines) lines->push_back(format("hide %d %d", n, static_cast<int>(node.kind)));
    node.visible = !is_routing_only(node.kind, node.index);
    if (node.visible || node.parents.empty()) continue;
    int p = node.parents[0];
    for (int child : std::vector<int>(node.children)) {
      remove_first(g.nodes[child].children, n);
      int at = remove_first(g.nodes[child].parents, n);
      if (at >= 0 && lines) lines->push_back(format("at %d", at));
      g.edge(p, child);
    }
    remove_first(g.nodes[p].children, n);
  }
  std::erase_if(g.list, [&g](int n) { return !g.nodes[n].visible; });
  int hi = output_stage;
  for (int n : g.list) hi = std::max(hi, g.nodes[n].stage);
  std::vector<int> number(static_cast<size_t>(hi) + 1, -1);
  for (int n : g.list) number[g.nodes[n].stage] = 0;
  for (int s = 0, next = 0; s <= hi; ++s) {
    if (number[s] == 0) number[s] = next++;
  }
  for (int n : g.list) g.nodes[n].stage = number[g.nodes[n].stage];
}

/// The listed nodes then the root, as a DataFlowGraph.
inline DataFlowGraph as_data_flow_graph(const Graph& g) {
  std::vector<int> order = g.list;
  order.push_back(g.root);
  std::vector<int> number(g.nodes.size(), -1);
  for (size_t v = 0; v < order.size(); ++v) number[order[v]] = static_cast<int>(v);
  DataFlowGraph d;
  for (int n : order) {
    const Graph::Node& node = g.nodes[n];
    d.kind.push_back(node.kind);
    d.size.push_back(node.size);
    d.twiddle_index.push_back(node.index);
    d.stage.push_back(node.stage);
    d.level.push_back(node.level);
    for (int c : node.children) d.child.push_back(static_cast<uint32_t>(number[c]));
    for (int p : node.parents) d.parent.push_back(static_cast<uint32_t>(number[p]));
    d.child_begin.push_back(static_cast<uint32_t>(d.child.size()));
    d.parent_begin.push_back(static_cast<uint32_t>(d.parent.size()));
  }
  return d;
}

/// The cleaned graph of `formula`.
inline DataFlowGraph cleaned_graph(const std::string& formula) {
  int output_stage = 0;
  Graph g = every_device_graph(formula, &output_stage);
  clean_up(g, output_stage);
  return as_data_flow_graph(g);
}

}  // namespace reference

#endif  // VEXA_TESTS_REFERENCE_MODEL_H_
