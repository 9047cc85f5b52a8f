/*
 * Threads its lists through arrays indexed by vertex, so moving a vertex allocates nothing.
 * bucket_ records the list each vertex is in, -1 for none, and insert and remove both rely on it.
 * top_ is an upper bound on the highest filled bucket: insert raises it, remove leaves it, and
 * pop_max walks it down past empty lists.
 */
#include "partition/gain_buckets.h"

#include <algorithm>

namespace {

// Buckets on either side of gain 0 at most; larger gains are scaled down to fit.
constexpr int64_t kMaxBucketsPerSide = 2048;

}  // namespace

GainBuckets::GainBuckets(int32_t vertex_count, int64_t max_gain) {
  int64_t range = std::max<int64_t>(1, max_gain);
  // Rounds up, so a side never exceeds 2048 buckets: max_gain 1000000 gives scale 489 and offset
  // 2044.
  scale_ = (range + kMaxBucketsPerSide - 1) / kMaxBucketsPerSide;
  offset_ = static_cast<int32_t>(range / scale_);
  head_.assign(static_cast<size_t>(2 * offset_ + 1), -1);
  next_.assign(static_cast<size_t>(vertex_count), -1);
  prev_.assign(static_cast<size_t>(vertex_count), -1);
  bucket_.assign(static_cast<size_t>(vertex_count), -1);
}

int32_t GainBuckets::bucket_of(int64_t gain) const {
  // Division truncates toward zero, so at scale 489 the gains -488 to 488 share the middle bucket.
  int64_t b = gain / scale_;
  b = std::clamp<int64_t>(b, -offset_, offset_);
  return static_cast<int32_t>(b + offset_);
}

void GainBuckets::insert(int32_t v, int64_t gain) {
  int32_t b = bucket_of(gain);
  size_t at = static_cast<size_t>(v);
  // A vertex whose bucket does not change keeps its place in the list.
  if (bucket_[at] == b) return;
  if (bucket_[at] >= 0) remove(v);
  next_[at] = head_[static_cast<size_t>(b)];
  prev_[at] = -1;
  if (next_[at] >= 0) prev_[static_cast<size_t>(next_[at])] = v;
  head_[static_cast<size_t>(b)] = v;
  bucket_[at] = b;
  top_ = std::max(top_, b);
  ++size_;
}

void GainBuckets::remove(int32_t v) {
  size_t at = static_cast<size_t>(v);
  int32_t b = bucket_[at];
  if (b < 0) return;
  if (prev_[at] >= 0) {
    next_[static_cast<size_t>(prev_[at])] = next_[at];
  } else {
    head_[static_cast<size_t>(b)] = next_[at];
  }
  if (next_[at] >= 0) prev_[static_cast<size_t>(next_[at])] = prev_[at];
  bucket_[at] = -1;
  --size_;
}

int32_t GainBuckets::pop_max() {
  if (size_ == 0) return -1;
  while (top_ >= 0 && head_[static_cast<size_t>(top_)] < 0) --top_;
  int32_t v = head_[static_cast<size_t>(top_)];
  remove(v);
  return v;
}

void GainBuckets::clear() {
  for (size_t v = 0; v < bucket_.size(); ++v) {
    if (bucket_[v] >= 0) remove(static_cast<int32_t>(v));
  }
  top_ = -1;
}
