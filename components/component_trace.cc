/*
 * Counts and prints a formula's components as a tree in which every copy is real, although the
 * arena stores a shared operand once. Totals are built bottom-up: added() derives a part's figures
 * from those already stored for its operands, and check_copies() uses them to refuse a large
 * tensor product. The two line writers walk the tree recursively through child instances and
 * change no counts.
 */
#include "components/component_trace.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "expression/term.h"
#include "util/string_funcs.h"

namespace {

// Largest number of components, devices and ports one tensor product may copy in a trace: a formula
// of 2^16 points copies a few hundred thousand.
constexpr long long kMaxCopiedElements = 1LL << 24;

// Saturates at the largest uint64_t, because converting a floating value outside the integer's
// range is undefined, and nested copies multiply.
uint64_t capped(long double x) {
  return x >= static_cast<long double>(std::numeric_limits<uint64_t>::max()) ? std::numeric_limits<uint64_t>::max()
                                                                              : static_cast<uint64_t>(x);
}

}  // namespace

// Figures are appended, so entry p is right only if parts are reported in index order, operands
// before the parts that use them.
void ComponentTrace::added(int32_t p) {
  const Part& x = parts_.part(p);
  uint64_t own = 1, components = 1;
  long double elements = 1.0L + x.in_count + x.out_count + x.device_count;
  if (x.kind == PartKind::kLeaf) {
    // A diagonal adds nothing to `created` as a term, yet `components` stays 1, so it does count
    // inside a replica layer.
    own = x.leaf == LeafKind::kDiagonal ? 0 : 1;
  } else {
    // A replica layer's copies are all made with it; the other parts adopt their operands.
    const long double copies = x.kind == PartKind::kReplicas ? x.device_count : 1;
    const int32_t subs = x.kind == PartKind::kProduct || x.kind == PartKind::kDirectSum ? 2 : 1;
    for (int32_t d = 0; d < subs; ++d) {
      int32_t sub = parts_.sub_part(p, d);
      components = capped(components + copies * components_[static_cast<size_t>(sub)]);
      elements += copies * elements_[static_cast<size_t>(sub)];
    }
    // A layer of two copies of a leaf holds 1 + 2 * 1 = 3 components, all new; a product adds only
    // itself.
    if (x.kind == PartKind::kReplicas) own = components;
  }
  created += static_cast<int>(own);
  components_.push_back(components);
  elements_.push_back(capped(elements));
}

Status ComponentTrace::check_copies(int32_t a, long long copies_a, int32_t b, long long copies_b) const {
  long double total = 0;
  // 1024 copies of 16893 elements and 2 of 1027 give 17298432 + 2054 = 17300486, over the limit of
  // 16777216. A part with no copies is not looked up.
  if (copies_a > 0) total += static_cast<long double>(copies_a) * elements_[static_cast<size_t>(a)];
  if (copies_b > 0) total += static_cast<long double>(copies_b) * elements_[static_cast<size_t>(b)];
  if (total <= kMaxCopiedElements) return done();
  long long n = static_cast<long long>(capped(total));
  return formula_failure(
      format("ERROR: Tensor product too large: %lld copied elements (at most %lld). Good bye.\n", n,
             kMaxCopiedElements),
      format("Tensor product copying %lld elements, more than %lld", n, kMaxCopiedElements), -1);
}

void ComponentTrace::copy_lines(const Instance& copy) const {
  const Part& x = parts_.part(copy.part);
  std::printf("In clone assigning ports \n");
  for (int32_t d = 0; d < x.device_count; ++d) {
    if (x.kind == PartKind::kLeaf) {
      LeafDevice dev = parts_.leaf_device(copy.part, d);
      std::printf("In clone: I just created a END clone with address [%llx] DevType: %s Size: %d\n",
                  static_cast<unsigned long long>(parts_.device_id(copy, d)), info_of(dev.kind).label, dev.size);
    } else {
      copy_lines(parts_.child(copy, d));
      std::printf("In clone: I just created a clone \n");
    }
  }
  std::printf("FINALLY The created clone has address: %llx\n%s", static_cast<unsigned long long>(copy.id),
              parts_.info(copy).c_str());
}

int ComponentTrace::level_lines(const Instance& at, int level) const {
  const Part& x = parts_.part(at.part);
  std::printf("Considering, in level %d\nASSIGN STAGE: %s\n", level, parts_.info(at).c_str());
  int max = level;
  if (x.kind == PartKind::kProduct) {
    // Every part of a chain starts at the chain's level.
    for (int32_t d = 0; d < 2; ++d) max = std::max(max, level_lines(parts_.child(at, d), level));
  } else {
    // Parts are stacked: each starts where the one above it ended; leaf devices take a level each.
    std::printf("This is a vertical component calling again with level %d\n", level + 1);
    for (int32_t d = 0; d < x.device_count; ++d) {
      // From level 0, a leaf part of two devices returns 2; a part of one device stacked after it
      // starts at 2 and returns 3.
      max = x.kind == PartKind::kLeaf ? max + 1 : level_lines(parts_.child(at, d), max);
    }
  }
  std::printf("returning max=%d\n", max);
  return max;
}
