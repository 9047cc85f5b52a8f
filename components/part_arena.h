// The components of a run, described instead of copied: every part of the formula's component tree
// lives once in one arena with 32-bit indices. A tensor product holds each operand once, as a replica
// layer laid out with a block and a stride, and every port layout is computed from the part's kind, so
// a part may stand for many copies and the tree is shared. Traced runs show every copy all the same:
// their lines expand the copies from the arena as they are written (components/component_trace.h).
#ifndef VEXA_COMPONENTS_PART_ARENA_H_
#define VEXA_COMPONENTS_PART_ARENA_H_

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "components/device_kind.h"
#include "expression/term.h"
#include "util/failure.h"

class ComponentTrace;

/// What a part is: a leaf of devices, or one of the four ways parts are combined.
enum class PartKind : uint8_t {
  kLeaf,       ///< devices of one leaf kind; every port names a device and a pin
  kProduct,    ///< horizontal: `first` acts, then `second`
  kDirectSum,  ///< vertical: device 0 is `first` (the first ports), device 1 is `second`
  kReplicas,   ///< vertical: `copies` copies of `first`, ports laid out blocked or strided
  kWrapper,    ///< vertical: one device standing for `first`, port i on its port i
};

/// The leaf kinds; each decides the devices and both port layouts of its part.
enum class LeafKind : uint8_t {
  kIdentity,     ///< n identity elements, port i on element i
  kFanOut,       ///< one fan-out unit: one input, n outputs
  kFanIn,        ///< one fan-in unit: n inputs, one output
  kTransform,    ///< one transform block of n points
  kPermutation,  ///< n permutation elements; output j is taken from element map[j]
  kTwiddle,      ///< n twiddle multipliers, multiplier k of index k
  kDiagonal,     ///< n twiddle multipliers with the indices of a table
  kHalfTwiddle,  ///< n twiddle multipliers, the first n/2 of index 1, then index k + 10
  kButterflyPermutation,  ///< 2n permutation elements pairing copies of positions y and y + n/2
};

/// How the ports of a replica layer reach its copies.
enum class PortLayout : uint8_t {
  kBlocked,  ///< port i reaches copy i / step, port i % step (consecutive ports fill one copy)
  kStrided,  ///< port i reaches copy i % step, port i / step (consecutive ports go to consecutive copies)
};

/// A port's target inside its part: a device (or sub-part) and a pin (or port) of it.
struct PortTarget {
  int32_t device;
  int32_t pin;
};

/// One part of the shared tree.
struct Part {
  PartKind kind = PartKind::kLeaf;
  LeafKind leaf = LeafKind::kIdentity;
  PortLayout in_layout = PortLayout::kBlocked;
  PortLayout out_layout = PortLayout::kBlocked;
  DeviceKind transform = DEV_DFT;
  int32_t in_count = 0;
  int32_t out_count = 0;
  /// Devices of the part: leaf devices, 2 for a product or direct sum, the copies, or 1.
  int32_t device_count = 0;
  /// Sub-parts (see PartKind); -1 when unused.
  int32_t first = -1;
  int32_t second = -1;
  /// Block or stride of the replica layouts.
  int32_t in_step = 1;
  int32_t out_step = 1;
  /// Leaf size parameter (transform points, butterfly n).
  int32_t size = 0;
  /// Leaf table: the output map of a permutation (and its inverse), or a diagonal's indices.
  int32_t table = -1;
  /// Identity shown in the traces.
  uint64_t id = 0;

  /// Over the whole expansion of the part: leaf devices, and those that carry weight.
  uint64_t leaf_devices = 0;
  uint64_t weighted_devices = 0;
  /// Output pins of the weighted devices (one graph edge leaves each).
  uint64_t weighted_out_pins = 0;
  /// What the part adds to the level and the stage it is entered at.
  int64_t level_span = 0;
  int64_t stage_span = 0;
  /// Longest chain of sub-parts below the part, the part included.
  int32_t depth = 1;
};

/// A leaf device: its kind, size and index (the twiddle index of a twiddle multiplier).
struct LeafDevice {
  DeviceKind kind;
  int32_t size;
  int32_t index;
};

/// An occurrence of a part in the expanded tree, with the identity the traces show for it. The parts
/// of a replica layer are copies, as is everything below a copy: each gets an identity of its own,
/// derived from its parent's.
struct Instance {
  int32_t part;
  uint64_t id;
  bool copy = false;
};

/// The arena of parts of one run, with the operators that combine them. Each operator is called on the
/// right-hand operand's part (the receiver) with the left-hand one's, as the formula's evaluation does.
class PartArena {
 public:
  /// An arena made while the run traces writes every line of the component algebra as it builds (see
  /// ComponentTrace).
  PartArena();
  ~PartArena();
  PartArena(const PartArena&) = delete;
  PartArena& operator=(const PartArena&) = delete;

  /// The part of a formula term; fails for a bad term.
  Result<int32_t> make_term(const TermNode& term);
  /// Composition: `first` acts, then `second`; fails when the port counts differ.
  Result<int32_t> mult(int32_t first, int32_t second);
  /// Direct sum with `argument` on the first ports; writes its table at every trace level.
  Result<int32_t> direct_sum(int32_t receiver, int32_t argument);
  /// Tensor product argument ⊗ receiver, with replica layers instead of copies.
  Result<int32_t> kron(int32_t receiver, int32_t argument);

  const Part& part(int32_t p) const { return parts_[static_cast<size_t>(p)]; }
  int32_t part_count() const { return static_cast<int32_t>(parts_.size()); }
  /// Input port i and output port j of part p: the device and pin they reach.
  PortTarget in_target(int32_t p, int32_t i) const;
  PortTarget out_target(int32_t p, int32_t j) const;
  /// The output port of a single-pin leaf device d of part p (the port its value leaves by).
  int32_t out_port_of_device(int32_t p, int32_t d) const;
  /// Device d of leaf part p.
  LeafDevice leaf_device(int32_t p, int32_t d) const;
  /// For a composite part p: the input port that reaches port `pin` of device d, and the output port
  /// that reaches output `pin` of device d (not for products).
  int32_t in_port_reaching(int32_t p, int32_t d, int32_t pin) const;
  int32_t out_port_reaching(int32_t p, int32_t d, int32_t pin) const;
  /// The sub-part that device d of composite part p stands for.
  int32_t sub_part(int32_t p, int32_t d) const;

  /// The part itself as the root of an expansion, and the occurrence of device d's sub-part below `at`.
  Instance instance(int32_t p) const { return Instance{p, part(p).id, false}; }
  Instance child(const Instance& at, int32_t d) const;
  /// The identity the traces show for leaf device d of `at`.
  uint64_t device_id(const Instance& at, int32_t d) const;
  /// The diagnostic table of an occurrence: identity, orientation, counts, a row per port and device.
  std::string info(const Instance& at) const;
  std::string info(int32_t p) const { return info(instance(p)); }

  /// The traces of a traced arena, null otherwise.
  ComponentTrace* trace() const { return trace_.get(); }

 private:
  template <class Term>
  Result<int32_t> term_part(const Term& term, int position);
  int32_t add(Part part);
  int32_t leaf(LeafKind kind, int32_t devices, int32_t in, int32_t out, int32_t table = -1);
  int32_t fan_out(int32_t n);
  int32_t fan_in(int32_t n);
  int32_t identity(int32_t n);
  int32_t replicas(int32_t of, int32_t copies, PortLayout in_layout, int32_t in_step, PortLayout out_layout,
                   int32_t out_step);
  Result<int32_t> kron_by_unit(int32_t receiver, int32_t unit);
  /// A vertical part with one device standing for `inner`, port i on its port i.
  int32_t wrap(int32_t inner);
  Result<int32_t> diagonal(const std::vector<float>& values, int position);
  int32_t butterfly(int32_t n);
  Result<int32_t> matrix(const std::string& text, int position);
  /// A permutation leaf whose output j is taken from element map[j] (map a permutation of 0..n-1).
  int32_t permutation_from_map(const std::vector<int32_t>& map);
  /// The lines of the copies of layer `layer`, each named as a copy of `source` when `named`.
  void trace_copies(int32_t layer, int32_t source, bool named) const;

  std::vector<Part> parts_;
  /// Shared tables: permutation maps (with their inverse after them) and diagonal indices.
  std::vector<std::vector<int32_t>> tables_;
  /// Permutation literals already read, by text: equal literals share one part.
  std::unordered_map<std::string, int32_t> literal_parts_;
  std::unique_ptr<ComponentTrace> trace_;
};

#endif  // VEXA_COMPONENTS_PART_ARENA_H_
