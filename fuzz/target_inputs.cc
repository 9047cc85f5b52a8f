/*
 * Builds the fuzz targets' inputs: a weight table, command-line words, and a mapping problem
 * decoded from raw bytes. The decoder draws every choice from one ByteReader, in a fixed order:
 * topology, vertex count, weight scale, weights, edges. Adding, dropping or reordering a read
 * therefore changes what every kept mapping input stands for.
 */
#include "fuzz/target_inputs.h"

#include <cstdint>

#include "partition/test_graphs.h"

const char kPricedFormula[] =
    "(DFT_{2} \\otimes I_{4}) \\times T_{8,4} \\times (U_{2} \\otimes I_{4}) \\times (UT_{2} \\otimes I_{4}) \\times "
    "DFT_{8}";

std::string fuzz_weight_table() {
  std::string text = "T 3\nU 1\nUT 2\nINPUT 1\nOUTPUT 1\nROOT 0\n";
  for (int size = 1; size <= 64; ++size) text += "DFT " + std::to_string(size) + " " + std::to_string(size * 3) + "\n";
  return text;
}

// An empty line gives an empty word, but a final newline adds none: "a\n\nb\n" gives "a", "" and
// "b".
std::vector<std::string> command_line_words(const std::string& text) {
  std::vector<std::string> words;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    words.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

namespace {

// The input's bytes one at a time; 0 once they are used up.
struct ByteReader {
  const std::string& bytes;
  size_t at = 0;
  // The cast keeps bytes from 128 up positive where char is signed; 0xFF must read as 255.
  uint32_t next() { return at < bytes.size() ? static_cast<unsigned char>(bytes[at++]) : 0; }
  bool more() const { return at < bytes.size(); }
};

// A channel cost of any size, small ones most often.
int32_t channel_cost(ByteReader& in) {
  uint32_t b = in.next();
  // Bytes 250 to 255 give the maximum down to 5 below it, 200 to 249 give 20000 to 1000000, and
  // the rest 1 to 16.
  if (b >= 250) return kMaxChannelCost - static_cast<int32_t>(b - 250);
  if (b >= 200) return static_cast<int32_t>((b - 199) * 20000);
  return static_cast<int32_t>(b % 16 + 1);
}

std::string topology_text(ByteReader& in) {
  uint32_t shape = in.next() % 7;
  // Both sizes are drawn even for shapes that use one, so the shape and sizes always take three
  // bytes.
  uint32_t a = in.next() % 8 + 2, b = in.next() % 4 + 1;
  switch (shape) {
    case 0: return "mesh " + std::to_string(a) + " " + std::to_string(b) + "\n";
    case 1: return "torus " + std::to_string(a) + " " + std::to_string(b + 1) + "\n";
    case 2: return "ring " + std::to_string(a) + "\n";
    case 3: return "hypercube " + std::to_string(b + 1) + "\n";
    case 4: return "complete " + std::to_string(a) + "\n";
    case 5: {
      // A mesh with one extra channel of any cost.
      std::string text = "mesh " + std::to_string(a) + " 2\n";
      uint32_t from = in.next() % (2 * a), to = in.next() % (2 * a);
      // Skips equal ends and numbers 1 or `a` apart: with a = 4, 0 to 5 gets a channel, 0 to 4
      // none. The cost byte is read only for a kept channel.
      if (from != to && from + 1 != to && to + 1 != from && from + a != to && to + a != from) {
        text += "channel " + std::to_string(from) + " " + std::to_string(to) + " " + std::to_string(channel_cost(in)) + "\n";
      }
      return text;
    }
    default: {
      // A chain of `a` elements with a cost per channel.
      std::string text = "elements " + std::to_string(a) + "\n";
      for (uint32_t e = 0; e + 1 < a; ++e) {
        text += "channel " + std::to_string(e) + " " + std::to_string(e + 1) + " " + std::to_string(channel_cost(in)) + "\n";
      }
      return text;
    }
  }
}

}  // namespace

bool mapping_problem_of(const std::string& bytes, MappingProblem* problem) {
  ByteReader in{bytes};
  std::string err;
  if (!parse_topology(topology_text(in), "net.top", &problem->topology, &err)) return false;
  int32_t work = static_cast<int32_t>(in.next() % 200) + 1;
  // Weights up to 2^8 times 2^scale: the largest reach past 2^31 in all.
  uint32_t scale = in.next() % 24;
  std::vector<int32_t> weight(static_cast<size_t>(work) + 1, 0);
  // The largest weight, 255 << 23 = 2139095040, still fits in int32_t, though two of them pass
  // 2^31 together.
  for (int32_t v = 0; v < work; ++v) weight[static_cast<size_t>(v)] = static_cast<int32_t>(in.next() << scale);
  std::vector<std::vector<int32_t>> children(static_cast<size_t>(work) + 1);
  // Edges take whatever bytes remain, two apiece. An odd last byte pairs with 0, and repeated
  // edges are kept.
  while (in.more()) {
    uint32_t from = in.next() % static_cast<uint32_t>(work), to = in.next() % static_cast<uint32_t>(work);
    if (from != to) children[from].push_back(static_cast<int32_t>(to));
  }
  // The root, last and isolated, as in the tool's graphs.
  problem->graph = partition_test::graph_from_children(children, weight, std::vector<int32_t>(weight.size(), 1),
                                                       std::vector<int32_t>(weight.size(), 0), work);
  return true;
}
