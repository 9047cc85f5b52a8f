/*
 * Computes how early each operation can start and how much must follow it, then combines both into
 * a lower bound per pool of units. Heads are filled along the topological order and tails against
 * it, each vertex reading the finished figures of its neighbours; both use the same contention
 * rule for neighbours that share a pool. The pool bound needs both arrays complete and sweeps each
 * pool's operations from the largest head down, with a tree over the distinct tails. Sums saturate
 * at kCycleOverflow, or are formed in 128 bits and clamped at the end.
 */
#include "schedule/bounds.h"

#include <algorithm>
#include <utility>

#include "schedule/cycle_math.h"
#include "schedule/value_ranks.h"

namespace {

/// A neighbour's figure in the pool it runs in.
struct Neighbour {
  int32_t pool;
  int32_t vertex;
  int64_t figure;
  // Repeats of one vertex have equal pool and figure, so the vertex number as last key puts them
  // side by side, which the duplicate check in per_pool_contention relies on.
  bool operator<(const Neighbour& o) const {
    if (pool != o.pool) return pool < o.pool;
    if (figure != o.figure) return figure > o.figure;
    return vertex < o.vertex;
  }
};

// For neighbours grouped by pool with their figures largest first (repeats of one vertex adjacent):
// calls `each(pool, g)` per pool with g = max over k of (k-th largest figure + (ceil(k / m) - 1) * occ),
// each vertex counted once.
template <typename Each>
void per_pool_contention(const SchedulingProblem& p, std::vector<Neighbour>& list, Each each) {
  std::sort(list.begin(), list.end());
  for (size_t i = 0; i < list.size();) {
    const Pool& pool = p.pools[static_cast<size_t>(list[i].pool)];
    int64_t g = 0;
    int64_t k = 0;
    size_t j = i;
    for (; j < list.size() && list[j].pool == list[i].pool; ++j) {
      // A neighbour joined by several edges is still one operation and takes a unit once; counting
      // it again would raise the bound above what a schedule can reach.
      if (j > i && list[j].vertex == list[j - 1].vertex) continue;
      ++k;
      // With figures 5, 3, 3 on 2 units of occupancy 4, the third operation needs a second round:
      // max(5, 3, 3 + 4) = 7.
      g = std::max(g, add_cycles(list[j].figure, multiply_cycles(divide_up(k, pool.units) - 1, pool.occupancy)));
    }
    each(list[i].pool, g);
    i = j;
  }
}

}  // namespace

// Reads the heads of parents while filling those of children, so `order` must list every parent
// first. Parents are used unfiltered as pool members, so the parent lists must hold operations
// only.
void compute_heads(const SchedulingProblem& p, const std::vector<int32_t>& order, std::vector<int64_t>* head) {
  head->assign(static_cast<size_t>(p.vertex_count), 0);
  std::vector<Neighbour> parents;
  for (int32_t v : order) {
    size_t sv = static_cast<size_t>(v);
    int64_t h = p.release.empty() ? 0 : p.release[sv];
    int64_t b = p.parent_begin[sv], e = p.parent_begin[sv + 1];
    if (e - b == 1) {  // the common case, without a sort
      int32_t u = p.parent[static_cast<size_t>(b)];
      const Pool& pool = p.pool(u);
      h = std::max(h, add_cycles(add_cycles((*head)[static_cast<size_t>(u)], pool.latency),
                                 p.delay(pool.element, p.element_of(v))));
    } else if (e - b > 1) {
      parents.clear();
      for (int64_t k = b; k < e; ++k) {
        int32_t u = p.parent[static_cast<size_t>(k)];
        parents.push_back({p.pool_of[static_cast<size_t>(u)], u, (*head)[static_cast<size_t>(u)]});
      }
      per_pool_contention(p, parents, [&](int32_t q, int64_t g) {
        const Pool& pool = p.pools[static_cast<size_t>(q)];
        // A pool lies on one element, so a single transfer delay serves all parents in it.
        // Separate pools do not compete for units, hence the maximum over them and not a sum.
        h = std::max(h, add_cycles(add_cycles(g, pool.latency), p.delay(pool.element, p.element_of(v))));
      });
    }
    (*head)[sv] = h;
  }
}

// Walks `order` backwards so that the children's figures are ready. Two figures grow side by side:
// the tail, which counts waiting for shared units, and the plain chain, which does not; only the
// chain enters the returned critical path.
int64_t compute_tails(const SchedulingProblem& p, const std::vector<int32_t>& order, std::vector<int64_t>* tail) {
  const PartitionGraph& graph = *p.graph;
  tail->assign(static_cast<size_t>(p.vertex_count), 0);
  std::vector<int64_t> chain(static_cast<size_t>(p.vertex_count), 0);  // the plain longest path
  int64_t longest = 0;
  std::vector<Neighbour> children;
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    size_t sv = static_cast<size_t>(*it);
    int32_t from = p.element_of(*it);
    int64_t after = 0, plain = 0;
    children.clear();
    for (int64_t k = graph.child_begin[sv]; k < graph.child_begin[sv + 1]; ++k) {
      int32_t c = graph.child[static_cast<size_t>(k)];
      // Child lists come straight from the graph and may name a vertex outside every pool, which
      // has no units to contend for.
      if (!p.is_operation(c)) continue;
      int64_t delay = p.delay(from, p.element_of(c));
      children.push_back({p.pool_of[static_cast<size_t>(c)], c, (*tail)[static_cast<size_t>(c)]});
      plain = std::max(plain, add_cycles(chain[static_cast<size_t>(c)], delay));
    }
    if (children.size() == 1) {
      after = add_cycles(children[0].figure, p.delay(from, p.element_of(children[0].vertex)));
    } else if (children.size() > 1) {
      per_pool_contention(p, children, [&](int32_t q, int64_t g) {
        after = std::max(after, add_cycles(g, p.delay(from, p.pools[static_cast<size_t>(q)].element)));
      });
    }
    const int64_t latency = p.pool(*it).latency;
    (*tail)[sv] = add_cycles(latency, after);
    chain[sv] = add_cycles(latency, plain);
    // The arrival is added here and not kept in chain, because it delays only a path that begins
    // at this vertex.
    longest = std::max(longest, add_cycles(p.release.empty() ? 0 : p.release[sv], chain[sv]));
  }
  return longest;
}

// Lays the pools out back to back, members in ascending vertex number: pools of 2 and 3 operations
// give begin = {0, 2, 5}. Each pool's operations count must match pool_of, or one pool's members
// would run into the next range.
PoolMembers pool_members(const SchedulingProblem& p) {
  PoolMembers m;
  m.begin.assign(p.pools.size() + 1, 0);
  for (size_t q = 0; q < p.pools.size(); ++q) m.begin[q + 1] = m.begin[q] + p.pools[q].operations;
  m.members.resize(static_cast<size_t>(m.begin.back()));
  std::vector<int64_t> fill(m.begin.begin(), m.begin.end() - 1);
  for (size_t v = 0; v < p.pool_of.size(); ++v) {
    if (p.pool_of[v] >= 0) m.members[static_cast<size_t>(fill[static_cast<size_t>(p.pool_of[v])]++)] = static_cast<int32_t>(v);
  }
  return m;
}

namespace {

/// Prefix additions and prefix maxima over 128-bit leaves.
class PrefixMaxTree {
 public:
  explicit PrefixMaxTree(const std::vector<__int128>& leaves) {
    // A power of two lets node i have children 2i and 2i + 1; unused leaves stay at kLowest and
    // cannot win a maximum.
    size_ = 1;
    while (size_ < leaves.size()) size_ *= 2;
    max_.assign(2 * size_, kLowest);
    add_.assign(2 * size_, 0);
    for (size_t i = 0; i < leaves.size(); ++i) max_[size_ + i] = leaves[i];
    for (size_t i = size_ - 1; i >= 1; --i) max_[i] = std::max(max_[2 * i], max_[2 * i + 1]);
  }
  /// Adds `amount` to leaves 0 .. last.
  void add_prefix(size_t last, __int128 amount) { add(1, 0, size_ - 1, last, amount); }
  /// Largest of leaves 0 .. last.
  __int128 max_prefix(size_t last) const { return query(1, 0, size_ - 1, last); }

 private:
  // Far below any leaf, yet far enough from the 128-bit limit that sums with it do not overflow.
  static constexpr __int128 kLowest = -(static_cast<__int128>(1) << 120);

  void add(size_t node, size_t lo, size_t hi, size_t last, __int128 amount) {
    if (lo > last) return;
    if (hi <= last) {
      max_[node] += amount;
      add_[node] += amount;
      return;
    }
    size_t mid = (lo + hi) / 2;
    add(2 * node, lo, mid, last, amount);
    add(2 * node + 1, mid + 1, hi, last, amount);
    // An addition covering a whole node is not pushed down to its children, so it must be added
    // again whenever the maximum is rebuilt from them; query does the same on its way up.
    max_[node] = std::max(max_[2 * node], max_[2 * node + 1]) + add_[node];
  }
  __int128 query(size_t node, size_t lo, size_t hi, size_t last) const {
    if (hi <= last) return max_[node];
    size_t mid = (lo + hi) / 2;
    __int128 best = query(2 * node, lo, mid, last);
    if (last > mid) best = std::max(best, query(2 * node + 1, mid + 1, hi, last));
    return best + add_[node];
  }

  size_t size_ = 1;
  std::vector<__int128> max_, add_;
};

// The bound of one pool's members: max over a and b of a + ceil(N(a, b) * occ / m) - occ + b.
// Since b is a whole number, b + ceil(x / m) = ceil((m * b + x) / m): the tree keeps m * b + occ * N(b)
// per distinct tail b while the heads are taken largest first.
int64_t one_pool_bound(const Pool& pool, const int32_t* members, size_t count, const std::vector<int64_t>& head,
                       const std::vector<int64_t>& tail, ValueRanks& heads, ValueRanks& tails) {
  // The caller reuses both tables for every pool, so values of the previous one must go first.
  heads.clear();
  tails.clear();
  // Runs of one head and one tail are the rule (operations of one stage), and skip the tables.
  int64_t last_head = -1, last_tail = -1;
  for (size_t i = 0; i < count; ++i) {
    int64_t h = head[static_cast<size_t>(members[i])], t = tail[static_cast<size_t>(members[i])];
    if (h != last_head) heads.add(h);
    if (t != last_tail) tails.add(t);
    last_head = h;
    last_tail = t;
  }
  heads.finish();
  tails.finish();
  // 128 bits, because units times a 64-bit tail can exceed 64 bits.
  const __int128 m = pool.units, occ = pool.occupancy;
  std::vector<__int128> leaves;
  for (int64_t b : tails.values()) leaves.push_back(m * b);
  PrefixMaxTree tree(leaves);
  // Members by head rank, largest head first, as the tail rank of each.
  std::vector<int32_t> head_rank(count), tail_rank_of(count);
  last_head = last_tail = -1;
  int32_t hr = 0, tr = 0;
  for (size_t i = 0; i < count; ++i) {
    int64_t h = head[static_cast<size_t>(members[i])], t = tail[static_cast<size_t>(members[i])];
    if (h != last_head) hr = heads.rank(h);
    if (t != last_tail) tr = tails.rank(t);
    last_head = h;
    last_tail = t;
    head_rank[i] = hr;
    tail_rank_of[i] = tr;
  }
  std::vector<int64_t> start(static_cast<size_t>(heads.count()) + 1, 0);
  // Counting sort by head rank: the counts sit one place up, so that the running sum turns them
  // into start offsets.
  for (size_t i = 0; i < count; ++i) ++start[static_cast<size_t>(head_rank[i]) + 1];
  for (size_t r = 0; r < static_cast<size_t>(heads.count()); ++r) start[r + 1] += start[r];
  std::vector<int32_t> tail_rank(count);
  std::vector<int64_t> fill(start.begin(), start.end() - 1);
  for (size_t i = 0; i < count; ++i) tail_rank[static_cast<size_t>(fill[static_cast<size_t>(head_rank[i])]++)] = tail_rank_of[i];
  std::vector<int32_t>().swap(head_rank);
  std::vector<int32_t>().swap(tail_rank_of);
  __int128 best = 0;
  int32_t highest_tail = -1;
  for (int32_t r = heads.count() - 1; r >= 0; --r) {
    for (int64_t i = start[static_cast<size_t>(r)]; i < start[static_cast<size_t>(r) + 1]; ++i) {
      // An operation with this tail counts for every threshold b up to it, which is the prefix of
      // leaves ending at its rank. All operations of one head go in before the query, since the
      // threshold a = head includes them all.
      tree.add_prefix(static_cast<size_t>(tail_rank[static_cast<size_t>(i)]), occ);
      highest_tail = std::max(highest_tail, tail_rank[static_cast<size_t>(i)]);
    }
    // Leaves above highest_tail have no operation counted yet and would give a bound that nothing
    // supports.
    __int128 top = tree.max_prefix(static_cast<size_t>(highest_tail));
    // Three operations of head 5 and tail 6 on 2 units of occupancy 4: the leaf is 2 * 6 + 3 * 4 =
    // 24, so the bound is 5 + 12 - 4 = 13.
    __int128 bound = heads.values()[static_cast<size_t>(r)] + (top + m - 1) / m - occ;
    best = std::max(best, bound);
  }
  return best >= kCycleOverflow ? kCycleOverflow : static_cast<int64_t>(best);
}

}  // namespace

PoolBound pool_bound(const SchedulingProblem& p, const std::vector<int64_t>& head, const std::vector<int64_t>& tail) {
  PoolMembers members = pool_members(p);
  PoolBound result;
  ValueRanks heads, tails;
  for (size_t q = 0; q < p.pools.size(); ++q) {
    size_t count = static_cast<size_t>(members.begin[q + 1] - members.begin[q]);
    if (count == 0) continue;
    int64_t bound = one_pool_bound(p.pools[q], members.members.data() + members.begin[q], count, head, tail, heads, tails);
    // The test on pool lets the first pool with operations in even at 0 cycles; on a tie the lower
    // pool number stays.
    if (result.pool < 0 || bound > result.cycles) result = {bound, static_cast<int32_t>(q)};
  }
  return result;
}
