/*
 * Checks that repeated values collapse into one, that ranks follow numeric order up to the largest
 * int64_t, and that a cleared object starts again from nothing.
 */
#include "schedule/value_ranks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

TEST(ValueRanks, RanksDistinctValuesInOrder) {
  ValueRanks ranks;
  ranks.clear();
  const std::vector<int64_t> values = {7, 0, 7, std::numeric_limits<int64_t>::max(), 3, 1000000000000, 3, 0};
  for (int64_t v : values) ranks.add(v);
  ranks.finish();
  EXPECT_EQ(ranks.values(), (std::vector<int64_t>{0, 3, 7, 1000000000000, std::numeric_limits<int64_t>::max()}));
  EXPECT_EQ(ranks.rank(0), 0);
  EXPECT_EQ(ranks.rank(7), 2);
  EXPECT_EQ(ranks.rank(std::numeric_limits<int64_t>::max()), 4);
}

TEST(ValueRanks, GrowsPastItsFirstTableAndStartsAfreshWhenCleared) {
  ValueRanks ranks;
  ranks.clear();
  // Values that differ in high bits only, added twice each.
  for (int round = 0; round < 2; ++round) {
    // The largest value, 4999 << 40, is about 5.5e15 and fits in int64_t. The second round must
    // add nothing, so the count stays 5000.
    for (int64_t i = 0; i < 5000; ++i) ranks.add(i << 40);
  }
  ranks.finish();
  ASSERT_EQ(ranks.count(), 5000);
  for (int64_t i = 0; i < 5000; i += 499) EXPECT_EQ(ranks.rank(i << 40), i);
  ranks.clear();
  ranks.add(5);
  ranks.finish();
  EXPECT_EQ(ranks.count(), 1);
  EXPECT_EQ(ranks.rank(5), 0);
}

}  // namespace
