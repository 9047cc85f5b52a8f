/*
 * Turns a topology text into a checked list of elements and channels, and computes the cheapest
 * distance between each pair of elements. The parser takes the text line by line: one shape
 * statement fixes the element count and may add channels of cost 1, then channel statements add
 * more. Both go through one builder, whose duplicate check depends on the element count being set
 * first. Connectivity is tested after the last line, since channels may arrive until then. The
 * distance step relies on that test: an unreachable pair would keep its -1 marker.
 */
#include "partition/topology.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <sstream>
#include <unordered_set>
#include <utility>

#include "util/terminal_text.h"

namespace {

// Builds a topology line by line, keeping the set of joined pairs so a repeated channel is found
// in constant time.
struct TopologyBuilder {
  Topology topology;
  // Holds the key of each pair in topology.channels; add() updates both, so channels must not be
  // appended directly.
  std::unordered_set<int64_t> joined;

  // Orders the ends so that a-b and b-a share a key. Keys are unique because b is below the
  // element count: with 4 elements, 3-1 becomes 1 * 4 + 3 = 7. The count must not change once a
  // channel has been added.
  int64_t pair_key(int32_t a, int32_t b) const {
    if (a > b) std::swap(a, b);
    return static_cast<int64_t>(a) * topology.element_count + b;
  }
  // Adds the channel a-b unless the pair is joined already; returns whether it was added.
  bool add(int32_t a, int32_t b, int32_t cost) {
    // A repeated pair leaves the first channel and its cost in place. Shapes ignore the result,
    // while read_channel reports it as an error.
    if (!joined.insert(pair_key(a, b)).second) return false;
    topology.channels.push_back(Channel{a, b, cost});
    return true;
  }
};

// Splits a line into words at spaces and tabs, dropping everything from the first '#'.
std::vector<std::string> words_of(const std::string& line) {
  std::string text = line.substr(0, line.find('#'));
  // getline removes only the newline, so a file with CRLF line ends would otherwise leave the
  // carriage return in the last word.
  if (!text.empty() && text.back() == '\r') text.pop_back();
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

// Reads `word` as a decimal number in [low, high]; digits only, so "4x", "-1" and "" are refused.
bool read_number(const std::string& word, int64_t low, int64_t high, int64_t* value) {
  // Twelve digits at most keep the sum below 10^12, far inside 64 bits, so the loop cannot
  // overflow. Leading zeros count towards the limit.
  if (word.empty() || word.size() > 12) return false;
  int64_t v = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < low || v > high) return false;
  *value = v;
  return true;
}

// Lets the parser tell a second shape from an unknown word. The list must match the keywords
// read_shape handles, or a repeated shape would be reported as unknown.
bool is_shape_keyword(const std::string& word) {
  for (const char* shape : {"elements", "mesh", "torus", "ring", "hypercube", "complete"}) {
    if (word == shape) return true;
  }
  return false;
}

std::string unknown_statement(const std::string& word) {
  return "unknown statement \"" + shown_input(word) + "\": expected elements, mesh, torus, ring, hypercube, complete or channel";
}

// The grid of `dims` with channels between neighbours, and wrap-around ones when `wrap` is set.
void add_grid(const std::vector<int32_t>& dims, bool wrap, TopologyBuilder* b) {
  int32_t n = b->topology.element_count;
  int32_t stride = 1;
  for (int32_t extent : dims) {
    for (int32_t e = 0; e < n; ++e) {
      // Elements are numbered with the first dimension varying fastest, and stride is the step
      // between neighbours in the current one. In "mesh 3 2" element 4 has coordinates 4 % 3 = 1
      // and (4 / 3) % 2 = 1.
      int32_t coordinate = (e / stride) % extent;
      if (coordinate + 1 < extent) {
        b->add(e, e + stride, 1);
      } else if (wrap && extent > 2) {
        // Joins the last element of a row to its first: in "torus 4 4" element 13 has coordinate 3
        // at stride 4 and meets 13 - 12 = 1. An extent of 1 would join an element to itself, and
        // an extent of 2 would repeat the existing channel.
        b->add(e, e - coordinate * stride, 1);
      }
    }
    stride *= extent;
  }
}

// Reads one shape statement; sets `what` to the fault and returns false when it is not valid.
bool read_shape(const std::vector<std::string>& words, TopologyBuilder* b, std::string* what) {
  const std::string& keyword = words[0];
  auto one_number = [&](int64_t low, int64_t high, const char* meaning, int64_t* value) {
    if (words.size() != 2 || !read_number(words[1], low, high, value)) {
      *what = "\"" + keyword + "\" takes one number: " + meaning;
      return false;
    }
    return true;
  };
  const std::string range = "2 to " + std::to_string(kMaxElements);
  int64_t count = 0;
  Topology& t = b->topology;
  if (keyword == "elements" || keyword == "ring" || keyword == "complete") {
    if (!one_number(2, kMaxElements, ("the number of processing elements, " + range).c_str(), &count)) {
      return false;
    }
    // Set before any channel is added, because pair_key multiplies by it.
    t.element_count = static_cast<int32_t>(count);
    int32_t n = t.element_count;
    if (keyword == "ring") {
      // With 2 elements the second step gives 1-0, which add() drops as a repeat of 0-1, so a
      // single channel remains.
      for (int32_t e = 0; e < n; ++e) b->add(e, (e + 1) % n, 1);
    } else if (keyword == "complete") {
      for (int32_t a = 0; a < n; ++a) {
        for (int32_t c = a + 1; c < n; ++c) b->add(a, c, 1);
      }
    }
    return true;
  }
  if (keyword == "hypercube") {
    // Ends as the largest d with 2^d <= kMaxElements. Were the limit 100, 2 << 5 = 64 would still
    // pass and 2 << 6 = 128 would stop the loop at 6.
    int32_t max_dimension = 0;
    while ((2 << max_dimension) <= kMaxElements) ++max_dimension;
    if (!one_number(1, max_dimension, ("the dimension, 1 to " + std::to_string(max_dimension)).c_str(), &count)) {
      return false;
    }
    t.element_count = 1 << count;
    for (int32_t e = 0; e < t.element_count; ++e) {
      for (int32_t bit = 1; bit < t.element_count; bit <<= 1) {
        // Elements are joined when their numbers differ in one bit; starting from the end where
        // the bit is clear visits each pair once.
        if ((e & bit) == 0) b->add(e, e | bit, 1);
      }
    }
    return true;
  }
  if (keyword == "mesh" || keyword == "torus") {
    std::vector<int32_t> dims;
    int64_t product = 1;
    for (size_t i = 1; i < words.size(); ++i) {
      int64_t extent = 0;
      if (!read_number(words[i], 1, kMaxElements, &extent)) {
        *what = "\"" + keyword + "\" takes the extent of each dimension, positive numbers; \"" + shown_input(words[i]) +
                "\" is not one";
        return false;
      }
      product *= extent;
      // Tested after each factor, so the product is within the limit before the next
      // multiplication and cannot overflow however many dimensions follow.
      if (product > kMaxElements) {
        *what = "\"" + keyword + "\" has more than " + std::to_string(kMaxElements) + " processing elements";
        return false;
      }
      dims.push_back(static_cast<int32_t>(extent));
    }
    if (dims.empty()) {
      *what = "\"" + keyword + "\" takes the extent of each dimension, for example \"" + keyword + " 4 4\"";
      return false;
    }
    // Extents of 1 are accepted one by one, so "mesh 1 1" gets this far and is refused here.
    if (product < 2) {
      *what = "\"" + keyword + "\" needs at least 2 processing elements";
      return false;
    }
    t.element_count = static_cast<int32_t>(product);
    add_grid(dims, keyword == "torus", b);
    return true;
  }
  *what = unknown_statement(keyword);
  return false;
}

// Reads one channel statement of a topology whose shape is known.
bool read_channel(const std::vector<std::string>& words, TopologyBuilder* b, std::string* what) {
  int32_t n = b->topology.element_count;
  int64_t a = 0, c = 0, cost = 0;
  if (words.size() != 4) {
    *what = "\"channel\" takes two element numbers and a cost: channel A B COST";
    return false;
  }
  if (!read_number(words[1], 0, n - 1, &a) || !read_number(words[2], 0, n - 1, &c)) {
    *what = "channel end is not an element number from 0 to " + std::to_string(n - 1);
    return false;
  }
  if (!read_number(words[3], 1, kMaxChannelCost, &cost)) {
    *what = "channel cost \"" + shown_input(words[3]) + "\" is not a number from 1 to " + std::to_string(kMaxChannelCost);
    return false;
  }
  if (a == c) {
    *what = "channel joins element " + std::to_string(a) + " to itself";
    return false;
  }
  // Channels made by the shape count too: after "mesh 2 2", "channel 0 1 5" is refused rather than
  // changing the cost. Own costs for such pairs need "elements N" and explicit channels.
  if (!b->add(static_cast<int32_t>(a), static_cast<int32_t>(c), static_cast<int32_t>(cost))) {
    *what = "elements " + std::to_string(a) + " and " + std::to_string(c) + " are joined twice";
    return false;
  }
  return true;
}

// The element numbers not reachable from element 0, in increasing order.
std::vector<int32_t> unreachable_from_first(const Topology& t) {
  std::vector<std::vector<int32_t>> next(static_cast<size_t>(t.element_count));
  for (const Channel& c : t.channels) {
    next[static_cast<size_t>(c.a)].push_back(c.b);
    next[static_cast<size_t>(c.b)].push_back(c.a);
  }
  std::vector<char> seen(static_cast<size_t>(t.element_count), 0);
  std::vector<int32_t> stack{0};
  seen[0] = 1;
  while (!stack.empty()) {
    int32_t e = stack.back();
    stack.pop_back();
    for (int32_t f : next[static_cast<size_t>(e)]) {
      if (!seen[static_cast<size_t>(f)]) {
        // Marked when pushed, not when popped, so an element enters the stack only once even if
        // several neighbours lead to it.
        seen[static_cast<size_t>(f)] = 1;
        stack.push_back(f);
      }
    }
  }
  std::vector<int32_t> missing;
  for (int32_t e = 0; e < t.element_count; ++e) {
    if (!seen[static_cast<size_t>(e)]) missing.push_back(e);
  }
  return missing;
}

}  // namespace

bool parse_topology(const std::string& text, const std::string& file_name, Topology* topology,
                    std::string* err) {
  // Everything is built here and moved out at the end, so a failed parse leaves the caller's
  // topology untouched.
  TopologyBuilder b;
  std::istringstream lines(text);
  std::string line;
  int line_number = 0;
  bool have_shape = false;
  while (std::getline(lines, line)) {
    // Blank and comment lines are counted as well, so the number in an error matches the file.
    ++line_number;
    std::vector<std::string> words = words_of(line);
    if (words.empty()) continue;
    std::string what;
    bool ok;
    if (words[0] == "channel") {
      ok = have_shape;
      if (!ok) what = "\"channel\" before the shape: start with \"elements N\" or a shape such as \"mesh 2 2\"";
      if (ok) ok = read_channel(words, &b, &what);
    } else {
      // Before the shape, any word goes on to read_shape, which rejects unknown ones. After it, a
      // shape keyword is a second shape and anything else is an unknown statement.
      ok = !have_shape || !is_shape_keyword(words[0]);
      if (!ok) what = "a second shape statement \"" + shown_input(words[0]) + "\": a topology has one";
      if (ok && have_shape) {
        ok = false;
        what = unknown_statement(words[0]);
      }
      if (ok) ok = read_shape(words, &b, &what);
      if (ok) {
        have_shape = true;
        // Keeps the shape statement with single spaces and without its comment; channel lines are
        // not part of it.
        for (const std::string& w : words) b.topology.shape += (b.topology.shape.empty() ? "" : " ") + w;
      }
    }
    if (!ok) {
      *err = file_name + ":" + std::to_string(line_number) + ": " + what;
      return false;
    }
  }
  if (!have_shape) {
    *err = file_name + ": no processing elements: the file holds no shape statement such as \"mesh 2 2\"";
    return false;
  }
  std::vector<int32_t> missing = unreachable_from_first(b.topology);
  if (!missing.empty()) {
    *err = file_name + ": the topology is not connected: element " + std::to_string(missing[0]) +
           " cannot be reached from element 0";
    if (missing.size() > 1) *err += " (nor can " + std::to_string(missing.size() - 1) + " more)";
    return false;
  }
  *topology = std::move(b.topology);
  return true;
}

ElementDistances element_distances(const Topology& topology) {
  ElementDistances d;
  int32_t n = topology.element_count;
  d.element_count = n;
  // A square matrix stored row by row, with -1 for "not reached yet". Zero cannot be the marker,
  // as it is the distance of an element to itself.
  d.distance.assign(static_cast<size_t>(n) * static_cast<size_t>(n), -1);
  std::vector<std::vector<std::pair<int32_t, int32_t>>> next(static_cast<size_t>(n));
  for (const Channel& c : topology.channels) {
    next[static_cast<size_t>(c.a)].push_back({c.b, c.cost});
    next[static_cast<size_t>(c.b)].push_back({c.a, c.cost});
  }
  // Dijkstra from every element: n is at most kMaxElements and channels are few per element.
  using Entry = std::pair<int64_t, int32_t>;
  for (int32_t source = 0; source < n; ++source) {
    int64_t* row = &d.distance[static_cast<size_t>(source) * static_cast<size_t>(n)];
    // std::greater puts the smallest distance on top; the default order would give the largest.
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
    row[source] = 0;
    queue.push({0, source});
    while (!queue.empty()) {
      auto [dist, e] = queue.top();
      queue.pop();
      // Improved distances are pushed again instead of updated in the queue, so outdated entries
      // remain. With channels 0-1 of cost 10 and 0-2 and 2-1 of cost 1, element 1 is queued at 10,
      // then at 2; the entry of 10 is skipped here.
      if (dist > row[e]) continue;
      for (auto [f, cost] : next[static_cast<size_t>(e)]) {
        int64_t via = dist + cost;
        if (row[f] < 0 || via < row[f]) {
          row[f] = via;
          queue.push({via, f});
        }
      }
    }
    // The diameter is the largest distance over all sources, measured in channel cost and not in
    // number of channels.
    for (int32_t e = 0; e < n; ++e) d.diameter = std::max(d.diameter, row[e]);
  }
  return d;
}
