// The traces of the component algebra. The arena holds each operand of a tensor product once; the
// traces show the component tree as if every copy were made: each copy is expanded from the arena as
// its lines are written, and the counts are those of a tree of copies.
#ifndef VEXA_COMPONENTS_COMPONENT_TRACE_H_
#define VEXA_COMPONENTS_COMPONENT_TRACE_H_

#include <cstdint>
#include <vector>

#include "components/part_arena.h"
#include "util/failure.h"

/// The trace sink of a traced arena: the arena reports every part it adds and every copy it lays out.
class ComponentTrace {
 public:
  explicit ComponentTrace(const PartArena& parts) : parts_(parts) {}

  /// Components made: every term, every operator's result and layer, every copy (diagonals excepted:
  /// they were never counted).
  int created = 0;
  /// Components kept for the run: the terms and results of the evaluation and the tensor products' layers.
  int kept = 0;

  /// Called for every part the arena adds.
  void added(int32_t p);
  /// Components in an expansion of part p.
  uint64_t components_in(int32_t p) const { return components_[static_cast<size_t>(p)]; }
  /// Fails when `copies_a` copies of part a and `copies_b` copies of part b hold more components,
  /// devices and ports than a trace may expand.
  Status check_copies(int32_t a, long long copies_a, int32_t b, long long copies_b) const;
  /// The lines of making the copy `copy`: every device and sub-component, then its table.
  void copy_lines(const Instance& copy) const;
  /// The lines of giving `at` and everything below it its levels from `level`; returns the next level.
  int level_lines(const Instance& at, int level) const;

 private:
  const PartArena& parts_;
  /// Per part: components, and components, devices and ports, in its expansion.
  std::vector<uint64_t> components_;
  std::vector<uint64_t> elements_;
};

#endif  // VEXA_COMPONENTS_COMPONENT_TRACE_H_
