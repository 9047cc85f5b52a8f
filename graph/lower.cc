#include "graph/lower.h"

#include <cstdio>
#include <vector>

#include "components/ccomp.h"
#include "util/progress.h"
#include "util/string_funcs.h"
#include "graph/node.h"
#include "util/trace.h"

namespace {

// The sub-component of device d of `comp`, or null when there is no such device.
const CComp* sub_of(const CComp* comp, int d) {
  if (d < 0 || d >= comp->get_num_devices()) return nullptr;
  return comp->devices[static_cast<size_t>(d)].desc;
}

// The node bound to port p of `ports`, or null when there is no such port.
Node* node_at(const std::vector<Port>& ports, int p) {
  if (p < 0 || static_cast<size_t>(p) >= ports.size()) return nullptr;
  return ports[static_cast<size_t>(p)].gnode;
}

Node* in_node(const CComp* sub, int p) { return sub == nullptr ? nullptr : node_at(sub->in_ports, p); }
Node* out_node(const CComp* sub, int p) { return sub == nullptr ? nullptr : node_at(sub->out_ports, p); }

// One node per leaf device; each port is bound to the node of the device it names.
void lower_leaf(NodeGraph& graph, CComp* comp) {
  for (size_t i = 0; i < comp->devices.size(); ++i) {
    Device& dev = comp->devices[i];
    Node* n = graph.make(dev.type, dev.size, dev.index);
    dev.gnode = n;
    n->stage = comp->stage;
    n->level = comp->level + static_cast<int>(i);
    graph.nodes.push_back(n);
  }
  progress_advance(graph.nodes.size());  // the lowering line counts the nodes made so far
  for (std::vector<Port>* side : {&comp->in_ports, &comp->out_ports}) {
    for (Port& port : *side) {
      bool named = port.device >= 0 && port.device < comp->get_num_devices();
      port.gnode = named ? comp->devices[static_cast<size_t>(port.device)].gnode : nullptr;
    }
  }
}

// Binds the ports of a component whose parts are lowered, and chains the parts of a product.
void finish_composite(CComp* comp) {
  if (comp->vert) {
    for (Port& port : comp->in_ports) port.gnode = in_node(sub_of(comp, port.device), port.pin);
    for (Port& port : comp->out_ports) port.gnode = out_node(sub_of(comp, port.device), port.pin);
  } else {
    const CComp* first = sub_of(comp, 0);
    const CComp* last = sub_of(comp, comp->get_num_devices() - 1);
    for (Port& port : comp->in_ports) port.gnode = in_node(first, port.pin);
    for (Port& port : comp->out_ports) port.gnode = out_node(last, port.pin);
    trace_line("COMP_TO_NODES: INTERCONNECTING PORTS");
    for (int j = 0; j + 1 < comp->get_num_devices(); ++j) {
      const CComp* from = sub_of(comp, j);
      const CComp* to = sub_of(comp, j + 1);
      if (from == nullptr || to == nullptr) continue;
      for (int k = 0; k < from->number_of_output_ports(); ++k) {
        Node* source = out_node(from, k);
        Node* target = in_node(to, k);
        if (source != nullptr && target != nullptr) target->add_dest_edge(source);
      }
    }
  }
  trace_line("COMP_TO_NODES: FINISHED");
}

// A component being lowered and the next of its devices to descend into.
struct Frame {
  CComp* comp;
  size_t next;
};

}  // namespace

void comp_to_nodes(NodeGraph& graph, CComp* comp) {
  // Depth first over the tree with an explicit stack: a direct sum of thousands of
  // columns nests thousands deep.
  std::vector<Frame> stack;
  auto enter = [&stack, &graph](CComp* c) {
    trace_line("In COMP_TO_NODES ======== ");
    if (c->is_leaf_comp()) {
      lower_leaf(graph, c);
    } else {
      stack.push_back(Frame{c, 0});
    }
  };
  enter(comp);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next < top.comp->devices.size()) {
      CComp* sub = top.comp->devices[top.next++].desc;
      if (sub != nullptr) enter(sub);  // `top` may dangle after this push
      continue;
    }
    CComp* done = top.comp;
    stack.pop_back();
    finish_composite(done);
  }
}

Node* connect_IO(NodeGraph& graph, CComp* comp, int output_stage) {
  trace_format("CONNECT IO: number of ports %d\n", comp->number_of_ports());
  Node* root = graph.make();
  graph.root = root;
  root->type = DEV_ROOT;
  for (int i = 0; i < comp->number_of_input_ports(); ++i) {
    Node* in = graph.make();
    in->type = DEV_INPUT;
    in->level = i;
    in->stage = 0;
    Node* bound = comp->in_ports[static_cast<size_t>(i)].gnode;
    if (bound != nullptr) in->add_source_edge(bound);
    root->add_source_edge(in);
    trace_format("CONNECT IO: Adding INPUT nodes [%s]\n", hex_id(in).c_str());
    graph.nodes.push_back(in);
  }
  for (int j = 0; j < comp->number_of_output_ports(); ++j) {
    Node* out = graph.make();
    out->type = DEV_OUTPUT;
    out->stage = output_stage;
    out->level = j;
    Node* bound = comp->out_ports[static_cast<size_t>(j)].gnode;
    if (bound != nullptr) out->add_dest_edge(bound);
    trace_format("CONNECT IO: Adding OUTPUT nodes [%s]\n", hex_id(out).c_str());
    graph.nodes.push_back(out);
  }
  return root;
}
