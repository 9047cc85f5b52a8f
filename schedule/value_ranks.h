// Dense ranks of 64-bit figures: the distinct values of a set, sorted, and each value's place among
// them. The scheduler ranks heads, tails and priorities within one pool at a time, where a few
// distinct values among millions of operations are the rule; a hash set finds them without sorting
// every operation's figure.
#ifndef VEXA_SCHEDULE_VALUE_RANKS_H_
#define VEXA_SCHEDULE_VALUE_RANKS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

/// Collects values (0 or more), then ranks them: rank(x) is the number of distinct values below x.
class ValueRanks {
 public:
  /// Forgets every value.
  void clear();
  void add(int64_t value);
  /// Sorts the distinct values; call after the last add and before rank.
  void finish();
  /// Number of distinct values.
  int32_t count() const { return static_cast<int32_t>(sorted_.size()); }
  /// The distinct values, smallest first.
  const std::vector<int64_t>& values() const { return sorted_; }
  /// The rank of a value that was added.
  int32_t rank(int64_t value) const;

 private:
  size_t slot(int64_t value) const;
  void grow();

  std::vector<int64_t> keys_;   // open addressing; kEmpty marks a free slot
  std::vector<int32_t> ranks_;  // rank of keys_[i] once finished
  std::vector<int64_t> sorted_;
  size_t used_ = 0;
};

#endif  // VEXA_SCHEDULE_VALUE_RANKS_H_
