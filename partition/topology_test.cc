/*
 * Checks the topology parser and the distance table against counts and distances worked out
 * separately. Valid texts go through parsed() and mostly on to element_distances; faulty ones are
 * compared with the exact message. The last test feeds random texts and asks that each is read
 * into a connected topology or refused under its file name. Some expected messages state the limit
 * of 1024 elements, so they hold for a build without VEXA_FUZZ.
 */
#include "partition/topology.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

// Uses EXPECT_TRUE since ASSERT_TRUE cannot return from a function with a result; after a failure
// the caller still gets `t` and its checks run on.
Topology parsed(const std::string& text) {
  Topology t;
  std::string err;
  EXPECT_TRUE(parse_topology(text, "t.top", &t, &err)) << err;
  return t;
}

TEST(TopologyTest, ShapesExpandToTheirChannels) {
  // Counts by hand: mesh 2 3 2 has 1*3*2 + 2*2*2 + 2*3*1 = 20 channels and a diameter of 1 + 2 + 1
  // = 4. Torus 2 4 has 4 channels across the extent of 2 and 8 around the extent of 4, so 12. The
  // extra channel in mesh 3 3 leaves the diameter at 4, since corners 2 and 6 gain nothing from
  // it.
  const struct {
    std::string text;
    int32_t elements;
    size_t channels;
    int64_t diameter;
  } cases[] = {
      {"mesh 2 2\n", 4, 4, 2},
      {"mesh 4\n", 4, 3, 3},
      {"mesh 2 3 2\n", 12, 20, 4},
      {"torus 4 4\n", 16, 32, 4},
      {"torus 2 4\n", 8, 12, 3},  // an extent of 2 has no separate wrap-around channel
      {"ring 8\n", 8, 8, 4},
      {"ring 2\n", 2, 1, 1},
      {"hypercube 3\n", 8, 12, 3},
      {"complete 5\n", 5, 10, 1},
      {"elements 3\nchannel 0 1 4\nchannel 1 2 5\nchannel 0 2 20\n", 3, 3, 9},
      {"# a mesh with a fast diagonal\n\nmesh 3 3   # 9 elements\nchannel 0 8 1\n", 9, 13, 4},
  };
  for (const auto& c : cases) {
    Topology t = parsed(c.text);
    EXPECT_EQ(t.element_count, c.elements) << c.text;
    EXPECT_EQ(t.channels.size(), c.channels) << c.text;
    EXPECT_EQ(element_distances(t).diameter, c.diameter) << c.text;
  }
}

// Distances recomputed from the coordinates of the grid shapes.
TEST(TopologyTest, GridDistancesFollowTheCoordinates) {
  ElementDistances mesh = element_distances(parsed("mesh 4 3\n"));
  ElementDistances torus = element_distances(parsed("torus 4 3\n"));
  ElementDistances cube = element_distances(parsed("hypercube 4\n"));
  for (int32_t a = 0; a < 12; ++a) {
    for (int32_t b = 0; b < 12; ++b) {
      // Element a has x = a % 4 and y = a / 4. Elements 0 and 11 are at (0, 0) and (3, 2): 3 + 2 =
      // 5 apart in the mesh, but min(3, 1) + min(2, 1) = 2 in the torus.
      int dx = std::abs(a % 4 - b % 4), dy = std::abs(a / 4 - b / 4);
      EXPECT_EQ(mesh.at(a, b), dx + dy) << a << " " << b;
      EXPECT_EQ(torus.at(a, b), std::min(dx, 4 - dx) + std::min(dy, 3 - dy)) << a << " " << b;
    }
  }
  for (int32_t a = 0; a < 16; ++a) {
    // Each channel flips one bit, so the distance is the number of differing bits: 5 and 6 differ
    // in two.
    for (int32_t b = 0; b < 16; ++b) EXPECT_EQ(cube.at(a, b), __builtin_popcount(a ^ b));
  }
  // The cheapest path, not the fewest channels.
  ElementDistances weighted = element_distances(parsed("elements 3\nchannel 0 1 4\nchannel 1 2 5\nchannel 0 2 20\n"));
  EXPECT_EQ(weighted.at(0, 2), 9);
  EXPECT_EQ(weighted.at(2, 0), 9);
}

TEST(TopologyTest, FaultsNameTheLine) {
  // Blank lines count in the line numbers; faults of the whole file, such as no shape or a split
  // topology, carry none. hypercube 11 fails as 2^11 = 2048 is above 1024.
  const struct {
    std::string text;
    std::string err;
  } cases[] = {
      {"", "t.top: no processing elements: the file holds no shape statement such as \"mesh 2 2\""},
      {"# only a comment\n\n", "t.top: no processing elements: the file holds no shape statement such as \"mesh 2 2\""},
      {"mesh 2 2\nmesh 2 2\n", "t.top:2: a second shape statement \"mesh\": a topology has one"},
      {"\nchannel 0 1 1\n", "t.top:2: \"channel\" before the shape: start with \"elements N\" or a shape such as \"mesh 2 2\""},
      {"grid 4\n", "t.top:1: unknown statement \"grid\": expected elements, mesh, torus, ring, hypercube, complete or channel"},
      {"ring 4\nlink 0 2 1\n", "t.top:2: unknown statement \"link\": expected elements, mesh, torus, ring, hypercube, complete or channel"},
      {"ring 1\n", "t.top:1: \"ring\" takes one number: the number of processing elements, 2 to 1024"},
      {"elements 4x\n", "t.top:1: \"elements\" takes one number: the number of processing elements, 2 to 1024"},
      {"complete 2000\n", "t.top:1: \"complete\" takes one number: the number of processing elements, 2 to 1024"},
      {"ring\n", "t.top:1: \"ring\" takes one number: the number of processing elements, 2 to 1024"},
      {"hypercube 11\n", "t.top:1: \"hypercube\" takes one number: the dimension, 1 to 10"},
      {"mesh\n", "t.top:1: \"mesh\" takes the extent of each dimension, for example \"mesh 4 4\""},
      {"torus 4 -4\n", "t.top:1: \"torus\" takes the extent of each dimension, positive numbers; \"-4\" is not one"},
      {"mesh 64 64\n", "t.top:1: \"mesh\" has more than 1024 processing elements"},
      {"mesh 1 1\n", "t.top:1: \"mesh\" needs at least 2 processing elements"},
      {"elements 4\nchannel 0 1\n", "t.top:2: \"channel\" takes two element numbers and a cost: channel A B COST"},
      {"elements 4\nchannel 0 4 1\n", "t.top:2: channel end is not an element number from 0 to 3"},
      {"elements 4\nchannel 0 1 0\n", "t.top:2: channel cost \"0\" is not a number from 1 to 1000000"},
      {"elements 4\nchannel 0 1 1.5\n", "t.top:2: channel cost \"1.5\" is not a number from 1 to 1000000"},
      {"elements 4\nchannel 2 2 1\n", "t.top:2: channel joins element 2 to itself"},
      {"elements 4\nchannel 0 1 1\nchannel 1 0 3\n", "t.top:3: elements 1 and 0 are joined twice"},
      {"mesh 2 2\nchannel 0 1 1\n", "t.top:2: elements 0 and 1 are joined twice"},
      {"elements 4\nchannel 0 1 1\nchannel 2 3 1\n",
       "t.top: the topology is not connected: element 2 cannot be reached from element 0 (nor can 1 more)"},
      {"elements 2\n", "t.top: the topology is not connected: element 1 cannot be reached from element 0"},
  };
  for (const auto& c : cases) {
    Topology t;
    std::string err;
    EXPECT_FALSE(parse_topology(c.text, "t.top", &t, &err)) << c.text;
    EXPECT_EQ(err, c.err) << c.text;
  }
}

TEST(TopologyTest, CarriageReturnsAndTabsAreSpace) {
  Topology t = parsed("elements\t3\r\nchannel 0 1 2\r\nchannel 1\t2 2 # slow\r\n");
  // The shape is expected with a single space although the text has a tab there.
  EXPECT_EQ(t.shape, "elements 3");
  ASSERT_EQ(t.channels.size(), 2u);
  EXPECT_EQ(t.channels[1].cost, 2);
}

// Texts made of the format's own words and numbers in random order: every one is either read into
// a connected topology or refused with a message that names the file.
TEST(TopologyTest, RandomTextsAreReadOrRefused) {
  const char* words[] = {"elements", "mesh", "torus", "ring", "hypercube", "complete", "channel", "0", "1", "2",
                         "3", "4", "9", "1024", "4096", "-1", "x", "#", "\n", "\n", "\n", " ", "\t", "\r"};
  std::mt19937 random(5);
  std::uniform_int_distribution<size_t> pick(0, std::size(words) - 1);
  int read = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    for (int w = 0; w < 12; ++w) text += std::string(words[pick(random)]) + " ";
    Topology t;
    std::string err;
    if (parse_topology(text, "r.top", &t, &err)) {
      ++read;
      ASSERT_GE(t.element_count, 2) << text;
      ElementDistances d = element_distances(t);
      // -1 marks an unreachable pair, so this is the test that the topology is connected.
      for (int64_t x : d.distance) ASSERT_GE(x, 0) << text;
    } else {
      // rfind with position 0 can match only at the start, so this is a prefix test.
      ASSERT_EQ(err.rfind("r.top", 0), 0u) << text;
    }
  }
  // Without this the test would also pass if the parser refused everything.
  EXPECT_GT(read, 0);
}

}  // namespace
