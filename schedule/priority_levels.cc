/*
 * Ranks the distinct priorities of each pool and turns the ranks into levels. Both ways of doing
 * so walk a pool twice, because merging ranks needs the number of distinct values before the first
 * level can be given. Figures go through a sorted table into a separate array, which set_levels
 * copies into the states; a recorded pass needs no table, since its starts already grow.
 */
#include "schedule/priority_levels.h"

#include "schedule/bounds.h"
#include "schedule/value_ranks.h"

namespace {

/// The level of rank r among `distinct` ranks.
int32_t merged_level(int64_t rank, int64_t distinct) {
  if (distinct <= kMaxPriorityLevels) return static_cast<int32_t>(rank);
  // The rank is below distinct, so the result stays below kMaxPriorityLevels. With 65536 levels
  // and 196608 ranks, ranks 0 to 2 give level 0 and rank 3 gives 1.
  return static_cast<int32_t>(rank * kMaxPriorityLevels / distinct);
}

int32_t level_total(int64_t distinct) {
  return static_cast<int32_t>(distinct < kMaxPriorityLevels ? distinct : kMaxPriorityLevels);
}

}  // namespace

void levels_from_figures(const SchedulingProblem& p, const std::vector<int64_t>& figure,
                         std::vector<uint16_t>* level, std::vector<int32_t>* level_count) {
  level->assign(static_cast<size_t>(p.vertex_count), 0);
  level_count->assign(p.pools.size(), 1);
  PoolMembers members = pool_members(p);
  ValueRanks ranks;
  for (size_t q = 0; q < p.pools.size(); ++q) {
    // Runs of one figure are the rule (operations of one stage), and skip the table.
    ranks.clear();
    int64_t last = -1;
    for (int64_t i = members.begin[q]; i < members.begin[q + 1]; ++i) {
      int64_t f = figure[static_cast<size_t>(members.members[static_cast<size_t>(i)])];
      if (f != last) ranks.add(f);
      last = f;
    }
    ranks.finish();
    (*level_count)[q] = level_total(ranks.count());
    last = -1;
    uint16_t last_level = 0;
    for (int64_t i = members.begin[q]; i < members.begin[q + 1]; ++i) {
      size_t v = static_cast<size_t>(members.members[static_cast<size_t>(i)]);
      if (figure[v] != last) last_level = static_cast<uint16_t>(merged_level(ranks.rank(figure[v]), ranks.count()));
      last = figure[v];
      (*level)[v] = last_level;
    }
  }
}

void set_levels(const std::vector<uint16_t>& level, std::vector<OperationState>* state) {
  state->resize(level.size());
  for (size_t v = 0; v < level.size(); ++v) (*state)[v].level = level[v];
}

void levels_from_pass_order(const SchedulingProblem& p, const std::vector<int32_t>& order,
                            std::vector<OperationState>* state, std::vector<int32_t>* level_count) {
  level_count->assign(p.pools.size(), 1);
  std::vector<OperationState>& st = *state;
  size_t first = 0;
  for (size_t q = 0; q < p.pools.size(); ++q) {
    // The order must hold the pools one after another, each with exactly its own operations.
    size_t last = first + static_cast<size_t>(p.pools[q].operations);
    // Starts grow along the order; count the distinct ones, then hand out the levels.
    int64_t distinct = 0;
    for (size_t i = first; i < last; ++i) {
      // The first operation is tested before order[i - 1], which would belong to the pool before
      // or lie outside the list.
      if (i == first || st[static_cast<size_t>(order[i])].start != st[static_cast<size_t>(order[i - 1])].start) ++distinct;
    }
    (*level_count)[q] = level_total(distinct);
    int64_t rank = -1;
    int64_t previous = -1;
    for (size_t i = first; i < last; ++i) {
      OperationState& s = st[static_cast<size_t>(order[i])];
      // Starts 3, 3, 5, 9 give ranks 0, 0, 1, 2.
      if (i == first || s.start != previous) ++rank;
      previous = s.start;
      s.level = static_cast<uint16_t>(merged_level(rank, distinct));
    }
    first = last;
  }
}
