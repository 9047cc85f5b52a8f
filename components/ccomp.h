// The computational component: numbered input and output ports over a list of devices.
#ifndef VEXA_COMPONENTS_CCOMP_H_
#define VEXA_COMPONENTS_CCOMP_H_

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

#include "components/port_device.h"
#include "expression/eq_node.h"


/// Largest port count of a term or of an operator's result; larger requests are rejected.
#ifdef VEXA_FUZZ
// Fuzz builds reject at a smaller size, so that every input runs in milliseconds.
constexpr long long kMaxComponentPorts = 1 << 8;
#else
constexpr long long kMaxComponentPorts = 1 << 22;
#endif

/// The components of one traced evaluation: every one made on the heap and not yet deleted, how many
/// were made, and the evaluated terms and tensor-product layers kept for the trace's count. Deleting
/// the store deletes every component it holds.
struct ComponentStore {
  ComponentStore() = default;
  ComponentStore(const ComponentStore&) = delete;
  ComponentStore& operator=(const ComponentStore&) = delete;
  ~ComponentStore();

  /// Components constructed (the empty and the sized ones and the terms; not diagonals).
  int created = 0;
  /// The terms the evaluation made and the layers of its tensor products.
  std::vector<CComp*> kept;
  /// Every component allocated while this store was current and not deleted since.
  std::unordered_set<const CComp*> live;
};

/// The store new components go to: the one a ComponentScope made current, otherwise the process's
/// own (components made outside a run, as unit tests do; they last until release_components).
ComponentStore& component_store();

/// Makes `store` the current component store while it lives, then the one before it again.
class ComponentScope {
 public:
  explicit ComponentScope(ComponentStore& store);
  ~ComponentScope();
  ComponentScope(const ComponentScope&) = delete;
  ComponentScope& operator=(const ComponentScope&) = delete;

 private:
  ComponentStore* previous_;
};

/// Deletes every component of the process's own store and empties it, for a process that runs many
/// formulas.
void release_components();

/// Selector bits of the general port layout operations.
constexpr int kInPorts = 1;
constexpr int kOutPorts = 16;

/// A component: vertical (devices in parallel) or horizontal (devices in a chain).
class CComp {
 public:
  std::string name;
  std::vector<Port> in_ports;
  std::vector<Device> devices;
  std::vector<Port> out_ports;
  bool vert = true;
  int stage = 0;
  int level = 0;

  /// An empty component; counted.
  CComp();
  /// Name "X", `in` and `out` ports at (0, 0), `dev` default devices; counted; ends the run for counts outside 0..kMaxComponentPorts.
  CComp(int in, int out, int dev);
  // The term constructors below end the run for a bad term, naming `position`, the term's place in
  // the formula (0-based; -1 when unknown), in the error detail.
  /// Identity, fan-out, fan-in, butterfly matrix or half twiddle of that size.
  CComp(Node_Type kind, int size, int position = -1);
  /// Transform block of that kind and size.
  CComp(DST_Type type, int size, int position = -1);
  /// Permutation, twiddle or sparse matrix built from its parameter text.
  CComp(Node_Type kind, std::string text, int position = -1);
  /// Diagonal of the given values (kind not consulted); not counted.
  CComp(Node_Type kind, const std::vector<float>* values, int position = -1);
  /// Takes the component out of its store before its memory goes; also runs when a constructor ends the run.
  static void operator delete(void* memory);
  /// Allocates a component and enters it in the current store, which deletes it at the latest.
  static void* operator new(size_t size);

  int number_of_input_ports() const { return static_cast<int>(in_ports.size()); }
  int number_of_output_ports() const { return static_cast<int>(out_ports.size()); }
  int get_num_devices() const { return static_cast<int>(devices.size()); }
  /// The number of input ports.
  int number_of_ports() const { return number_of_input_ports(); }
  /// The larger of the input and output counts.
  int max_number_of_ports() const;
  void set_vert(bool v) { vert = v; }
  bool get_vert() const { return vert; }
  /// True when the first device is a leaf device (a leaf component).
  bool is_leaf_comp() const { return !devices.empty() && devices[0].is_leaf(); }

  /// Strided layout (port i to device i mod s, pin i div s) over the input count.
  void set_port_stride(int s, int selector);
  void set_outport_stride(int s);
  /// Strided layout of the output ports over the output count.
  void set_outport_stride_U(int s);
  /// Blocked layout with block inputs/devices, over the input count.
  void set_port_std(int selector);
  void set_inport_std();
  void set_outport_std();
  void set_allports_std();
  /// Blocked layout of the input ports.
  void set_inport_std_U();
  /// Blocked layout of each side by its own count.
  void set_allports_std_U();
  /// Every port i becomes (device 0, pin i).
  void set_ports_ordered_U();

  /// A deep copy sharing nothing with this component; counted.
  CComp* clone() const;
  /// Table of the component: address, orientation, counts, one row per port.
  std::string get_info() const;
  /// Like get_info with the bound graph nodes; prints a begin line first.
  std::string get_gnode_info() const;

  /// Composition, this component first; ends the run when the port counts differ.
  CComp* mult(CComp* other);
  /// Direct sum with `other` on the first ports; writes its table at every level.
  CComp* direct_sum(CComp* other);
  /// Appends a device "app_by_mult" standing for `sub`.
  void add_comp_as_device(CComp* sub);
  /// Tensor product other ⊗ this, built from copies of both.
  CComp* kron(CComp* other);
  /// Tensor product variant for an `other` that is a fan-out or fan-in unit.
  CComp* kron_by_U(CComp* other);

  /// Gives this component and all below it their stages from `start`; returns the next stage.
  int assign_stages(int start);
  /// Gives this component and all below it their levels from `level`; returns the next level.
  int assign_levels(int level);
};

/// Gives the whole tree of `top` its stages from 1; returns the stage of its output terminals, the one
/// after the stage the tree ends at.
int assign_all_stages(CComp* top);

#endif  // VEXA_COMPONENTS_CCOMP_H_
