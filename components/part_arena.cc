/*
 * Keeps the parts of a formula's component as numbered records and works out their details on
 * request. make_term hands a term to its term_part, which checks it and adds a leaf or, for matrix
 * and butterfly terms, a wrapped chain of parts; kron, direct_sum and mult then combine parts by
 * number. A layer of equal copies is one record with a count, while device indices, port wiring
 * and the identities of copies are computed by leaf_device, in_target, out_target and child. Bad
 * input comes back as a failure for the caller to pass on.
 */
#include "components/part_arena.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <type_traits>

#include "components/component_trace.h"
#include "components/term_text.h"
#include "expression/perm_literal.h"
#include "util/console.h"
#include "util/string_funcs.h"
#include "util/trace.h"

namespace {

// Identities of parts look like addresses, as the traces always showed them.
constexpr uint64_t kFirstId = 0x7f5a00000000ull;
// Part 0 has the identity 0x7f5a00000000, part 1 ends in 40 and part 2 in 80. With their 7f prefix
// they cannot meet the 7e identities that derived_id gives to copies.
constexpr uint64_t kIdStep = 0x40;

// The statistics describe the expanded component, and nested replica layers multiply them. They
// stop at the largest value instead of wrapping to a small one; the test subtracts because a + b
// itself could wrap.
uint64_t saturating_add(uint64_t a, uint64_t b) {
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

uint64_t saturating_mul(uint64_t a, uint64_t b) {
  if (a != 0 && b > std::numeric_limits<uint64_t>::max() / a) return std::numeric_limits<uint64_t>::max();
  return a * b;
}

// The statistics of a part made of `a` and `b`: those that add up over its expansion, and its depth.
void add_up(Part& p, const Part& a, const Part& b) {
  // Spans and port counts are not set here: chained and side-by-side parts combine them
  // differently, so the callers do it.
  p.leaf_devices = saturating_add(a.leaf_devices, b.leaf_devices);
  p.weighted_devices = saturating_add(a.weighted_devices, b.weighted_devices);
  p.weighted_out_pins = saturating_add(a.weighted_out_pins, b.weighted_out_pins);
  p.depth = std::max(a.depth, b.depth) + 1;
}

// An identity of 12 hexadecimal digits made from a parent's and a number.
uint64_t derived_id(uint64_t parent, uint64_t salt) {
  // salt + 1 keeps number 0 from leaving the parent unmixed. The shift leaves 40 bits, ten
  // hexadecimal digits, and the prefix 7e makes twelve. The same parent and number give the same
  // identity each time, so a copy can be named in several traces without being stored.
  uint64_t h = (parent ^ ((salt + 1) * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
  return 0x7e0000000000ull | ((h >> 24) & 0xFFFFFFFFFFull);
}

// The copy and port that port i of a replica layer reaches.
PortTarget replica_target(PortLayout layout, int32_t step, int32_t i) {
  // With step 3, port 7 is pin 1 of copy 2 when blocked (7 / 3 and 7 % 3) and pin 2 of copy 1 when
  // strided. The step must not be 0, which replicas() ensures.
  return layout == PortLayout::kBlocked ? PortTarget{i / step, i % step} : PortTarget{i % step, i / step};
}

void append_port(std::string& s, PortTarget t) {
  s += "D:";
  s += std::to_string(t.device);
  s += " P:";
  s += std::to_string(t.pin);
}

Failure port_mismatch(int a, int b) {
  return formula_failure(
      format("Error in CComp Mult: Number of ports don't match for multiplication of components (%d<>%d)\n", a, b),
      format("product of a factor with %d outputs acting before a factor with %d inputs", a, b), -1);
}

// Fails when `what` (an operator's result or layer) would have more ports than a component may. The
// detail names no formula position: operators run after the last term was read.
Status check_ports(const char* what, long long ports) {
  if (ports <= kMaxComponentPorts) return done();
  return formula_failure(
      format("ERROR: %s too large: %lld ports (at most %lld). Good bye.\n", what, ports, kMaxComponentPorts),
      format("%s with %lld ports, more than %lld", what, ports, kMaxComponentPorts), -1);
}

void trace_creation(long long in, long long out, long long devices) {
  trace_format("CREATION OF NEW COMP WITH IN:%lld OUT:%lld  DEV:%lld\n", in, out, devices);
}

void trace_indices(const std::vector<int32_t>& indices, const char* what) {
  if (!tracing()) return;
  std::printf("the %s comp has %d devices\n", what, static_cast<int>(indices.size()));
  std::printf("the devices in this twiddle are: \n");
  for (size_t k = 0; k < indices.size(); ++k) std::printf("[%d]=%d\n", static_cast<int>(k), indices[k]);
}

}  // namespace

PartArena::PartArena() {
  // Decided once, at construction: if tracing is turned on later, trace_ stays null. A use of
  // trace_ therefore needs its own test; tracing() does not replace it.
  if (tracing()) trace_ = std::make_unique<ComponentTrace>(*this);
}

// Defined here, where ComponentTrace is a complete type, as deletion through the unique_ptr needs.
PartArena::~PartArena() = default;

int32_t PartArena::add(Part part) {
  part.id = kFirstId + kIdStep * parts_.size();
  // Growing parts_ can move its elements, so a reference from part() must not be used after a call
  // that adds a part; the methods here copy the counts they need first.
  parts_.push_back(part);
  int32_t p = static_cast<int32_t>(parts_.size() - 1);
  if (trace_) trace_->added(p);
  return p;
}

int32_t PartArena::leaf(LeafKind kind, int32_t devices, int32_t in, int32_t out, int32_t table) {
  Part p;
  p.kind = PartKind::kLeaf;
  p.leaf = kind;
  p.device_count = devices;
  p.in_count = in;
  p.out_count = out;
  p.table = table;
  p.leaf_devices = static_cast<uint64_t>(devices);
  p.level_span = devices;  // a vertical leaf part moves its own level past its devices
  p.stage_span = devices > 0 ? 1 : 0;
  int32_t id = add(p);
  // Weighted devices and their output pins, counted once per part.
  Part& q = parts_[static_cast<size_t>(id)];
  uint64_t weighted = 0, pins = 0;
  switch (kind) {
    case LeafKind::kIdentity:
    case LeafKind::kPermutation:
    case LeafKind::kButterflyPermutation:
      break;
    case LeafKind::kFanOut: weighted = 1; pins = static_cast<uint64_t>(out); break;
    case LeafKind::kFanIn: weighted = 1; pins = 1; break;
    case LeafKind::kTransform: weighted = 1; pins = static_cast<uint64_t>(out); break;
    case LeafKind::kTwiddle:
    case LeafKind::kDiagonal:
    case LeafKind::kHalfTwiddle:
      for (int32_t d = 0; d < devices; ++d) {
        // Looks the device up by part number, so the part must have been added already and, for a
        // diagonal, its table stored. These figures can therefore only be filled in after add().
        LeafDevice dev = leaf_device(id, d);
        weighted += is_routing_only(dev.kind, dev.index) ? 0 : 1;
      }
      pins = weighted;
      break;
  }
  q.weighted_devices = weighted;
  q.weighted_out_pins = pins;
  return id;
}

int32_t PartArena::fan_out(int32_t n) {
  trace_format("Creating new comp type: I size: %d\nCREATING A U WITH IN:%d OUT:%d DEV:%d\n", n, 1, n, 1);
  int32_t p = leaf(LeafKind::kFanOut, 1, 1, n);
  if (tracing()) std::printf("THIS IS THE INFO************\n%s", info(p).c_str());
  return p;
}

int32_t PartArena::fan_in(int32_t n) {
  trace_format("Creating new comp type: I size: %d\n", n);
  return leaf(LeafKind::kFanIn, 1, n, 1);
}

int32_t PartArena::identity(int32_t n) {
  trace_format("Creating new comp type: I size: %d\n", n);
  return leaf(LeafKind::kIdentity, n, n, n);
}

// Adds a single record for the whole layer: first names the part, and device_count says how often
// it stands side by side. The callers check the port totals beforehand, so the 64-bit products
// below fit back into 32 bits.
int32_t PartArena::replicas(int32_t of, int32_t copies, PortLayout in_layout, int32_t in_step,
                            PortLayout out_layout, int32_t out_step) {
  const Part& x = part(of);
  Part p;
  p.kind = PartKind::kReplicas;
  p.first = of;
  p.device_count = copies;
  p.in_count = static_cast<int32_t>(static_cast<int64_t>(x.in_count) * copies);
  p.out_count = static_cast<int32_t>(static_cast<int64_t>(x.out_count) * copies);
  p.in_layout = in_layout;
  // A part without ports gives a step of 0, which would divide by zero in replica_target.
  p.in_step = std::max(in_step, 1);
  p.out_layout = out_layout;
  p.out_step = std::max(out_step, 1);
  uint64_t c = static_cast<uint64_t>(copies);
  p.leaf_devices = saturating_mul(x.leaf_devices, c);
  p.weighted_devices = saturating_mul(x.weighted_devices, c);
  p.weighted_out_pins = saturating_mul(x.weighted_out_pins, c);
  // Copies lie beside each other, so their levels add up while the stages stay those of one copy.
  p.level_span = x.level_span * copies;
  p.stage_span = copies > 0 ? std::max<int64_t>(0, x.stage_span) : 0;
  p.depth = x.depth + 1;
  return add(p);
}

// Chains two parts: first acts first, and its output i feeds input i of second. On unequal counts
// the failure returns before anything is added.
Result<int32_t> PartArena::mult(int32_t first, int32_t second) {
  const Part& a = part(first);
  const Part& b = part(second);
  if (tracing()) std::printf("Multiplying [%llx] x [%llx]\n", static_cast<unsigned long long>(a.id),
                             static_cast<unsigned long long>(b.id));
  if (a.out_count != b.in_count) return port_mismatch(a.out_count, b.in_count);
  trace_line("Both components have equal number of ports will perform mult!");
  trace_creation(a.in_count, b.out_count, 0);
  Part p;
  p.kind = PartKind::kProduct;
  p.first = first;
  p.second = second;
  p.device_count = 2;
  p.in_count = a.in_count;
  p.out_count = b.out_count;
  add_up(p, a, b);
  // A chain needs the levels of its taller part and the stages of both; a direct sum combines the
  // two spans the other way round.
  p.level_span = std::max<int64_t>({0, a.level_span, b.level_span});
  p.stage_span = a.stage_span + b.stage_span;
  int32_t r = add(p);
  if (tracing()) {
    std::printf("New comp now has %d devices\n", 2);
    std::printf("CComp::set_ports_ordered_U: FINISHED\n");
    std::printf("Result of the mult function follows...\n%s\n", info(r).c_str());
  }
  return r;
}

// The argument goes first, on the low ports, and the receiver follows. With 3 inputs on the
// receiver and 2 on the argument, inputs 0 and 1 belong to the argument and 2 to 4 to the
// receiver.
Result<int32_t> PartArena::direct_sum(int32_t receiver, int32_t argument) {
  trace_line("DIRECT SUM: Start");
  const Part& a = part(receiver);
  const Part& b = part(argument);
  for (long long ports : {static_cast<long long>(a.in_count) + b.in_count,
                          static_cast<long long>(a.out_count) + b.out_count}) {
    if (Status fits = check_ports("Direct sum", ports); !fits) return fits.failure();
  }
  trace_creation(a.in_count + b.in_count, a.out_count + b.out_count, 2);
  Part p;
  p.kind = PartKind::kDirectSum;
  p.first = argument;
  p.second = receiver;
  p.device_count = 2;
  p.in_count = a.in_count + b.in_count;
  p.out_count = a.out_count + b.out_count;
  add_up(p, a, b);
  p.level_span = a.level_span + b.level_span;
  p.stage_span = std::max<int64_t>({0, a.stage_span, b.stage_span});
  int32_t r = add(p);
  chatter_format("DIRECT SUM: Created:%s\n", info(r).c_str());
  return r;
}

void PartArena::trace_copies(int32_t layer, int32_t source, bool named) const {
  // Without a trace object nothing is listed. Otherwise child() supplies the identity of each
  // copy, since the copies are not stored as parts.
  if (!trace_) return;
  Instance at = instance(layer);
  for (int32_t i = 0; i < part(layer).device_count; ++i) {
    std::printf("Clone #%d\n", i);
    Instance copy = child(at, i);
    trace_->copy_lines(copy);
    if (named) std::printf("[%llx] is a clone of %llx\n", static_cast<unsigned long long>(copy.id),
                           static_cast<unsigned long long>(part(source).id));
  }
}

Result<int32_t> PartArena::kron(int32_t receiver, int32_t argument) {
  const Part& b = part(argument);
  if (b.kind == PartKind::kLeaf && (b.leaf == LeafKind::kFanOut || b.leaf == LeafKind::kFanIn) &&
      b.device_count > 0) {
    trace_line("This is U device, we shall kron differently");
    return kron_by_unit(receiver, argument);
  }
  const Part& a = part(receiver);
  long long a_in = a.in_count, a_out = a.out_count, b_in = b.in_count, b_out = b.out_count;
  // The three products are the inputs of the first layer, the ports between the layers and the
  // outputs of the second.
  for (long long ports : {a_in * b_in, a_out * b_in, b_out * a_out}) {
    if (Status fits = check_ports("Tensor product", ports); !fits) return fits.failure();
  }
  if (trace_) {
    // Asked before a layer is added, so a refusal leaves the arena as it was.
    if (Status fits = trace_->check_copies(receiver, b_in, argument, a_out); !fits) return fits.failure();
  }
  trace_format("===================\nBegin KRON function\n===================\n");
  trace_creation(a_in * b_in, a_out * b_in, b_in);
  trace_creation(b_in * a_out, b_out * a_out, a_out);
  // b_in copies of the receiver on blocks of consecutive inputs, then a_out copies of the argument.
  int32_t x = replicas(receiver, static_cast<int32_t>(b_in), PortLayout::kBlocked, static_cast<int32_t>(a_in),
                       PortLayout::kStrided, static_cast<int32_t>(b_in));
  // Pin k of receiver copy c leaves the first layer at port k * b_in + c, and the blocked inputs
  // here lead that port to pin c of argument copy k. With b_in = 3, pin 1 of copy 2 is port 5,
  // which is pin 2 of copy 1.
  int32_t y = replicas(argument, static_cast<int32_t>(a_out), PortLayout::kBlocked, static_cast<int32_t>(b_in),
                       PortLayout::kStrided, static_cast<int32_t>(a_out));
  if (trace_) trace_->kept += 2;
  trace_copies(x, receiver, true);
  trace_copies(y, argument, true);
  if (tracing()) {
    std::printf("Finished creating two new components\n%s%s", info(x).c_str(), info(y).c_str());
    std::printf("===================\nEnd KRON function - The mult function will show the result component "
                "...\n===================\n");
  }
  return mult(x, y);
}

// Differs from kron() for a fan-out in using the receiver as it is, not as a layer with one copy.
Result<int32_t> PartArena::kron_by_unit(int32_t receiver, int32_t unit) {
  const Part& a = part(receiver);
  const Part& u = part(unit);
  const long long n = a.in_count;
  int32_t x = receiver, y;
  if (u.leaf == LeafKind::kFanOut) {
    // The receiver itself, then one fan-out unit per port of it.
    long long m = u.out_count;
    Status fits = check_ports("Tensor product", n * m);
    if (fits && trace_) fits = trace_->check_copies(receiver, 1, unit, n);
    if (!fits) return fits.failure();
    if (trace_) {
      trace_->copy_lines(instance(receiver));
      trace_->created += static_cast<int>(trace_->components_in(receiver));
    }
    trace_creation(n, n * m, n);
    // Unit i takes port i, and output j is pin j / n of unit j % n. With n = 4 and two outputs per
    // unit, outputs 0 to 3 are the first pins of units 0 to 3 and outputs 4 to 7 the second pins.
    // A receiver whose output count is not n is refused by mult().
    y = replicas(unit, static_cast<int32_t>(n), PortLayout::kBlocked, 1, PortLayout::kStrided,
                 static_cast<int32_t>(n));
    trace_copies(y, unit, false);
  } else {
    // p copies of the receiver side by side, then one fan-in unit per port of it. The middle wiring
    // needs as many outputs as inputs on the receiver.
    if (a.out_count != n) return port_mismatch(a.out_count, static_cast<int>(n));
    long long p = u.in_count;
    Status fits = check_ports("Tensor product", n * p);
    if (fits && trace_) fits = trace_->check_copies(receiver, p, unit, n);
    if (!fits) return fits.failure();
    trace_creation(n * p, n * p, p);
    x = replicas(receiver, static_cast<int32_t>(p), PortLayout::kBlocked, static_cast<int32_t>(n),
                 PortLayout::kStrided, static_cast<int32_t>(p));
    trace_copies(x, receiver, false);
    trace_creation(n * p, n, n);
    // Pin k of copy c leaves the layer above at port k * p + c and enters unit k at pin c; the
    // blocked step of 1 then makes output k the only output pin of unit k.
    y = replicas(unit, static_cast<int32_t>(n), PortLayout::kBlocked, static_cast<int32_t>(p), PortLayout::kBlocked,
                 1);
    trace_copies(y, unit, false);
  }
  if (tracing()) std::printf("I have created these new comps\n%s%s", info(x).c_str(), info(y).c_str());
  return mult(x, y);
}

// The table holds the map and then its inverse: entry j is the device behind output j, and entry n
// + d is the output of device d. For {1, 2, 0} it is 1 2 0 2 0 1. The map must contain each of 0
// to n - 1 exactly once, or the second half would have gaps or be written out of bounds.
int32_t PartArena::permutation_from_map(const std::vector<int32_t>& map) {
  int32_t n = static_cast<int32_t>(map.size());
  std::vector<int32_t> both(2 * map.size());
  for (int32_t j = 0; j < n; ++j) {
    both[static_cast<size_t>(j)] = map[static_cast<size_t>(j)];
    both[static_cast<size_t>(n + map[static_cast<size_t>(j)])] = j;
  }
  tables_.push_back(std::move(both));
  return leaf(LeafKind::kPermutation, n, n, n, static_cast<int32_t>(tables_.size() - 1));
}

Result<int32_t> PartArena::diagonal(const std::vector<float>& values, int position) {
  trace_format("Creating a diagonal component\n");
  long long count = static_cast<long long>(values.size());
  if (count == 0) return term_failure("G term with no values: a diagonal needs at least one value", position);
  if (Status fits = check_term_size("G", count, position, "value count"); !fits) return fits.failure();
  std::vector<int32_t> indices;
  indices.reserve(values.size());
  for (long long k = 0; k < count; ++k) {
    double value = values[static_cast<size_t>(k)];
    if (!fits_index(value)) {
      return term_failure(
          format("G term with value %g at position %lld: values must be finite and fit an int", value, k + 1),
          position);
    }
    indices.push_back(static_cast<int32_t>(values[static_cast<size_t>(k)]));
  }
  trace_indices(indices, "diagonal");
  int32_t n = static_cast<int32_t>(count);
  // Stored before leaf() runs, which reads the indices back to count the devices that do more than
  // route. The trace above needs the list too, so it comes before the move.
  tables_.push_back(std::move(indices));
  return leaf(LeafKind::kDiagonal, n, n, n, static_cast<int32_t>(tables_.size() - 1));
}

int32_t PartArena::butterfly(int32_t n) {
  // U2 ⊗ I_n copies every input twice, the pairing permutation brings the copies of positions y and
  // y + n/2 together, and UT2 ⊗ I_n combines them. None of the steps can fail for a checked n.
  int32_t two_copies = fan_out(2);
  int32_t same = identity(n);
  int32_t copies = *kron(two_copies, same);
  int32_t sums = *kron(fan_in(2), same);
  int32_t pairing = leaf(LeafKind::kButterflyPermutation, 2 * n, 2 * n, 2 * n);
  // leaf() has no argument for n, and out_target needs it for the wiring, so it is set before the
  // trace loop asks.
  parts_[static_cast<size_t>(pairing)].size = n;
  for (int32_t j = 0; j < 2 * n && tracing(); ++j) {
    std::printf("setting out %d to %d\n", j, out_target(pairing, j).device);
  }
  // The widths along the chain are n, 2n, 2n and n. Output k of the sums combines ports 2k and 2k
  // + 1 of the pairing.
  int32_t chain = *mult(*mult(copies, pairing), sums);
  trace_format("end of matrix_compo\n");
  return chain;
}

int32_t PartArena::wrap(int32_t inner) {
  const Part& x = part(inner);
  Part w;
  w.kind = PartKind::kWrapper;
  w.first = inner;
  w.device_count = 1;
  w.in_count = x.in_count;
  w.out_count = x.out_count;
  add_up(w, x, Part{});
  w.level_span = x.level_span;
  w.stage_span = std::max<int64_t>(0, x.stage_span);
  trace_format("Created devices..\n");
  return add(w);
}

// Turns a matrix into a chain of four parts: a fan-out per column copies its input once for each
// nonzero entry, a permutation reorders the copies, a diagonal carries the entries, and a fan-in
// per row gathers the results. (1 2)(3 4) gives fan-outs of 2 and 2, the reordering 0 2 1 3, the
// diagonal 1 2 3 4 and fan-ins of 2 and 2. Zero entries take no port.
Result<int32_t> PartArena::matrix(const std::string& text, int position) {
  Result<MatrixRows> read = read_matrix(text, position);
  if (!read) return read.failure();
  const MatrixRows& m = *read;
  if (Status sound = check_matrix(m, position); !sound) return sound.failure();
  // From here on no step can fail: the counts fit a component and the compositions agree.
  const size_t rows = m.size(), cols = m[0].size();
  std::vector<int32_t> col_count(cols, 0), row_count(rows, 0);
  for (size_t r = 0; r < rows; ++r) {
    for (size_t q = 0; q < cols; ++q) {
      // The same exact test for zero stands in the two loops over the entries below. They have to
      // agree, or the value list and the reordering would differ in length and the untested
      // products at the end would fail.
      if (m[r][q] == 0.0f) continue;
      ++col_count[q];
      ++row_count[r];
    }
  }
  // Fan-out stage, column 0 first: the direct sum puts its argument on the first ports.
  int32_t copies = -1;
  for (size_t q = cols; q-- > 0;) {
    trace_format("\n\ncreating [%d] nonzero %d\n", static_cast<int>(q), col_count[q]);
    int32_t unit = fan_out(col_count[q]);
    // Counting down makes column 0 the last argument: with three columns the units are added in
    // the order 2, 1, 0. A negative number means there is no unit yet.
    copies = copies < 0 ? unit : *direct_sum(copies, unit);
  }
  int32_t sums = -1;
  for (size_t r = rows; r-- > 0;) {
    const int row = static_cast<int>(r);
    trace_format("Veryfing the number of nonzero elements in row:%d\n\n\ncreating [%d] nonzero %d\n", row, row,
                 row_count[r]);
    int32_t unit = fan_in(row_count[r]);
    sums = sums < 0 ? unit : *direct_sum(sums, unit);
  }
  trace_format("This is the initial component: \n");
  // The nonzero values in row-major order scale the copies, which the fan-outs left in column-major
  // order: output k of the reordering takes the copy of the k-th nonzero entry at its column-major rank.
  trace_format("matrix has size %d\n", static_cast<int>(rows));
  std::vector<float> values;
  for (const std::vector<float>& row : m) {
    trace_format("row vector  has size %d\n", static_cast<int>(cols));
    for (float f : row) {
      if (f == 0.0f) continue;
      values.push_back(f);
      trace_format("pushed:%f\n", f);
    }
  }
  const int total = static_cast<int>(values.size());
  trace_format("Finished creating the nz vector, size %d\n", total);
  int32_t scaling = *diagonal(values, position);
  trace_format("total_nz: %d\nThe size of the perm matrix is: %d\n", total, total);
  if (tracing()) pause_for_input();
  // Where each column's copies start in column-major order; each entry's rank is taken from it.
  std::vector<int32_t> next_in_col(cols, 0);
  // Sums the counts of the columns before each one: counts 2 and 2 give the starts 0 and 2.
  for (size_t q = 1; q < cols; ++q) next_in_col[q] = next_in_col[q - 1] + col_count[q - 1];
  std::vector<int32_t> reorder;
  for (size_t r = 0; r < rows; ++r) {
    trace_format("Row %d has size:%d\n", static_cast<int>(r), static_cast<int>(cols));
    for (size_t q = 0; q < cols; ++q) {
      trace_format("[%d][%d]:%f\n", static_cast<int>(r), static_cast<int>(q), m[r][q]);
      if (m[r][q] == 0.0f) continue;
      // Takes the next unused copy of column q. (0 5)(6 0) has the starts 0 and 1, so the entry 5
      // gets rank 1 and the entry 6 rank 0.
      int32_t rank = next_in_col[q]++;
      trace_format("Non zeros before pos (%d,%d)\n\t\t\t\tsetting port #%d to point to %d\n", static_cast<int>(r),
                   static_cast<int>(q), static_cast<int>(reorder.size()), rank);
      reorder.push_back(rank);
    }
    if (tracing()) pause_for_input();
  }
  for (size_t j = 0; j < reorder.size() && tracing(); ++j) {
    std::printf("Port[%d] points to %d\n", static_cast<int>(j), reorder[j]);
  }
  int32_t permutation = permutation_from_map(reorder);
  // Read from the innermost mult outward: copy, reorder, scale, gather. The results are used
  // without a test because their port counts agree by construction.
  int32_t chain = *mult(*mult(*mult(copies, permutation), scaling), sums);
  trace_format("end of matrix_compo\n");
  if (tracing()) pause_for_input();
  return chain;
}

// The parts of the terms, one kind each. Every one writes the lines its kind always wrote.

// The fan-out and the fan-in terms.
template <class Unit>
Result<int32_t> PartArena::term_part(const Unit& t, int position) {
  constexpr bool out = std::is_same_v<Unit, FanOutTerm>;
  // A term type without its own specialization stops the build here instead of being made into a
  // fan-in.
  static_assert(out || std::is_same_v<Unit, FanInTerm>, "every other term has a part of its own");
  trace_format("CComp: creating U comp\n");
  if (Status fits = check_term_size(out ? "U" : "UT", t.size, position); !fits) return fits.failure();
  int32_t p = out ? fan_out(t.size) : fan_in(t.size);
  if (tracing()) std::printf("This is supposed to be a U_node\n%s", info(p).c_str());
  return p;
}

template <>
Result<int32_t> PartArena::term_part(const IdentityTerm& t, int position) {
  trace_format("CComp: creating I comp\nCreating new comp type: I size: %d\n", t.size);
  if (Status fits = check_term_size("I", t.size, position); !fits) return fits.failure();
  return leaf(LeafKind::kIdentity, t.size, t.size, t.size);
}

template <>
Result<int32_t> PartArena::term_part(const TransformTerm& t, int position) {
  // Indexed by the numeric value of t.transform, so the order of this table has to follow that
  // enumeration.
  static constexpr DeviceKind kKinds[] = {DEV_DFT, DEV_DHT, DEV_DCT};
  const DeviceKind kind = kKinds[static_cast<int>(t.transform)];
  trace_format("CComp: creating Transf comp\nCreating new comp type DST: %d size: %d\n", static_cast<int>(t.transform),
               t.size);
  if (Status fits = check_term_size(info_of(kind).label, t.size, position); !fits) return fits.failure();
  int32_t p = leaf(LeafKind::kTransform, 1, t.size, t.size);
  // leaf() cannot take these two values; leaf_device reads them, so they are set before the part
  // is handed out.
  parts_[static_cast<size_t>(p)].transform = kind;
  parts_[static_cast<size_t>(p)].size = t.size;
  return p;
}

template <>
Result<int32_t> PartArena::term_part(const PermutationTerm& t, int position) {
  trace_format("CComp: creating Perm comp\nCreating Component\nCreating new comp for a PERMUTATION!!%s\n",
               t.text.c_str());
  // A literal that appears twice shares one part, found by its exact text. Only a successful
  // reading is stored, so a bad literal is read anew and fails with its own position.
  auto known = literal_parts_.find(t.text);
  int32_t p;
  if (known != literal_parts_.end()) {
    p = known->second;
    if (trace_) ++trace_->created;  // every term was a component of its own
  } else {
    Result<std::vector<int>> map = read_permutation_literal(t.text, position);
    if (!map) return map.failure();
    p = permutation_from_map(std::vector<int32_t>(map->begin(), map->end()));
    literal_parts_.emplace(t.text, p);
  }
  chatter_format("returned from st_to_perm_vector \n");
  if (tracing()) {
    std::printf("\t\t\tGOT THIS VECTOR YEAH\n");
    for (int32_t j = 0; j < part(p).device_count; ++j) std::printf("[%d] %d\n", j, out_target(p, j).device);
  }
  chatter_format("returning from  ccomps.. \n");
  return p;
}

template <>
Result<int32_t> PartArena::term_part(const TwiddleTerm& t, int position) {
  trace_format("CComp: creating Twidd comp\nCreating Component\n");
  // The count is what stands before the last comma; the rest is only shown.
  size_t comma = t.text.rfind(',');
  std::string count_text = comma == std::string::npos ? t.text : t.text.substr(0, comma);
  std::string second_text = comma == std::string::npos ? t.text : t.text.substr(comma + 1);
  long long count = read_long(count_text);
  if (Status fits = check_term_size("T", count, position, "count"); !fits) return fits.failure();
  int32_t n = static_cast<int32_t>(count);
  chatter_format("Creating ccomp for twiddle\nthe st: %s  n_st:  %s\nsetting all ports to size: %d\n",
                 count_text.c_str(), second_text.c_str(), n);
  int32_t p = leaf(LeafKind::kTwiddle, n, n, n);
  chatter_format("returning from  ccomps.. \n");
  return p;
}

template <>
Result<int32_t> PartArena::term_part(const MatrixTerm& t, int position) {
  trace_format("CComp: creating Matrix comp\nCreating Component\nCreating Matrix Component\n");
  Result<int32_t> chain = matrix(t.text, position);
  if (!chain) return chain;
  int32_t p = wrap(*chain);
  chatter_format("returning from  ccomps.. \n");
  return p;
}

template <>
Result<int32_t> PartArena::term_part(const DiagonalTerm& t, int position) {
  trace_format("CComp: creating Diagonal comp\n");
  return diagonal(read_row(t.text), position);
}

template <>
Result<int32_t> PartArena::term_part(const ButterflyTerm& t, int position) {
  trace_format("CComp: creating ButterflyMatrix comp\nCreating new comp type: I size: %d\n", t.size);
  // butterfly() uses its results without testing them and its wiring halves the size, so an odd or
  // too large size has to stop here.
  if (t.size < 2 || t.size > kMaxButterflySize || t.size % 2 != 0) {
    return term_failure(
        format("B term with size %d: butterfly sizes must be even, from 2 to %lld", t.size, kMaxButterflySize),
        position);
  }
  trace_format("Creating ButterflyMatrix Component\n");
  return wrap(butterfly(t.size));
}

template <>
Result<int32_t> PartArena::term_part(const HalfTwiddleTerm& t, int position) {
  trace_format("CComp: creating HalfTwiddle comp\nCreating new comp type: I size: %d\n", t.size);
  if (Status fits = check_term_size("H", t.size, position); !fits) return fits.failure();
  trace_format("Creating HalfTwiddle Component\n");
  int32_t p = leaf(LeafKind::kHalfTwiddle, t.size, t.size, t.size);
  if (tracing()) {
    for (int32_t k = 0; k < t.size / 2; ++k) std::printf("created I\n");
    std::vector<int32_t> indices;
    // Read back through leaf_device, so the trace shows the same indices as the part. For size 5
    // they are 1 1 12 13 14.
    for (int32_t k = 0; k < t.size; ++k) indices.push_back(leaf_device(p, k).index);
    trace_indices(indices, "half twiddle");
  }
  return p;
}

Result<int32_t> PartArena::make_term(const TermNode& term) {
  Result<int32_t> p = std::visit([&](const auto& t) { return term_part(t, term.position); }, term.value);
  if (p) trace_format("returning create_comp_from_eqnode\n");
  return p;
}

// Works out a device of a leaf part on request; only a diagonal looks in a table. x.leaf is read
// without looking at x.kind, so p must be a leaf.
LeafDevice PartArena::leaf_device(int32_t p, int32_t d) const {
  const Part& x = part(p);
  switch (x.leaf) {
    case LeafKind::kIdentity: return {DEV_I, 1, 0};
    case LeafKind::kFanOut: return {DEV_U, 1, 0};
    case LeafKind::kFanIn: return {DEV_UT, 1, 0};
    case LeafKind::kTransform: return {x.transform, x.size, 0};
    case LeafKind::kPermutation:
    case LeafKind::kButterflyPermutation: return {DEV_PERM, 1, 0};
    case LeafKind::kTwiddle: return {DEV_T, 1, d};
    case LeafKind::kDiagonal:
      return {DEV_T, 1, tables_[static_cast<size_t>(x.table)][static_cast<size_t>(d)]};
    case LeafKind::kHalfTwiddle: return {DEV_T, 1, d < x.device_count / 2 ? 1 : d + 10};
  }
  return {DEV_I, 1, 0};
}

PortTarget PartArena::in_target(int32_t p, int32_t i) const {
  const Part& x = part(p);
  switch (x.kind) {
    case PartKind::kLeaf:
      switch (x.leaf) {
        case LeafKind::kFanOut: return {0, 0};
        case LeafKind::kFanIn:
        case LeafKind::kTransform: return {0, i};
        default: return {i, 0};
      }
    case PartKind::kProduct:
    case PartKind::kWrapper: return {0, i};
    case PartKind::kDirectSum: {
      int32_t b_in = part(x.first).in_count;
      // With two inputs on the first part, port 1 is {0, 1} and port 3 is {1, 1}.
      return i < b_in ? PortTarget{0, i} : PortTarget{1, i - b_in};
    }
    case PartKind::kReplicas: return replica_target(x.in_layout, x.in_step, i);
  }
  return {0, 0};
}

PortTarget PartArena::out_target(int32_t p, int32_t j) const {
  const Part& x = part(p);
  switch (x.kind) {
    case PartKind::kLeaf:
      switch (x.leaf) {
        case LeafKind::kFanOut:
        case LeafKind::kTransform: return {0, j};
        case LeafKind::kFanIn: return {0, 0};
        case LeafKind::kPermutation: return {tables_[static_cast<size_t>(x.table)][static_cast<size_t>(j)], 0};
        case LeafKind::kButterflyPermutation: {
          // Outputs in pairs: copy h of position q, then copy h of position q + n (n = x.size).
          int32_t n = x.size, half = n / 2;
          int32_t pair = j / 2, h = pair / half, jj = pair % half;
          int32_t q = h + 2 * jj;
          // For n = 4 the outputs 0 to 7 take devices 0 4 2 6 1 5 3 7.
          return {j % 2 == 0 ? q : q + n, 0};
        }
        default: return {j, 0};
      }
    case PartKind::kProduct:
    // A product's outputs come from its second part; {0, j} just numbers them, and info() prints
    // the same pair.
    case PartKind::kWrapper: return {0, j};
    case PartKind::kDirectSum: {
      int32_t b_out = part(x.first).out_count;
      return j < b_out ? PortTarget{0, j} : PortTarget{1, j - b_out};
    }
    case PartKind::kReplicas: return replica_target(x.out_layout, x.out_step, j);
  }
  return {0, 0};
}

int32_t PartArena::out_port_of_device(int32_t p, int32_t d) const {
  const Part& x = part(p);
  switch (x.leaf) {
    case LeafKind::kPermutation: {
      size_t n = static_cast<size_t>(x.device_count);
      return tables_[static_cast<size_t>(x.table)][n + static_cast<size_t>(d)];
    }
    case LeafKind::kButterflyPermutation: {
      int32_t n = x.size, half = n / 2;
      int32_t q = d < n ? d : d - n;
      int32_t h = q % 2, jj = q / 2;
      // The inverse of the pairing in out_target. For n = 4 and d = 6: q = 2, h = 0 and jj = 1, so
      // the port is 2 * (0 * 2 + 1) + 1 = 3, and output 3 leads to device 6 again.
      return 2 * (h * half + jj) + (d < n ? 0 : 1);
    }
    default: return d;
  }
}

// Inverse of in_target for direct sums and replica layers, so it has to change together with
// replica_target. Strided with step 3, pin 2 of copy 1 is port 2 * 3 + 1 = 7.
int32_t PartArena::in_port_reaching(int32_t p, int32_t d, int32_t pin) const {
  const Part& x = part(p);
  switch (x.kind) {
    case PartKind::kDirectSum: return d == 0 ? pin : part(x.first).in_count + pin;
    case PartKind::kReplicas:
      return x.in_layout == PortLayout::kBlocked ? d * x.in_step + pin : pin * x.in_step + d;
    default: return pin;
  }
}

// The same inverse for out_target, using the output layout, which can differ from the input
// layout.
int32_t PartArena::out_port_reaching(int32_t p, int32_t d, int32_t pin) const {
  const Part& x = part(p);
  switch (x.kind) {
    case PartKind::kDirectSum: return d == 0 ? pin : part(x.first).out_count + pin;
    case PartKind::kReplicas:
      return x.out_layout == PortLayout::kBlocked ? d * x.out_step + pin : pin * x.out_step + d;
    default: return pin;
  }
}

int32_t PartArena::sub_part(int32_t p, int32_t d) const {
  const Part& x = part(p);
  // Copies and the content of a wrapper are the same part whatever d is. A leaf has no sub-parts
  // and must not be passed.
  if (x.kind == PartKind::kReplicas || x.kind == PartKind::kWrapper) return x.first;
  return d == 0 ? x.first : x.second;
}

Instance PartArena::child(const Instance& at, int32_t d) const {
  int32_t sub = sub_part(at.part, d);
  // Inside a replica layer each copy needs an identity of its own, though the part is stored once.
  // The copy mark is passed down, so parts within a copy are told apart too; elsewhere a part
  // keeps its stored identity.
  if (at.copy || part(at.part).kind == PartKind::kReplicas) {
    return Instance{sub, derived_id(at.id, static_cast<uint64_t>(d)), true};
  }
  return instance(sub);
}

uint64_t PartArena::device_id(const Instance& at, int32_t d) const {
  // The changed parent keeps device d from getting the identity of child d.
  return derived_id(at.id ^ 0x5555ull, static_cast<uint64_t>(d));
}

std::string PartArena::info(const Instance& at) const {
  const Part& x = part(at.part);
  const bool product = x.kind == PartKind::kProduct;
  int32_t rows = std::max(x.in_count, x.out_count);
  std::string s;
  s.reserve(64 + static_cast<size_t>(rows) * 48);
  s += format("Component: [%llx]", static_cast<unsigned long long>(at.id));
  s += product ? " HORIZONTAL\nIn_Ports:" : " VERTICAL\nIn_Ports:";
  s += std::to_string(x.in_count);
  s += "  Out_Ports:";
  s += std::to_string(x.out_count);
  s += '\n';
  // The ports of a product all read (0, i): its parts are chained, not placed.
  for (int32_t i = 0; i < rows; ++i) {
    s += '[';
    s += std::to_string(i);
    s += "]\t";
    if (i < x.in_count) {
      append_port(s, product ? PortTarget{0, i} : in_target(at.part, i));
    } else {
      s += "---";
    }
    s += '\t';
    if (i < x.device_count) {
      if (x.kind == PartKind::kLeaf) {
        LeafDevice d = leaf_device(at.part, i);
        s += "DevType: ";
        s += info_of(d.kind).label;
        s += " Size: ";
        s += std::to_string(d.size);
      } else {
        s += format("[%llx]", static_cast<unsigned long long>(child(at, i).id));
      }
    } else {
      s += '\t';
    }
    s += '\t';
    if (i < x.out_count) {
      append_port(s, product ? PortTarget{0, i} : out_target(at.part, i));
    } else {
      s += "---";
    }
    s += '\n';
  }
  return s;
}
