/*
 * Builds the components of a formula as small records in an arena, each naming its sub-parts by
 * index, so that many copies of one component cost a single record. make_term turns a parsed term
 * into a part, and mult, direct_sum and kron join parts that are already there, taking port
 * counts, device totals, spans and depth from the children at that moment. Wiring is computed on
 * request by in_target and out_target and their inverses; only permutations and diagonals keep
 * tables. Adding a part may move the stored records, so an index stays good while a reference to a
 * part does not.
 */
#include "components/compact_component.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>

#include "components/butterfly.h"
#include "components/ccomp.h"
#include "components/component_checks.h"
#include "components/leaves.h"
#include "components/sparse_matrix.h"
#include "util/console.h"
#include "expression/eq_node.h"
#include "expression/perm_literal.h"
#include "util/string_funcs.h"
#include "util/trace.h"

namespace {

// Identities of parts look like addresses, so the diagnostic tables read as they always did.
constexpr uint64_t kFirstId = 0x7f5a00000000ull;
// Part n gets kFirstId + n * kIdStep: the third part, n = 2, is 7f5a00000080.
constexpr uint64_t kIdStep = 0x40;

// Totals stick at the largest value instead of wrapping. The test subtracts on the right side
// because a + b itself could already have wrapped.
uint64_t saturating_add(uint64_t a, uint64_t b) {
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

// Nested replicas multiply their device totals, which soon outgrows 64 bits. The test for zero
// guards the division.
uint64_t saturating_mul(uint64_t a, uint64_t b) {
  if (a != 0 && b > std::numeric_limits<uint64_t>::max() / a) return std::numeric_limits<uint64_t>::max();
  return a * b;
}

// The copy and port that port i of a replica layer reaches.
PortTarget replica_target(PortLayout layout, int32_t step, int32_t i) {
  // With step 3, port 7 is copy 2, pin 1 when blocked, and copy 1, pin 2 when strided. The step
  // must not be zero; replicas() raises it to at least 1.
  return layout == PortLayout::kBlocked ? PortTarget{i / step, i % step} : PortTarget{i % step, i / step};
}

std::string port_text(PortTarget t) { return format("D:%d P:%d", t.device, t.pin); }

}  // namespace

// A T device is weightless at index 1 only; index 0 counts as weighted.
bool is_weightless_device(const LeafDevice& d) {
  return d.type == DEV_I || d.type == DEV_PERM || (d.type == DEV_T && d.index == 1);
}

// The id is taken before the push, while the size still equals the new part's own index. The push
// may move all parts, so callers must not use a Part reference after it.
int32_t PartArena::add(Part part) {
  part.id = kFirstId + kIdStep * parts_.size();
  parts_.push_back(part);
  return static_cast<int32_t>(parts_.size() - 1);
}

// A diagonal's table must be in tables_ before this call, because counting the weights below reads
// it.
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
  // A leaf without devices takes up no stage.
  p.stage_span = devices > 0 ? 1 : 0;
  // Stored before the weights are counted, since leaf_device looks the part up by its index.
  // Nothing is added after this, so the reference q stays good.
  int32_t id = add(p);
  // Weighted devices and their output pins, counted once per part.
  Part& q = parts_[static_cast<size_t>(id)];
  uint64_t weighted = 0, pins = 0;
  switch (kind) {
    case LeafKind::kIdentity:
    case LeafKind::kPermutation:
    case LeafKind::kButterflyPermutation:
      break;
    // A fan-out to 4 is one weighted device with 4 output pins; a fan-in of 4 is one device with a
    // single pin.
    case LeafKind::kFanOut: weighted = 1; pins = static_cast<uint64_t>(out); break;
    case LeafKind::kFanIn: weighted = 1; pins = 1; break;
    case LeafKind::kTransform: weighted = 1; pins = static_cast<uint64_t>(out); break;
    case LeafKind::kTwiddle:
    case LeafKind::kDiagonal:
    case LeafKind::kHalfTwiddle:
      // Asks each device, as the index decides: a twiddle of 4 devices has indices 0 to 3, device
      // 1 is weightless, and 3 are counted. Each of these has one output pin.
      for (int32_t d = 0; d < devices; ++d) weighted += is_weightless_device(leaf_device(id, d)) ? 0 : 1;
      pins = weighted;
      break;
  }
  q.weighted_devices = weighted;
  q.weighted_out_pins = pins;
  return id;
}

// One record stands for all copies, which share the part named by `of`. Blocked ports fill one
// copy after another, strided ports go round the copies.
int32_t PartArena::replicas(int32_t of, int32_t copies, PortLayout in_layout, int32_t in_step,
                            PortLayout out_layout, int32_t out_step) {
  const Part& x = part(of);
  Part p;
  p.kind = PartKind::kReplicas;
  p.first = of;
  p.device_count = copies;
  // The product is narrowed to 32 bits, so callers must have checked it; kron and kron_by_unit do
  // so before they come here.
  p.in_count = static_cast<int32_t>(static_cast<int64_t>(x.in_count) * copies);
  p.out_count = static_cast<int32_t>(static_cast<int64_t>(x.out_count) * copies);
  p.in_layout = in_layout;
  // The step is a divisor in replica_target, and a part with no ports could pass zero.
  p.in_step = std::max(in_step, 1);
  p.out_layout = out_layout;
  p.out_step = std::max(out_step, 1);
  uint64_t c = static_cast<uint64_t>(copies);
  p.leaf_devices = saturating_mul(x.leaf_devices, c);
  p.weighted_devices = saturating_mul(x.weighted_devices, c);
  p.weighted_out_pins = saturating_mul(x.weighted_out_pins, c);
  // Copies are stacked, so levels add up while stages do not: 3 copies of a leaf with 2 devices
  // span 6 levels and still 1 stage.
  p.level_span = x.level_span * copies;
  p.stage_span = copies > 0 ? std::max<int64_t>(0, x.stage_span) : 0;
  p.depth = x.depth + 1;
  return add(p);
}

// Data runs through `first`, then `second`. The result has the inputs of the one and the outputs
// of the other.
int32_t PartArena::mult(int32_t first, int32_t second) {
  const Part& a = part(first);
  const Part& b = part(second);
  if (a.out_count != b.in_count) port_mismatch(a.out_count, b.in_count);
  Part p;
  p.kind = PartKind::kProduct;
  p.first = first;
  p.second = second;
  p.device_count = 2;
  p.in_count = a.in_count;
  p.out_count = b.out_count;
  p.leaf_devices = saturating_add(a.leaf_devices, b.leaf_devices);
  p.weighted_devices = saturating_add(a.weighted_devices, b.weighted_devices);
  p.weighted_out_pins = saturating_add(a.weighted_out_pins, b.weighted_out_pins);
  // The parts stand side by side, the reverse of a direct sum: the larger level span counts and
  // the stage spans add.
  p.level_span = std::max<int64_t>({0, a.level_span, b.level_span});
  p.stage_span = a.stage_span + b.stage_span;
  p.depth = std::max(a.depth, b.depth) + 1;
  return add(p);
}

int32_t PartArena::direct_sum(int32_t receiver, int32_t argument) {
  const Part& a = part(receiver);
  const Part& b = part(argument);
  // Added in 64 bits, so that the check sees the true sum before it is stored in 32 bits.
  check_ports("Direct sum", static_cast<long long>(a.in_count) + b.in_count);
  check_ports("Direct sum", static_cast<long long>(a.out_count) + b.out_count);
  Part p;
  p.kind = PartKind::kDirectSum;
  // The argument takes the first ports and the receiver those after it. With 2 inputs on the
  // argument, input 2 of the sum is input 0 of the receiver. matrix_part relies on this order.
  p.first = argument;
  p.second = receiver;
  p.device_count = 2;
  p.in_count = a.in_count + b.in_count;
  p.out_count = a.out_count + b.out_count;
  p.leaf_devices = saturating_add(a.leaf_devices, b.leaf_devices);
  p.weighted_devices = saturating_add(a.weighted_devices, b.weighted_devices);
  p.weighted_out_pins = saturating_add(a.weighted_out_pins, b.weighted_out_pins);
  p.level_span = a.level_span + b.level_span;
  p.stage_span = std::max<int64_t>({0, a.stage_span, b.stage_span});
  p.depth = std::max(a.depth, b.depth) + 1;
  int32_t r = add(p);
  // info reads the stored part, so it can only run once the part is added; a and b must not be
  // used from here on.
  chatter_format("DIRECT SUM: Created:%s\n", info(r).c_str());
  return r;
}

int32_t PartArena::kron(int32_t receiver, int32_t argument) {
  const Part& b = part(argument);
  // Only the argument is looked at: a unit as receiver, as in butterfly_part, takes the general
  // way below.
  if (b.kind == PartKind::kLeaf && (b.leaf == LeafKind::kFanOut || b.leaf == LeafKind::kFanIn) &&
      b.device_count > 0) {
    return kron_by_unit(receiver, argument);
  }
  const Part& a = part(receiver);
  // The counts are copied out because the first replicas call adds a part and may leave a and b
  // pointing at old storage.
  long long a_in = a.in_count, a_out = a.out_count, b_in = b.in_count, b_out = b.out_count;
  // In order: the inputs of the first layer, the ports between the layers, and the outputs of the
  // second layer.
  check_ports("Tensor product", a_in * b_in);
  check_ports("Tensor product", a_out * b_in);
  check_ports("Tensor product", b_out * a_out);
  // b_in copies of the receiver on blocks of consecutive inputs, then a_out copies of the argument.
  int32_t x = replicas(receiver, static_cast<int32_t>(b_in), PortLayout::kBlocked, static_cast<int32_t>(a_in),
                       PortLayout::kStrided, static_cast<int32_t>(b_in));
  // For a receiver of 1 input and 2 outputs and an identity of 4, output 1 of the product is pin 0
  // of the second identity copy. That is port 4 between the layers, which is pin 1 of the first
  // receiver copy. So outputs 0 and 1 both carry input 0.
  int32_t y = replicas(argument, static_cast<int32_t>(a_out), PortLayout::kBlocked, static_cast<int32_t>(b_in),
                       PortLayout::kStrided, static_cast<int32_t>(a_out));
  return mult(x, y);
}

int32_t PartArena::kron_by_unit(int32_t receiver, int32_t unit) {
  const Part& a = part(receiver);
  const Part& u = part(unit);
  // This count and the unit's count below are copied out before replicas adds parts and may move
  // the ones a and u refer to.
  long long n = a.in_count;
  if (u.leaf == LeafKind::kFanOut) {
    // The receiver itself, then one fan-out unit per port of it.
    long long m = u.out_count;
    check_ports("Tensor product", n * m);
    // The strided outputs repeat the receiver's whole result: with 3 ports and a fan-out of 2,
    // outputs 0 to 2 are the first pins of the three units and output 3 is the second pin of unit
    // 0. mult refuses a receiver without n outputs.
    int32_t y = replicas(unit, static_cast<int32_t>(n), PortLayout::kBlocked, 1, PortLayout::kStrided,
                         static_cast<int32_t>(n));
    return mult(receiver, y);
  }
  // p copies of the receiver side by side, then one fan-in unit per port of it. The middle wiring
  // needs as many outputs as inputs on the receiver.
  if (a.out_count != n) port_mismatch(a.out_count, static_cast<int>(n));
  long long p = u.in_count;
  check_ports("Tensor product", n * p);
  int32_t x = replicas(receiver, static_cast<int32_t>(p), PortLayout::kBlocked, static_cast<int32_t>(n),
                       PortLayout::kStrided, static_cast<int32_t>(p));
  // Each unit sums one output from every copy. For n = 3 and p = 2, outputs 0 and 1 of the first
  // layer are pin 0 of copies 0 and 1, and both enter unit 0. A unit has one output, so blocks of
  // 1 give output j to unit j.
  int32_t y = replicas(unit, static_cast<int32_t>(n), PortLayout::kBlocked, static_cast<int32_t>(p),
                       PortLayout::kBlocked, 1);
  return mult(x, y);
}

// The map gives for each output the input it takes, and must hold each of 0 to n - 1 once, as its
// values are used as indices.
int32_t PartArena::permutation_from_map(std::vector<int32_t> map) {
  int32_t n = static_cast<int32_t>(map.size());
  std::vector<int32_t> both(2 * map.size());
  for (int32_t j = 0; j < n; ++j) {
    both[static_cast<size_t>(j)] = map[static_cast<size_t>(j)];
    // The second half is the inverse, which lets out_port_of_device answer without a search. The
    // map 2, 0, 1 is stored as 2, 0, 1, 1, 2, 0.
    both[static_cast<size_t>(n + map[static_cast<size_t>(j)])] = j;
  }
  tables_.push_back(std::move(both));
  return leaf(LeafKind::kPermutation, n, n, n, static_cast<int32_t>(tables_.size() - 1));
}

int32_t PartArena::permutation_part(const std::string& text, int position) {
  // The same literal text gives the same part, so it is parsed and stored once. Sharing works
  // because parts refer to each other by index.
  auto known = literal_parts_.find(text);
  int32_t p;
  if (known != literal_parts_.end()) {
    p = known->second;
  } else {
    std::vector<int> map = read_permutation_literal(text, position);
    p = permutation_from_map(std::vector<int32_t>(map.begin(), map.end()));
    literal_parts_.emplace(text, p);
  }
  // Written for a known literal too, so the trace does not depend on whether the part was shared.
  chatter_format("returned from st_to_perm_vector \n");
  return p;
}

int32_t PartArena::twiddle_part(const std::string& text, int position) {
  int32_t n = read_twiddle_count(text, position);
  // No table is needed, as device d of a twiddle has index d.
  return leaf(LeafKind::kTwiddle, n, n, n);
}

int32_t PartArena::diagonal_part(const std::string& text, int position) {
  // Owned here: a rejected term leaves by an exception in fuzz builds.
  std::unique_ptr<std::vector<float>> values(row_st_to_v(text));
  long long count = static_cast<long long>(values->size());
  // Tested before the general size check so that an empty diagonal gets a message of its own.
  if (count == 0) reject_term("G term with no values: a diagonal needs at least one value", position);
  check_term_size("G", count, position, "value count");
  std::vector<int32_t> indices;
  indices.reserve(values->size());
  for (long long k = 0; k < count; ++k) {
    double value = (*values)[static_cast<size_t>(k)];
    // Converting a float that is not finite or does not fit an int is undefined, so this must come
    // before the cast below. The message counts positions from 1.
    if (!fits_index(value)) {
      reject_term(format("G term with value %g at position %lld: values must be finite and fit an int", value,
                         k + 1), position);
    }
    indices.push_back(static_cast<int32_t>((*values)[static_cast<size_t>(k)]));
  }
  int32_t n = static_cast<int32_t>(count);
  // The table goes in first: leaf reads it to count the weighted devices.
  tables_.push_back(std::move(indices));
  return leaf(LeafKind::kDiagonal, n, n, n, static_cast<int32_t>(tables_.size() - 1));
}

// n must be even and at least 2, because half of it is used as a divisor in the pairing. make_term
// checks this.
int32_t PartArena::butterfly_part(int32_t n) {
  // U2 ⊗ I_n copies every input twice, the pairing permutation brings the copies of positions y and
  // y + n/2 together, and UT2 ⊗ I_n combines them.
  int32_t identity = leaf(LeafKind::kIdentity, n, n, n);
  int32_t copies = kron(leaf(LeafKind::kFanOut, 1, 1, 2), identity);
  int32_t sums = kron(leaf(LeafKind::kFanIn, 1, 2, 1), identity);
  int32_t pairing = leaf(LeafKind::kButterflyPermutation, 2 * n, 2 * n, 2 * n);
  // leaf has no argument for this. The size is n, not the 2n devices of the pairing, and
  // out_target and out_port_of_device compute from it.
  parts_[static_cast<size_t>(pairing)].size = n;
  return wrap(mult(mult(copies, pairing), sums));
}

// Puts a finished part inside a component with one device, so that a chain of products appears as
// a single sub-component. Ports pass straight through and the totals carry over unchanged.
int32_t PartArena::wrap(int32_t inner) {
  const Part& x = part(inner);
  Part w;
  w.kind = PartKind::kWrapper;
  w.first = inner;
  w.device_count = 1;
  w.in_count = x.in_count;
  w.out_count = x.out_count;
  w.leaf_devices = x.leaf_devices;
  w.weighted_devices = x.weighted_devices;
  w.weighted_out_pins = x.weighted_out_pins;
  w.level_span = x.level_span;
  w.stage_span = std::max<int64_t>(0, x.stage_span);
  w.depth = x.depth + 1;
  return add(w);
}

// Fans each column out to one copy per nonzero entry, reorders the copies by rows, scales each by
// its entry, and sums each row. For rows 1 2 and 3 0, the columns fan out to 2 and 1, the scaling
// holds 1, 2, 3 and the rows sum 2 and 1 copies.
int32_t PartArena::matrix_part(const std::string& text, int position) {
  check_matrix_text(text, position);
  // Owned here, rows too: a rejected matrix leaves by an exception in fuzz builds.
  struct OwnedMatrix {
    Matrix* rows;
    ~OwnedMatrix() {
      for (std::vector<float>* row : *rows) delete row;
      delete rows;
    }
  } owned{matrix_st_to_vector(text)};
  Matrix* m = owned.rows;
  // The width is taken from the first row alone, so everything below counts on there being a row
  // and on rows of equal length.
  check_matrix(*m, position);
  int32_t rows = static_cast<int32_t>(m->size());
  int32_t cols = static_cast<int32_t>((*m)[0]->size());
  std::vector<int32_t> col_count(static_cast<size_t>(cols), 0), row_count(static_cast<size_t>(rows), 0);
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t q = 0; q < cols; ++q) {
      // The later pass must skip exactly the same entries: total sizes the scaling leaf, whose
      // table is filled there.
      if ((*(*m)[static_cast<size_t>(r)])[static_cast<size_t>(q)] != 0.0f) {
        ++col_count[static_cast<size_t>(q)];
        ++row_count[static_cast<size_t>(r)];
      }
    }
  }
  // Running sums of the column counts: the first fan-out port of each column. Counts 2 and 1 give
  // starts 0 and 2.
  std::vector<int32_t> col_start(static_cast<size_t>(cols), 0);
  int32_t total = 0;
  for (int32_t q = 0; q < cols; ++q) {
    col_start[static_cast<size_t>(q)] = total;
    total += col_count[static_cast<size_t>(q)];
  }
  // Fan-out stage, column 0 first: the direct sum puts its argument on the first ports.
  int32_t fan_out = -1;
  for (int32_t q = cols - 1; q >= 0; --q) {
    int32_t c = col_count[static_cast<size_t>(q)];
    int32_t unit = leaf(LeafKind::kFanOut, 1, 1, c);
    // A negative index means that no part has been made yet.
    fan_out = fan_out < 0 ? unit : direct_sum(fan_out, unit);
  }
  int32_t fan_in = -1;
  // Rows run from the last to the first for the same reason as the columns, which leaves row 0 on
  // the first output.
  for (int32_t r = rows - 1; r >= 0; --r) {
    int32_t c = row_count[static_cast<size_t>(r)];
    int32_t unit = leaf(LeafKind::kFanIn, 1, c, 1);
    fan_in = fan_in < 0 ? unit : direct_sum(fan_in, unit);
  }
  // The nonzero values in row-major order scale the copies, which the fan-outs left in column-major
  // order: output k of the reordering takes the copy of the k-th nonzero entry at its column-major rank.
  std::vector<int32_t> indices;
  std::vector<int32_t> reorder;
  indices.reserve(static_cast<size_t>(total));
  reorder.reserve(static_cast<size_t>(total));
  std::vector<int32_t> seen_in_col(static_cast<size_t>(cols), 0);
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t q = 0; q < cols; ++q) {
      float f = (*(*m)[static_cast<size_t>(r)])[static_cast<size_t>(q)];
      if (f == 0.0f) continue;
      indices.push_back(static_cast<int32_t>(f));
      // Start of the column plus the number of its entries already met. For rows 1 2 and 3 0 this
      // gives 0, 2, 1: the second entry by rows is the third by columns.
      reorder.push_back(col_start[static_cast<size_t>(q)] + seen_in_col[static_cast<size_t>(q)]++);
    }
  }
  tables_.push_back(std::move(indices));
  // The table index has to be taken before permutation_from_map adds a table of its own.
  int32_t scaling = leaf(LeafKind::kDiagonal, total, total, total, static_cast<int32_t>(tables_.size() - 1));
  int32_t permutation = permutation_from_map(std::move(reorder));
  // Factors stand in the order the data meets them, the reverse of the written matrix product.
  return wrap(mult(mult(mult(fan_out, permutation), scaling), fan_in));
}

// Makes the part for a single term and returns its index. Sizes are checked before any part is
// built from them.
int32_t PartArena::make_term(const Eq_Node* node) {
  Node_Type kind = node->get_type();
  const int position = node->position;  // named in the error details of a bad term
  switch (kind) {
    case NT_I: {
      int size = node->get_I_size();
      check_term_size(sized_kind_name(kind), size, position);
      return leaf(LeafKind::kIdentity, size, size, size);
    }
    case NT_TRANSFORM: {
      Device_Type type = DST_to_Dev(node->get_DST_type());
      int size = node->get_DST_size();
      check_term_size(st_dev_type(type), size, position);
      int32_t p = leaf(LeafKind::kTransform, 1, size, size);
      // Type and size are filled in after the leaf is stored. leaf does not need them, since it
      // takes the weight of a transform from the output count.
      parts_[static_cast<size_t>(p)].transform = type;
      parts_[static_cast<size_t>(p)].size = size;
      return p;
    }
    case NT_PERM: {
      int32_t p = permutation_part(node->get_perm(), position);
      chatter_format("returning from  ccomps.. \n");
      return p;
    }
    case NT_TWIDDLE: {
      int32_t p = twiddle_part(node->get_perm(), position);
      chatter_format("returning from  ccomps.. \n");
      return p;
    }
    case NT_U:
    case NT_UT: {
      int size = node->get_I_size();
      check_term_size(kind == NT_U ? "U" : "UT", size, position);
      return kind == NT_U ? leaf(LeafKind::kFanOut, 1, 1, size) : leaf(LeafKind::kFanIn, 1, size, 1);
    }
    case NT_MATRIX: {
      int32_t p = matrix_part(node->get_perm(), position);
      chatter_format("returning from  ccomps.. \n");
      return p;
    }
    case NT_DIAGONAL:
      return diagonal_part(node->get_perm(), position);
    case NT_BUTT_MATRIX: {
      int size = node->get_I_size();
      // The pairing joins positions half a size apart, which an odd or zero size does not have.
      if (size < 2 || size > kMaxButterflySize || size % 2 != 0) {
        reject_term(format("B term with size %d: butterfly sizes must be even, from 2 to %lld", size,
                           kMaxButterflySize), position);
      }
      return butterfly_part(size);
    }
    case NT_HALF_TWIDDLE: {
      int size = node->get_I_size();
      check_term_size(sized_kind_name(kind), size, position);
      return leaf(LeafKind::kHalfTwiddle, size, size, size);
    }
    default:
      fatal("ERROR: The component factory was given an operator or parenthesis node, which makes no "
            "component. Good bye.\n");
  }
}

// Devices of a leaf are not stored but worked out from the kind of leaf and d. Only valid for leaf
// parts.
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
    case LeafKind::kDiagonal: return {DEV_T, 1, tables_[static_cast<size_t>(x.table)][static_cast<size_t>(d)]};
    // The first half of the devices has index 1 and so no weight. With 8 devices, 0 to 3 get index
    // 1 and 4 to 7 get 14 to 17.
    case LeafKind::kHalfTwiddle: return {DEV_T, 1, d < x.device_count / 2 ? 1 : d + 10};
  }
  return {DEV_I, 1, 0};
}

// Tells which device or sub-part, and which pin of it, input i leads to. in_port_reaching goes the
// other way for composed parts.
PortTarget PartArena::in_target(int32_t p, int32_t i) const {
  const Part& x = part(p);
  switch (x.kind) {
    case PartKind::kLeaf:
      switch (x.leaf) {
        case LeafKind::kFanOut: return {0, 0};
        case LeafKind::kFanIn:
        case LeafKind::kTransform: return {0, i};
        // One device per port, permutations included: their inputs go straight across and the
        // whole reordering lies in out_target.
        default: return {i, 0};
      }
    case PartKind::kProduct:
    case PartKind::kWrapper: return {0, i};
    case PartKind::kDirectSum: {
      int32_t b_in = part(x.first).in_count;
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
        // The first half of the table, from output to device.
        case LeafKind::kPermutation: return {tables_[static_cast<size_t>(x.table)][static_cast<size_t>(j)], 0};
        case LeafKind::kButterflyPermutation: {
          // Outputs in pairs: copy h of position q, then copy h of position q + n (n = x.size).
          int32_t n = x.size, half = n / 2;
          // For n = 4, outputs 0 to 7 take devices 0, 4, 2, 6, 1, 5, 3, 7. butterfly_part leaves
          // the two copies of an input next to each other, so devices 0 and 4 carry inputs 0 and
          // 2, which the following fan-in combines.
          int32_t pair = j / 2, h = pair / half, jj = pair % half;
          int32_t q = h + 2 * jj;
          return {j % 2 == 0 ? q : q + n, 0};
        }
        default: return {j, 0};
      }
    // A product answers device 0 for its outputs too, although their count comes from its second
    // part, so a caller following the wire gets the pin from here but not the part.
    case PartKind::kProduct:
    case PartKind::kWrapper: return {0, j};
    case PartKind::kDirectSum: {
      int32_t b_out = part(x.first).out_count;
      return j < b_out ? PortTarget{0, j} : PortTarget{1, j - b_out};
    }
    case PartKind::kReplicas: return replica_target(x.out_layout, x.out_step, j);
  }
  return {0, 0};
}

// The inverse of out_target for leaves with one output per device.
int32_t PartArena::out_port_of_device(int32_t p, int32_t d) const {
  const Part& x = part(p);
  switch (x.leaf) {
    case LeafKind::kPermutation: {
      size_t n = static_cast<size_t>(x.device_count);
      // Reads the inverse half, which starts at n.
      return tables_[static_cast<size_t>(x.table)][n + static_cast<size_t>(d)];
    }
    case LeafKind::kButterflyPermutation: {
      int32_t n = x.size, half = n / 2;
      int32_t q = d < n ? d : d - n;
      int32_t h = q % 2, jj = q / 2;
      // Undoes the pairing. For n = 4, device 6 has q = 2, so h = 0 and jj = 1, which gives output
      // 3, and out_target leads output 3 back to device 6.
      return 2 * (h * half + jj) + (d < n ? 0 : 1);
    }
    default: return d;
  }
}

int32_t PartArena::in_port_reaching(int32_t p, int32_t d, int32_t pin) const {
  const Part& x = part(p);
  switch (x.kind) {
    case PartKind::kDirectSum: return d == 0 ? pin : part(x.first).in_count + pin;
    case PartKind::kReplicas:
      // With step 3, copy 2 and pin 1 give port 7 when blocked, and copy 1 and pin 2 give port 7
      // when strided, matching replica_target.
      return x.in_layout == PortLayout::kBlocked ? d * x.in_step + pin : pin * x.in_step + d;
    // A product's or wrapper's inputs keep their numbers on the part inside, so d plays no role.
    default: return pin;
  }
}

// Mirrors in_port_reaching with the output layout and step, which may differ from those of the
// inputs.
int32_t PartArena::out_port_reaching(int32_t p, int32_t d, int32_t pin) const {
  const Part& x = part(p);
  switch (x.kind) {
    case PartKind::kDirectSum: return d == 0 ? pin : part(x.first).out_count + pin;
    case PartKind::kReplicas:
      return x.out_layout == PortLayout::kBlocked ? d * x.out_step + pin : pin * x.out_step + d;
    default: return pin;
  }
}

// For composed parts only. All replicas are the same part whatever d is; in a direct sum, 0 is the
// argument and 1 the receiver.
int32_t PartArena::sub_part(int32_t p, int32_t d) const {
  const Part& x = part(p);
  if (x.kind == PartKind::kReplicas || x.kind == PartKind::kWrapper) return x.first;
  return d == 0 ? x.first : x.second;
}

uint64_t PartArena::copy_id(int32_t p, int32_t d) const {
  // Copies share one record, so each needs an identity of its own in the tables. The + 1 keeps
  // copy 0 apart from the part itself: for part 7f5a00000080 it is 7f5a01000080.
  return part(p).id + 0x1000000ull * static_cast<uint64_t>(d + 1);
}

// Prints one row per port up to the larger port count, so devices beyond that count do not appear.
// Row i shows device i beside port i, which need not be wired to each other.
std::string PartArena::info(int32_t p) const {
  const Part& x = part(p);
  int32_t rows = std::max(x.in_count, x.out_count);
  bool vertical = x.kind != PartKind::kProduct;
  std::string s;
  s.reserve(64 + static_cast<size_t>(rows) * 48);
  s += format("Component: [%llx]", static_cast<unsigned long long>(x.id)) + (vertical ? " VERTICAL" : " HORIZONTAL") +
       "\n";
  s += "In_Ports:" + std::to_string(x.in_count) + "  Out_Ports:" + std::to_string(x.out_count) + "\n";
  for (int32_t i = 0; i < rows; ++i) {
    s += "[" + std::to_string(i) + "]\t";
    s += i < x.in_count ? port_text(x.kind == PartKind::kProduct ? PortTarget{0, i} : in_target(p, i)) : "---";
    if (i < x.device_count) {
      s += "\t";
      if (x.kind == PartKind::kLeaf) {
        LeafDevice d = leaf_device(p, i);
        s += format("DevType: %s Size: %d", st_dev_type(d.type).c_str(), d.size);
      } else {
        uint64_t id = x.kind == PartKind::kReplicas ? copy_id(p, i) : part(sub_part(p, i)).id;
        s += format("[%llx]", static_cast<unsigned long long>(id));
      }
    } else {
      // Rows past the last device keep the column with tabs, so that the outputs stay in line.
      s += "\t\t";
    }
    s += "\t";
    s += i < x.out_count ? port_text(x.kind == PartKind::kProduct ? PortTarget{0, i} : out_target(p, i)) : "---";
    s += "\n";
  }
  return s;
}
