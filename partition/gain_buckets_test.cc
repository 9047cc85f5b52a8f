#include "partition/gain_buckets.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int32_t> drain(GainBuckets& b) {
  std::vector<int32_t> out;
  for (int32_t v = b.pop_max(); v >= 0; v = b.pop_max()) out.push_back(v);
  return out;
}

TEST(GainBuckets, HighestGainFirstLastInsertedFirstWithinABucket) {
  GainBuckets b(6, 10);
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(b.pop_max(), -1);
  b.insert(0, 3);
  b.insert(1, -2);
  b.insert(2, 3);
  b.insert(3, 7);
  b.insert(4, -10);
  EXPECT_TRUE(b.contains(4));
  EXPECT_FALSE(b.contains(5));
  // Moving a vertex to another bucket and taking one out.
  b.insert(1, 5);
  b.remove(4);
  b.remove(5);  // not in any bucket: nothing happens
  EXPECT_FALSE(b.contains(4));
  EXPECT_EQ(drain(b), (std::vector<int32_t>{3, 1, 2, 0}));
  EXPECT_TRUE(b.empty());

  // After a pop the top can rise again; clear empties everything.
  b.insert(0, -1);
  EXPECT_EQ(b.pop_max(), 0);
  b.insert(1, 9);
  b.insert(2, 8);
  EXPECT_EQ(b.pop_max(), 1);
  b.clear();
  EXPECT_TRUE(b.empty());
  EXPECT_FALSE(b.contains(2));
  EXPECT_EQ(b.pop_max(), -1);
}

TEST(GainBuckets, LargeGainsShareBucketsAndOutOfRangeGainsTheEnds) {
  // A range of a million: neighbouring gains share a bucket, order between buckets still holds.
  GainBuckets b(5, 1000000);
  b.insert(0, 999999);
  b.insert(1, -999999);
  b.insert(2, 400000);
  b.insert(3, 5000000);   // above the range: the top bucket
  b.insert(4, -5000000);  // below it: the bottom one
  std::vector<int32_t> order = drain(b);
  ASSERT_EQ(order.size(), 5u);
  EXPECT_EQ(order[2], 2);
  EXPECT_TRUE((order[0] == 0 || order[0] == 3) && (order[1] == 0 || order[1] == 3));
  EXPECT_TRUE((order[3] == 1 || order[3] == 4) && (order[4] == 1 || order[4] == 4));
}

}  // namespace
