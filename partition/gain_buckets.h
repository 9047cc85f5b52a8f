// The gain buckets of the refinement: vertices keyed by the gain of their best move, with constant-time
// insertion, removal and (nearly) constant-time retrieval of a vertex of the highest gain.
#ifndef VEXA_PARTITION_GAIN_BUCKETS_H_
#define VEXA_PARTITION_GAIN_BUCKETS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

/// One doubly linked list of vertices per bucket of gains. Gains beyond +-`max_gain` share the end
/// buckets; when `max_gain` is large, neighbouring gains share a bucket so that the table stays small.
/// Within a bucket the vertex inserted last comes out first. The keys only order the vertices: whoever
/// pops one recomputes its gain.
class GainBuckets {
 public:
  /// Buckets for vertices 0 .. vertex_count - 1 and gains of at most `max_gain` either way.
  GainBuckets(int32_t vertex_count, int64_t max_gain);

  /// Puts `v` in the bucket of `gain` (moving it when it is in another).
  void insert(int32_t v, int64_t gain);
  void remove(int32_t v);
  bool contains(int32_t v) const { return bucket_[static_cast<size_t>(v)] >= 0; }
  bool empty() const { return size_ == 0; }
  /// Takes out a vertex of the highest bucket; -1 when there is none.
  int32_t pop_max();
  /// Empties every bucket.
  void clear();

 private:
  int32_t bucket_of(int64_t gain) const;

  int64_t scale_ = 1;
  int32_t offset_ = 0;
  std::vector<int32_t> head_;
  std::vector<int32_t> next_;
  std::vector<int32_t> prev_;
  std::vector<int32_t> bucket_;
  int32_t top_ = -1;
  int64_t size_ = 0;
};

#endif  // VEXA_PARTITION_GAIN_BUCKETS_H_
