/*
 * Distinct values gather in an open-addressing hash table, are then sorted once, and get their
 * ranks stored at the same slot indices, so a lookup repeats the probe that stored the key. Growth
 * moves keys to other slots, so ranks are valid only when no new value has been added since the
 * last finish.
 */
#include "schedule/value_ranks.h"

#include <algorithm>
#include <cassert>
#include <limits>

namespace {

constexpr int64_t kEmpty = std::numeric_limits<int64_t>::min();

}  // namespace

void ValueRanks::clear() {
  keys_.assign(64, kEmpty);  // a large table of an earlier pool is not carried to the next one
  used_ = 0;
  sorted_.clear();
}

size_t ValueRanks::slot(int64_t value) const {
  size_t mask = keys_.size() - 1;
  size_t i = static_cast<size_t>((static_cast<uint64_t>(value) * 0x9E3779B97F4A7C15ull) >> 20) & mask;
  while (keys_[i] != kEmpty && keys_[i] != value) i = (i + 1) & mask;
  return i;
}

void ValueRanks::grow() {
  std::vector<int64_t> old;
  old.swap(keys_);
  keys_.assign(old.size() * 2, kEmpty);
  for (int64_t key : old) {
    if (key != kEmpty) keys_[slot(key)] = key;
  }
}

void ValueRanks::add(int64_t value) {
  assert(value >= 0 && "ranked values are cycle figures");
  if (keys_.empty()) keys_.assign(64, kEmpty);
  size_t i = slot(value);
  if (keys_[i] == value) return;
  keys_[i] = value;
  // Staying at most half full guarantees the free slot that ends the probe loop; with 64 slots,
  // the 33rd distinct value doubles the table.
  if (++used_ * 2 > keys_.size()) grow();
}

void ValueRanks::finish() {
  sorted_.clear();
  sorted_.reserve(used_);
  for (int64_t key : keys_) {
    if (key != kEmpty) sorted_.push_back(key);
  }
  std::sort(sorted_.begin(), sorted_.end());
  ranks_.assign(keys_.size(), 0);
  for (size_t r = 0; r < sorted_.size(); ++r) ranks_[slot(sorted_[r])] = static_cast<int32_t>(r);
}

int32_t ValueRanks::rank(int64_t value) const {
  size_t i = slot(value);
  assert(keys_[i] == value && "ranked values were added");
  return ranks_[i];
}
