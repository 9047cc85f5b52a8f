/*
 * Implements components, which join input and output ports to pins of devices, where a device is
 * either a leaf or another component. Heap components register themselves in a store as they are
 * allocated, and the store deletes those still live when it is destroyed. A ComponentScope chooses
 * the store that new components enter; outside a scope they go to the process's own. The layout
 * methods assign ports to devices in blocks or by stride, and need the ports and devices to be
 * sized first.
 */
#include "components/ccomp.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "util/console.h"
#include "expression/eq_node.h"
#include "util/string_funcs.h"
#include "util/trace.h"

namespace {

// The process's own store, for components made outside a run. It is never destroyed, so that its
// components stay reachable for the leak checker after static destruction.
ComponentStore& process_store() {
  static ComponentStore* const store = new ComponentStore();
  return *store;
}

// Null means that no scope is open and component_store() falls back to the process's store.
ComponentStore* current_store = nullptr;

// Block size of a blocked layout of `ports` ports over `devices` devices; 0 when
// there is no device to lay out over. A side with fewer ports than devices gets
// one port per device rather than a division by zero.
int block_of(int ports, int devices) {
  if (devices <= 0) return 0;
  // 8 ports over 4 devices give blocks of 2, while 2 ports over 4 devices give 1.
  return std::max(1, ports / devices);
}

void lay_out_blocked(std::vector<Port>& ports, int count, int block) {
  if (block <= 0) return;
  // With blocks of 2, port 5 lands on device 2, pin 1. The count must not exceed the size of the
  // vector.
  for (int i = 0; i < count; ++i) ports[i].set(i / block, i % block);
}

void lay_out_strided(std::vector<Port>& ports, int count, int stride) {
  if (stride <= 0) return;
  // Deals the ports out in turn: with stride 4, port 5 lands on device 1, pin 1, and port 4 is the
  // second one on device 0.
  for (int i = 0; i < count; ++i) ports[i].set(i % stride, i / stride);
}

std::string node_id(const Node* n) { return n == nullptr ? "0" : hex_id(n); }

}  // namespace

ComponentStore& component_store() { return current_store != nullptr ? *current_store : process_store(); }

ComponentStore::~ComponentStore() {
  std::unordered_set<const CComp*> built;
  // Each delete below erases from the current store's live set, so the loop walks a set moved
  // aside; erasing from the set being walked would invalidate its iterator.
  built.swap(live);
  for (const CComp* comp : built) delete comp;
}

// Scopes nest by remembering the store they replace, so they must end in the reverse order of
// their opening, and the store must outlive its scope.
ComponentScope::ComponentScope(ComponentStore& store) : previous_(current_store) { current_store = &store; }

ComponentScope::~ComponentScope() { current_store = previous_; }

// Not inlined: the compiler would then pair the global new with the class delete and warn.
[[gnu::noinline]] void* CComp::operator new(size_t size) {
  void* memory = ::operator new(size);
  // Only the address is recorded, as the object is not constructed yet. Components on the stack do
  // not pass through here, so no store deletes them.
  component_store().live.insert(static_cast<const CComp*>(memory));
  return memory;
}

void CComp::operator delete(void* memory) {
  // A store that deletes its components has emptied its set first, so a miss in the current store
  // is either that or a component of the process's own store.
  const CComp* comp = static_cast<const CComp*>(memory);
  if (component_store().live.erase(comp) == 0) process_store().live.erase(comp);
  ::operator delete(memory);
}

// Empties the process's store even while a scope has another one current. Pointers to the
// components it held dangle afterwards.
void release_components() {
  ComponentStore& store = process_store();
  std::unordered_set<const CComp*> built;
  built.swap(store.live);
  for (const CComp* comp : built) delete comp;
  // Swapping with an empty vector also gives back the capacity, which clear() would keep.
  std::vector<CComp*>().swap(store.kept);
  store.created = 0;
}

// Counts stack components as well as heap ones, unlike the live set.
CComp::CComp() { ++component_store().created; }

CComp::CComp(int in, int out, int dev) : name("X") {
  trace_format("CREATION OF NEW COMP WITH IN:%d OUT:%d  DEV:%d\n", in, out, dev);
  // Checked before the resizes, because a negative count cast to size_t would ask for an enormous
  // vector.
  if (in < 0 || out < 0 || dev < 0 || in > kMaxComponentPorts || out > kMaxComponentPorts ||
      dev > kMaxComponentPorts) {
    fatal_with_detail(
        format("ERROR: Component size out of range: IN:%d OUT:%d DEV:%d (at most %lld). Good bye.\n", in, out,
               dev, kMaxComponentPorts),
        formula_error_detail(format("component of %d inputs, %d outputs and %d devices: counts must be from 0 "
                                    "to %lld",
                                    in, out, dev, kMaxComponentPorts),
                             -1));
  }
  in_ports.resize(static_cast<size_t>(in));
  out_ports.resize(static_cast<size_t>(out));
  devices.resize(static_cast<size_t>(dev));
  ++component_store().created;
}

int CComp::max_number_of_ports() const {
  return std::max(number_of_input_ports(), number_of_output_ports());
}

void CComp::set_port_stride(int s, int selector) {
  // Walks the input count on both sides; outputs past their own count are left alone.
  int n = number_of_input_ports();
  if (selector & kInPorts) lay_out_strided(in_ports, n, s);
  // With 4 inputs and 8 outputs only outputs 0 to 3 are set, and the rest keep what they had.
  if (selector & kOutPorts) lay_out_strided(out_ports, std::min(n, number_of_output_ports()), s);
}

void CComp::set_outport_stride(int s) { set_port_stride(s, kOutPorts); }

// Goes by the output count instead of the input count, so it reaches the outputs that
// set_outport_stride leaves alone when there are more outputs than inputs.
void CComp::set_outport_stride_U(int s) { lay_out_strided(out_ports, number_of_output_ports(), s); }

void CComp::set_port_std(int selector) {
  int n = number_of_input_ports();
  // The block size comes from the inputs and serves both sides. With 4 inputs, 8 outputs and 4
  // devices it is 1, so outputs 0 to 3 get one device each.
  int b = block_of(n, get_num_devices());
  if (selector & kInPorts) lay_out_blocked(in_ports, n, b);
  if (selector & kOutPorts) lay_out_blocked(out_ports, std::min(n, number_of_output_ports()), b);
}

void CComp::set_inport_std() { set_port_std(kInPorts); }
void CComp::set_outport_std() { set_port_std(kOutPorts); }
void CComp::set_allports_std() { set_port_std(kInPorts | kOutPorts); }

void CComp::set_inport_std_U() {
  lay_out_blocked(in_ports, number_of_input_ports(), block_of(number_of_input_ports(), get_num_devices()));
}

// Gives each side a block size from its own count. With 4 inputs, 8 outputs and 4 devices the
// inputs use blocks of 1 and the outputs blocks of 2, so all 8 outputs are set.
void CComp::set_allports_std_U() {
  int n_in = number_of_input_ports(), n_out = number_of_output_ports();
  lay_out_blocked(in_ports, n_in, block_of(n_in, get_num_devices()));
  lay_out_blocked(out_ports, n_out, block_of(n_out, get_num_devices()));
}

// Puts every port on device 0 with its own index as the pin, which suits a component that wraps a
// single sub-component.
void CComp::set_ports_ordered_U() {
  for (int i = 0; i < number_of_input_ports(); ++i) in_ports[i].set(0, i);
  for (int i = 0; i < number_of_output_ports(); ++i) out_ports[i].set(0, i);
  trace_line("CComp::set_ports_ordered_U: FINISHED");
}

// Copies the whole tree: leaves are cloned in place and sub-components by recursion, so one
// referenced twice becomes two copies. The name and the ports' gnode links are not carried over.
CComp* CComp::clone() const {
  CComp* c = new CComp();
  c->in_ports.resize(in_ports.size());
  c->out_ports.resize(out_ports.size());
  // Reserving the full count keeps the devices from moving as they are added, so the addresses
  // traced below stay true.
  c->devices.reserve(devices.size());
  c->vert = vert;
  trace_format("In clone assigning ports \n");
  for (size_t i = 0; i < in_ports.size(); ++i) c->in_ports[i].set(in_ports[i].device, in_ports[i].pin);
  for (size_t i = 0; i < out_ports.size(); ++i) c->out_ports[i].set(out_ports[i].device, out_ports[i].pin);
  for (const Device& d : devices) {
    if (d.is_leaf()) {
      c->devices.push_back(d.clone());
      // The test avoids building the address and info strings when tracing is off.
      if (tracing()) {
        std::printf("In clone: I just created a END clone with address [%s] %s\n",
                    hex_id(&c->devices.back()).c_str(), c->devices.back().get_info().c_str());
      }
    } else {
      c->devices.emplace_back();
      c->devices.back().set("ptr", d.desc->clone());
      trace_format("In clone: I just created a clone \n");
    }
  }
  if (tracing()) {
    std::printf("FINALLY The created clone has address: %s\n", hex_id(c).c_str());
    std::fputs(c->get_info().c_str(), stdout);
  }
  return c;
}

std::string CComp::get_info() const {
  int n_in = number_of_input_ports(), n_out = number_of_output_ports(), n_dev = get_num_devices();
  // There is one row per port of the longer side, with "---" where the other side has run out.
  // Devices are listed by index beside the ports, whether or not they are connected to them, and
  // those past the last row are left out.
  int rows = max_number_of_ports();
  std::string s;
  s.reserve(64 + static_cast<size_t>(rows) * 48);
  s += "Component: [" + hex_id(this) + "]" + (vert ? " VERTICAL" : " HORIZONTAL") + "\n";
  s += "In_Ports:" + std::to_string(n_in) + "  Out_Ports:" + std::to_string(n_out) + "\n";
  for (int i = 0; i < rows; ++i) {
    s += "[" + std::to_string(i) + "]\t";
    s += i < n_in ? in_ports[i].get_info() : "---";
    if (i < n_dev) {
      s += "\t" + devices[i].get_info();
    } else {
      s += "\t\t";
    }
    s += "\t";
    s += i < n_out ? out_ports[i].get_info() : "---";
    s += "\n";
  }
  return s;
}

std::string CComp::get_gnode_info() const {
  std::printf("GET_GNODE_INFO(): Begin\n");
  int n_in = number_of_input_ports(), n_out = number_of_output_ports();
  std::string s;
  s.reserve(64 + static_cast<size_t>(n_in) * 48);
  s += "Component: [" + hex_id(this) + "]" + (vert ? " VERTICAL" : " HORIZONTAL") + "\n";
  s += "In_Ports:" + std::to_string(n_in) + "  Out_Ports:" + std::to_string(n_out) + "\n";
  // Rows follow the inputs alone, so outputs beyond the input count appear only in the total
  // above.
  for (int i = 0; i < n_in; ++i) {
    s += "[" + std::to_string(i) + "]\tN:[" + node_id(in_ports[i].gnode) + "]\t";
    s += i < n_out ? "N:[" + node_id(out_ports[i].gnode) + "]" : "---";
    s += "\n";
  }
  return s;
}
