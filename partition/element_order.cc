/*
 * Proposes ways to lay numbered parts onto as many processing elements, so that parts exchanging
 * much data lie close together. The graph is first reduced to a square matrix of traffic between
 * parts, and everything after that works on the matrix and the distances alone. Pairwise swaps
 * then improve two starting layouts, the identity and a greedy placement. The incremental costs
 * rely on traffic and distances being the same in both directions.
 */
#include "partition/element_order.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace {

// Rounds of swaps over every pair of parts at most (each round that gains lowers the cost).
constexpr int32_t kSwapRounds = 8;

// The parts each part exchanges values with.
std::vector<std::vector<int32_t>> traffic_lists(const std::vector<int64_t>& traffic, int32_t parts) {
  std::vector<std::vector<int32_t>> lists(static_cast<size_t>(parts));
  for (int32_t a = 0; a < parts; ++a) {
    for (int32_t b = 0; b < parts; ++b) {
      // Partners are stored in ascending order, and a part without traffic gets an empty list.
      // Later loops over these lists skip the zero entries of the matrix.
      if (a != b && traffic[static_cast<size_t>(a) * parts + b] > 0) lists[static_cast<size_t>(a)].push_back(b);
    }
  }
  return lists;
}

// Part with the most traffic to the placed parts among the unplaced, then the most traffic in all, then
// the lowest number.
int32_t next_part(const std::vector<int64_t>& to_placed, const std::vector<int64_t>& total,
                  const std::vector<int32_t>& element_of_part) {
  int32_t best = -1;
  for (size_t p = 0; p < element_of_part.size(); ++p) {
    // An element of -1 marks a part as unplaced; the result is -1 only when no such part is left.
    if (element_of_part[p] >= 0) continue;
    // The strict comparisons leave a tie with the lower number. Before anything is placed every
    // to_placed value is 0, so the total traffic picks the first part.
    if (best < 0 || to_placed[p] > to_placed[static_cast<size_t>(best)] ||
        (to_placed[p] == to_placed[static_cast<size_t>(best)] && total[p] > total[static_cast<size_t>(best)])) {
      best = static_cast<int32_t>(p);
    }
  }
  return best;
}

// The greedy placement: the busiest part on the most central element, then part by part the one with
// the most traffic to those placed, on the free element cheapest for that traffic.
std::vector<int32_t> traffic_placement(const std::vector<int64_t>& traffic,
                                       const std::vector<std::vector<int32_t>>& lists,
                                       const ElementDistances& d) {
  const int32_t n = d.element_count;
  std::vector<int64_t> total(static_cast<size_t>(n), 0), to_placed(static_cast<size_t>(n), 0);
  for (int32_t a = 0; a < n; ++a) {
    for (int32_t b : lists[static_cast<size_t>(a)]) total[static_cast<size_t>(a)] += traffic[static_cast<size_t>(a) * n + b];
  }
  std::vector<int32_t> element_of_part(static_cast<size_t>(n), -1);
  std::vector<char> taken(static_cast<size_t>(n), 0);
  for (int32_t step = 0; step < n; ++step) {
    int32_t x = next_part(to_placed, total, element_of_part);
    int32_t best_element = -1;
    int64_t best_cost = 0;
    for (int32_t e = 0; e < n; ++e) {
      if (taken[static_cast<size_t>(e)]) continue;
      int64_t cost = 0;
      if (step == 0) {
        // The smallest sum of distances wins: three elements in a line at unit distance have sums
        // 3, 2 and 3, so the middle one is taken.
        for (int32_t f = 0; f < n; ++f) cost += d.at(e, f);  // the most central element
      } else {
        for (int32_t p : lists[static_cast<size_t>(x)]) {
          int32_t at = element_of_part[static_cast<size_t>(p)];
          // Partners not yet placed add nothing. A part with no placed partner costs 0 everywhere
          // and so takes the lowest free element.
          if (at >= 0) cost += traffic[static_cast<size_t>(x) * n + p] * d.at(e, at);
        }
      }
      if (best_element < 0 || cost < best_cost) {
        best_element = e;
        best_cost = cost;
      }
    }
    element_of_part[static_cast<size_t>(x)] = best_element;
    taken[static_cast<size_t>(best_element)] = 1;
    // Keeps to_placed current for the next choice. Partners already placed are raised as well,
    // which has no effect because next_part skips them.
    for (int32_t p : lists[static_cast<size_t>(x)]) to_placed[static_cast<size_t>(p)] += traffic[static_cast<size_t>(p) * n + x];
  }
  return element_of_part;
}

// Swaps the elements of two parts while a swap lowers the cost; answers whether any did.
bool improve_by_swaps(const std::vector<int64_t>& traffic, const std::vector<std::vector<int32_t>>& lists,
                      const ElementDistances& d, std::vector<int32_t>* element_of_part) {
  const int32_t n = d.element_count;
  // An alias, so each swap takes effect at once and later pairs in the same round are judged on
  // the new layout.
  std::vector<int32_t>& at = *element_of_part;
  bool any = false;
  for (int32_t round = 0; round < kSwapRounds; ++round) {
    bool improved = false;
    for (int32_t x = 0; x < n; ++x) {
      for (int32_t y = x + 1; y < n; ++y) {
        int32_t ex = at[static_cast<size_t>(x)], ey = at[static_cast<size_t>(y)];
        int64_t change = 0;
        for (int32_t p : lists[static_cast<size_t>(x)]) {
          // The traffic between x and y themselves is left out, as exchanging their elements keeps
          // the distance between them.
          if (p == y) continue;
          int32_t ep = at[static_cast<size_t>(p)];
          // With traffic 5 to p, and p at distance 3 from ex and 1 from ey, moving x to ey adds 5
          // * (1 - 3) = -10.
          change += traffic[static_cast<size_t>(x) * n + p] * (d.at(ey, ep) - d.at(ex, ep));
        }
        for (int32_t p : lists[static_cast<size_t>(y)]) {
          if (p == x) continue;
          int32_t ep = at[static_cast<size_t>(p)];
          change += traffic[static_cast<size_t>(y) * n + p] * (d.at(ex, ep) - d.at(ey, ep));
        }
        // Only a strict gain is taken, so swaps of equal cost cannot go back and forth.
        if (change < 0) {
          std::swap(at[static_cast<size_t>(x)], at[static_cast<size_t>(y)]);
          improved = true;
        }
      }
    }
    // A round without a swap means no single pair can gain any more. The round limit may end the
    // search before that point.
    if (!improved) break;
    any = true;
  }
  return any;
}

}  // namespace

// Part numbers must lie in 0 .. parts - 1, as they index the matrix directly. Edges inside one
// part are dropped, so the diagonal stays 0. With 4 parts, an edge of weight 3 between parts 0 and
// 2 adds 3 to slot 2 and 3 to slot 8.
std::vector<int64_t> part_traffic(const PartitionGraph& g, const std::vector<int32_t>& part, int32_t parts) {
  std::vector<int64_t> traffic(static_cast<size_t>(parts) * static_cast<size_t>(parts), 0);
  for (int32_t u = 0; u < g.vertex_count; ++u) {
    for (int64_t k = g.neighbour_begin[static_cast<size_t>(u)]; k < g.neighbour_begin[static_cast<size_t>(u) + 1]; ++k) {
      int32_t a = part[static_cast<size_t>(u)], b = part[static_cast<size_t>(g.neighbour[static_cast<size_t>(k)])];
      if (a != b) traffic[static_cast<size_t>(a) * parts + b] += g.neighbour_weight[static_cast<size_t>(k)];
    }
  }
  return traffic;  // each edge counted from both ends, once in each direction
}

// Reads only the entries above the diagonal, so an edge stored in both directions is charged once.
// The size of element_of_part is taken as the row width and must match the part count the matrix
// was built with.
int64_t placement_cost(const std::vector<int64_t>& traffic, const std::vector<int32_t>& element_of_part,
                       const ElementDistances& distances) {
  const size_t n = element_of_part.size();
  int64_t cost = 0;
  for (size_t a = 0; a < n; ++a) {
    for (size_t b = a + 1; b < n; ++b) {
      int64_t t = traffic[a * n + b];
      if (t != 0) cost += t * distances.at(element_of_part[a], element_of_part[b]);
    }
  }
  return cost;
}

std::vector<ElementOrder> element_orders(const PartitionGraph& g, const std::vector<int32_t>& part,
                                         const ElementDistances& distances) {
  const int32_t n = distances.element_count;
  std::vector<int64_t> traffic = part_traffic(g, part, n);
  std::vector<ElementOrder> orders;
  ElementOrder identity;
  identity.element_of_part.resize(static_cast<size_t>(n));
  std::iota(identity.element_of_part.begin(), identity.element_of_part.end(), 0);
  identity.name = "identity order";
  identity.cost = placement_cost(traffic, identity.element_of_part, distances);
  orders.push_back(identity);
  // Above the limit the identity is the sole candidate, which avoids the pairwise search that
  // grows at least with the square of n.
  if (n > kMaxOrderedParts) return orders;

  std::vector<std::vector<int32_t>> lists = traffic_lists(traffic, n);
  ElementOrder swapped = identity;
  // Added only if a swap was made; otherwise it would repeat the identity.
  if (improve_by_swaps(traffic, lists, distances, &swapped.element_of_part)) {
    swapped.name = "identity order and swaps";
    swapped.cost = placement_cost(traffic, swapped.element_of_part, distances);
    orders.push_back(std::move(swapped));
  }
  ElementOrder greedy;
  greedy.element_of_part = traffic_placement(traffic, lists, distances);
  greedy.name = "traffic order";
  if (improve_by_swaps(traffic, lists, distances, &greedy.element_of_part)) greedy.name += " and swaps";
  // Counted after the swaps, so the cost belongs to the layout that is returned.
  greedy.cost = placement_cost(traffic, greedy.element_of_part, distances);
  orders.push_back(std::move(greedy));
  // Sorting starts at the second entry, so the identity stays first even when it costs more: 40,
  // 25, 22 becomes 40, 22, 25. A caller wanting the cheapest order must compare the first two. On
  // equal cost the swapped identity stays ahead of the traffic order.
  std::stable_sort(orders.begin() + 1, orders.end(),
                   [](const ElementOrder& x, const ElementOrder& y) { return x.cost < y.cost; });
  return orders;
}
