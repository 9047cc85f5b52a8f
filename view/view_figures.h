// The figures of a view page beyond the nodes themselves: the classes the nodes fall into, the load
// of every element in every stage, the traffic on every channel of a topology and the occupancy of
// every element's units over the schedule.
#ifndef VEXA_VIEW_VIEW_FIGURES_H_
#define VEXA_VIEW_VIEW_FIGURES_H_

#include <cstdint>
#include <map>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "view/view_input.h"

/// What the page needs to know of a vertex besides its level, element, cycles and edges. Vertices of
/// one class look alike; an FFT graph has a few dozen classes.
struct NodeClass {
  int32_t stage = 0;
  int32_t kind = 0;
  int32_t size = 0;
  int32_t weight = 0;
  /// Cycles from start to finish, and cycles its unit is busy (1 on a pipelined unit, the latency on
  /// a blocking one); both 0 without a schedule or for a vertex that is no operation.
  int64_t duration = 0;
  int64_t busy = 0;

  bool operator==(const NodeClass&) const = default;
};

/// Gives every vertex its class, numbering the classes in the order they first appear.
class VertexClasses {
 public:
  explicit VertexClasses(const ViewInput& input);

  /// The class of vertex `v`.
  int32_t of(uint32_t v);
  const std::vector<NodeClass>& classes() const { return classes_; }

 private:
  int64_t busy_cycles(uint32_t v);

  const ViewInput& input_;
  std::vector<NodeClass> classes_;
  std::map<std::tuple<int32_t, int32_t, int32_t, int64_t, int64_t>, int32_t> class_of_key_;
  // Consecutive vertices mostly share their class: the last answer is kept.
  NodeClass last_;
  int32_t last_class_ = -1;
  std::unordered_map<uint64_t, int64_t> busy_of_unit_;
};

/// The figures of one page.
struct ViewFigures {
  int32_t element_count = 1;
  /// Stages of the drawn nodes, from first_stage on; levels of the drawn nodes.
  int32_t first_stage = 0;
  int32_t stage_count = 0;
  int32_t min_level = 0;
  int32_t max_level = 0;
  /// Per stage: drawn nodes and their work (vertex weights).
  std::vector<int64_t> stage_nodes;
  std::vector<int64_t> stage_work;
  /// Work of each element in each stage, stage by stage (stage_count rows of element_count).
  std::vector<int64_t> load;
  /// Per element: drawn nodes and work.
  std::vector<int64_t> element_nodes;
  std::vector<int64_t> element_work;
  /// Edges between different elements (the root's left out), with repetitions.
  int64_t cut_edges = 0;
  /// With a topology: the values crossing each of its channels (in the order of its channels) when
  /// every value between two elements takes a least-cost path of channels.
  std::vector<int64_t> channel_traffic;
  /// With a schedule: the units of the kinds each element runs, and (when asked for) each element's
  /// busy share of its units in buckets of `bucket_cycles` cycles, in thousandths, element by element.
  std::vector<int64_t> element_units;
  int64_t bucket_cycles = 0;
  int32_t bucket_count = 0;
  std::vector<int32_t> occupancy;
  /// Whether any vertex is a twiddle multiplier (whose drawing names carry their index).
  bool has_twiddles = false;
};

/// Most buckets of the occupancy per element.
constexpr int32_t kMaxOccupancyBuckets = 2048;

/// Computes the figures of `input` (which must pass check_view_input), with the occupancy buckets
/// when `occupancy` is set; every vertex's class is known to `classes` afterwards.
ViewFigures compute_view_figures(const ViewInput& input, VertexClasses& classes, bool occupancy);

/// The values crossing each channel of `topology` (in the order of its channels) when
/// `pair_count[a * elements + b]` values go from element a to element b, each along one least-cost
/// path: the direct channel when it is one, otherwise the path of Dijkstra's tree from a, whose ties
/// go to the lower-numbered element.
std::vector<int64_t> route_traffic(const Topology& topology, const ElementDistances& distances,
                                   const std::vector<int64_t>& pair_count);

#endif  // VEXA_VIEW_VIEW_FIGURES_H_
