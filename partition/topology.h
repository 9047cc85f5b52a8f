// The chip topology a graph is mapped onto: processing elements and the channels between them.
//
// Topology file format (one statement per line; `#` starts a comment; blank lines are ignored;
// words are separated by spaces or tabs; all numbers are decimal integers):
//
//   elements N          N processing elements, numbered 0 .. N-1, and no channels yet
//   mesh X Y ...        an X x Y (x ...) grid: the element at coordinates (x, y, z, ...) is numbered
//                       x + X * (y + Y * (z + ...)); a channel of cost 1 joins grid neighbours
//   torus X Y ...       the same grid, with wrap-around channels of cost 1 in every dimension
//   ring N              N elements in a cycle, element i joined to i + 1 and N - 1 to 0 (cost 1)
//   hypercube D         2^D elements; a channel of cost 1 joins elements whose numbers differ in one bit
//   complete N          N elements, every pair joined by a channel of cost 1
//   channel A B COST    a two-way channel between elements A and B of cost COST (a positive integer)
//
// A file holds exactly one shape statement (`elements` or one of the shapes), before any `channel`
// line; `channel` lines add channels to the shape (a mesh with extra links, or a graph given channel
// by channel after `elements`). A topology needs at least 2 and at most kMaxElements elements, every
// element must be reachable from every other through channels, and no pair of elements may be joined
// twice. The distance between two elements is the least total cost of a path of channels between them.
#ifndef VEXA_PARTITION_TOPOLOGY_H_
#define VEXA_PARTITION_TOPOLOGY_H_

#include <cstdint>
#include <string>
#include <vector>

/// Largest number of processing elements of a topology (its distance table is quadratic in it).
#ifdef VEXA_FUZZ
// Fuzz builds keep every input fast: a complete topology of 1024 elements takes seconds there.
constexpr int32_t kMaxElements = 64;
#else
constexpr int32_t kMaxElements = 1024;
#endif
/// Largest cost of one channel.
constexpr int32_t kMaxChannelCost = 1000000;

/// A two-way channel between processing elements `a` and `b`.
struct Channel {
  int32_t a = 0;
  int32_t b = 0;
  int32_t cost = 1;
};

/// Processing elements and channels, as read from a topology file.
struct Topology {
  int32_t element_count = 0;
  std::vector<Channel> channels;
  /// The shape statement as written ("mesh 2 2", "elements 6"), for the report.
  std::string shape;
};

/// Least total channel cost between every pair of elements.
struct ElementDistances {
  int32_t element_count = 0;
  /// Row-major table: distance[a * element_count + b].
  std::vector<int64_t> distance;
  /// Largest distance of the table.
  int64_t diameter = 0;

  int64_t at(int32_t a, int32_t b) const {
    return distance[static_cast<size_t>(a) * static_cast<size_t>(element_count) + static_cast<size_t>(b)];
  }
};

/// Reads the topology text `text` of the file `file_name`; on a fault returns false and sets `err` to
/// "file_name:line: what" (or "file_name: what" for a fault of the whole file).
bool parse_topology(const std::string& text, const std::string& file_name, Topology* topology,
                    std::string* err);

/// The distances between all elements of `topology` (an unreachable pair gets -1).
ElementDistances element_distances(const Topology& topology);

#endif  // VEXA_PARTITION_TOPOLOGY_H_
