#include "components/part_arena.h"

#include <gtest/gtest.h>

#include <string>

#include "components/evaluate.h"
#include "tests/test_support.h"

namespace {

using vexa_test::output_of;

// The part of `formula` in `parts`, or the failure; the lines the evaluation writes are dropped.
Result<int32_t> part_of(PartArena& parts, const std::string& formula) {
  Result<int32_t> p = Failure{};
  output_of([&] { p = evaluate_formula(parts, formula); });
  return p;
}

std::string targets(const PartArena& parts, int32_t p, bool inputs) {
  const Part& x = parts.part(p);
  std::string s;
  for (int32_t i = 0; i < (inputs ? x.in_count : x.out_count); ++i) {
    PortTarget t = inputs ? parts.in_target(p, i) : parts.out_target(p, i);
    s += (i ? " " : "") + std::to_string(t.device) + "," + std::to_string(t.pin);
  }
  return s;
}

// A leaf part: its input targets, its devices (label/size/index) and its output targets.
std::string leaf(const std::string& formula) {
  PartArena parts;
  int32_t p = *part_of(parts, formula);
  std::string devices;
  for (int32_t d = 0; d < parts.part(p).device_count; ++d) {
    LeafDevice dev = parts.leaf_device(p, d);
    devices += (d ? " " : "") + kind_label(dev.kind) + "/" + std::to_string(dev.size) + "/" + std::to_string(dev.index);
  }
  return targets(parts, p, true) + " | " + devices + " | " + targets(parts, p, false);
}

TEST(TermParts, DevicesAndPortsOfEveryKind) {
  struct Case {
    const char* term;
    const char* part;
  } cases[] = {
      {"I_{1}", "0,0 | I/1/0 | 0,0"},
      {"I_{3}", "0,0 1,0 2,0 | I/1/0 I/1/0 I/1/0 | 0,0 1,0 2,0"},
      {"U_{3}", "0,0 | U/1/0 | 0,0 0,1 0,2"},
      {"UT_{3}", "0,0 0,1 0,2 | UT/1/0 | 0,0"},
      {"DFT_{4}", "0,0 0,1 0,2 0,3 | DFT/4/0 | 0,0 0,1 0,2 0,3"},
      {"DHT_{2}", "0,0 0,1 | DHT/2/0 | 0,0 0,1"},
      {"DCT_{2}", "0,0 0,1 | DCT/2/0 | 0,0 0,1"},
      {"[(2,3),4]", "0,0 1,0 2,0 3,0 | Perm/1/0 Perm/1/0 Perm/1/0 Perm/1/0 | 0,0 2,0 1,0 3,0"},
      {"[4]", "0,0 1,0 2,0 3,0 | Perm/1/0 Perm/1/0 Perm/1/0 Perm/1/0 | 0,0 1,0 2,0 3,0"},
      {"T_{4,2}", "0,0 1,0 2,0 3,0 | T/1/0 T/1/1 T/1/2 T/1/3 | 0,0 1,0 2,0 3,0"},
      {"T_{3,2,9}", "0,0 1,0 2,0 | T/1/0 T/1/1 T/1/2 | 0,0 1,0 2,0"},
      {"G{1 0.5 -2.7 3}", "0,0 1,0 2,0 3,0 | T/1/1 T/1/0 T/1/-2 T/1/3 | 0,0 1,0 2,0 3,0"},
      {"H_{5}", "0,0 1,0 2,0 3,0 4,0 | T/1/1 T/1/1 T/1/12 T/1/13 T/1/14 | 0,0 1,0 2,0 3,0 4,0"},
      {"H_{1}", "0,0 | T/1/10 | 0,0"},
  };
  for (const Case& c : cases) EXPECT_EQ(leaf(c.term), c.part) << c.term;
}

// The butterfly and the matrix are chains of parts in a wrapper, port i on port i of the chain.
TEST(TermParts, ButterflyAndMatrixWrapTheirChains) {
  PartArena parts;
  int32_t b = *part_of(parts, "B_{4}");
  EXPECT_EQ(parts.part(b).kind, PartKind::kWrapper);
  EXPECT_EQ(targets(parts, b, true), "0,0 0,1 0,2 0,3");
  // The chain: (copies x pairing) x sums; the pairing brings copy h of positions q and q + 4 together.
  int32_t chain = parts.sub_part(b, 0);
  int32_t pairing = parts.sub_part(parts.sub_part(chain, 0), 1);
  EXPECT_EQ(targets(parts, pairing, false), "0,0 4,0 2,0 6,0 1,0 5,0 3,0 7,0");
  int32_t m = *part_of(parts, "M{(1 2)(0 3)}");
  EXPECT_EQ(parts.part(m).in_count, 2);
  EXPECT_EQ(parts.part(m).out_count, 2);
  // (((fan-outs x reordering) x scaling) x fan-ins); the scaling multiplies by 1, 2 and 3.
  int32_t m_chain = parts.sub_part(m, 0), fps = parts.sub_part(m_chain, 0);
  int32_t scaling = parts.sub_part(fps, 1), reorder = parts.sub_part(parts.sub_part(fps, 0), 1);
  EXPECT_EQ(targets(parts, reorder, false), "0,0 1,0 2,0");
  EXPECT_EQ(parts.leaf_device(scaling, 2).index, 3);
  EXPECT_EQ(parts.part(parts.sub_part(m_chain, 1)).kind, PartKind::kDirectSum);
}

// A matrix of many columns is a long column of fan-outs, each nested in the next.
TEST(TermParts, MatrixOfManyColumns) {
  std::string text = "M{(";
  for (int q = 0; q < 2000; ++q) text += std::to_string(q % 7 + 2) + " ";
  PartArena parts;
  int32_t m = *part_of(parts, text + ")}");
  EXPECT_EQ(parts.part(m).in_count, 2000);
  EXPECT_EQ(parts.part(m).out_count, 1);
  EXPECT_EQ(parts.part(m).weighted_devices, 2000u + 2000u + 1u);  // fan-outs, multipliers, the sum
}

TEST(TermParts, BadTermsFail) {
  struct Case {
    const char* formula;
    const char* what;
  } cases[] = {
      {"I_{0}", "I term with size 0: sizes must be from 1 to 4194304"},
      {"U_{0}", "U term with size 0: sizes must be from 1 to 4194304"},
      {"UT_{-1}", "UT term with size -1: sizes must be from 1 to 4194304"},
      {"B_{3}", "B term with size 3: butterfly sizes must be even, from 2 to 1048576"},
      {"H_{0}", "H term with size 0: sizes must be from 1 to 4194304"},
      {"T_{0,1}", "T term with count 0: counts must be from 1 to 4194304"},
      {"G{}", "G term with no values: a diagonal needs at least one value"},
      {"G{1 inf}", "G term with value inf at position 2: values must be finite and fit an int"},
      {"DFT_{4194305}", "DFT term with size 4194305: sizes must be from 1 to 4194304"},
      {"DCT_{0}", "DCT term with size 0: sizes must be from 1 to 4194304"},
      {"M{(0 0)}", "M term with no nonzero entry: a matrix needs at least one"},
  };
  for (const Case& c : cases) {
    PartArena parts;
    Result<int32_t> p = part_of(parts, c.formula);
    ASSERT_FALSE(p.ok()) << c.formula;
    EXPECT_EQ(p.failure().out, std::string("ERROR: ") + c.what + ". Good bye.\n");
    EXPECT_EQ(p.failure().detail, std::string("vexa_gl: ") + c.what + " at character 1 of the formula");
  }
  PartArena parts;
  Result<int32_t> p = part_of(parts, "[(1,5),4]");
  ASSERT_FALSE(p.ok());
  EXPECT_EQ(p.failure().out, "Invalid permutation literal: [(1,5),4]. Good bye.\n");
}

TEST(Operators, CompositionChainsAndChecksItsPorts) {
  PartArena parts;
  // X \times Y: Y acts first.
  int32_t p = *part_of(parts, "UT_{4} \\times U_{4}");
  const Part& x = parts.part(p);
  EXPECT_EQ(x.kind, PartKind::kProduct);
  EXPECT_EQ(parts.part(x.first).leaf, LeafKind::kFanOut);
  EXPECT_EQ(x.in_count, 1);
  EXPECT_EQ(x.out_count, 1);
  Result<int32_t> bad = part_of(parts, "DFT_{4} \\times DFT_{2}");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.failure().out,
            "Error in CComp Mult: Number of ports don't match for multiplication of components (2<>4)\n");
  EXPECT_EQ(bad.failure().detail, "vexa_gl: product of a factor with 2 outputs acting before a factor with 4 inputs");
}

TEST(Operators, DirectSumPutsTheLeftOperandOnTheFirstPorts) {
  PartArena parts;
  int32_t p = *part_of(parts, "UT_{3} \\osum DFT_{2}");
  EXPECT_EQ(targets(parts, p, true), "0,0 0,1 0,2 1,0 1,1");
  EXPECT_EQ(targets(parts, p, false), "0,0 1,0 1,1");
  EXPECT_EQ(parts.part(parts.sub_part(p, 0)).leaf, LeafKind::kFanIn);
  Result<int32_t> large = part_of(parts, "I_{2097152} \\osum I_{2097153}");
  ASSERT_FALSE(large.ok());
  EXPECT_EQ(large.failure().out, "ERROR: Direct sum too large: 4194305 ports (at most 4194304). Good bye.\n");
  EXPECT_EQ(large.failure().detail, "vexa_gl: Direct sum with 4194305 ports, more than 4194304");
}

// X \otimes Y: copies of Y on blocks of consecutive inputs, then copies of X on strided ports.
TEST(Operators, TensorProductWiresTheCopiesThroughAStride) {
  PartArena parts;
  int32_t p = *part_of(parts, "DFT_{3} \\otimes DFT_{2}");
  const Part& r = parts.part(p);
  ASSERT_EQ(r.kind, PartKind::kProduct);
  EXPECT_EQ(r.in_count, 6);
  int32_t x = r.first, y = r.second;
  EXPECT_EQ(parts.part(x).device_count, 3);  // three copies of the DFT_{2}
  EXPECT_EQ(parts.part(y).device_count, 2);  // two copies of the DFT_{3}
  // Input 4 is pin 0 of copy 2; that copy's output 1 reaches pin 2 of the second layer's copy 1, whose
  // output 0 is output 1.
  EXPECT_EQ(parts.in_target(x, 4).device, 2);
  EXPECT_EQ(parts.in_target(x, 4).pin, 0);
  int32_t middle = parts.out_port_reaching(x, 2, 1);
  EXPECT_EQ(parts.in_target(y, middle).device, 1);
  EXPECT_EQ(parts.in_target(y, middle).pin, 2);
  EXPECT_EQ(parts.out_port_reaching(y, 1, 0), 1);
  Result<int32_t> large = part_of(parts, "DFT_{2} \\otimes I_{4194304}");
  ASSERT_FALSE(large.ok());
  EXPECT_EQ(large.failure().out, "ERROR: Tensor product too large: 8388608 ports (at most 4194304). Good bye.\n");
}

TEST(Operators, TensorProductWithAUnitOnTheRight) {
  PartArena parts;
  // The left part once, then a fan-out per port: output 5 is pin 2 of fan-out 1.
  int32_t out = *part_of(parts, "U_{3} \\otimes DFT_{2}");
  EXPECT_EQ(parts.part(out).in_count, 2);
  EXPECT_EQ(parts.part(out).out_count, 6);
  EXPECT_EQ(parts.out_target(parts.part(out).second, 5).device, 1);
  EXPECT_EQ(parts.out_target(parts.part(out).second, 5).pin, 2);
  // Copies of the left part side by side, then a fan-in per port: input 3 is pin 1 of copy 1.
  int32_t in = *part_of(parts, "UT_{3} \\otimes DFT_{2}");
  EXPECT_EQ(parts.part(in).in_count, 6);
  EXPECT_EQ(parts.part(in).out_count, 2);
  EXPECT_EQ(parts.in_target(parts.part(in).first, 3).device, 1);
  EXPECT_EQ(parts.in_target(parts.part(in).first, 3).pin, 1);
  // The fan-out's wiring needs as many outputs as inputs on the left part.
  Result<int32_t> bad = part_of(parts, "U_{2} \\otimes (U_{3} \\times UT_{2})");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.failure().out,
            "Error in CComp Mult: Number of ports don't match for multiplication of components (3<>2)\n");
  Result<int32_t> bad_in = part_of(parts, "UT_{2} \\otimes (U_{3} \\times UT_{2})");
  ASSERT_FALSE(bad_in.ok());
  EXPECT_EQ(bad_in.failure().out,
            "Error in CComp Mult: Number of ports don't match for multiplication of components (3<>2)\n");
}

TEST(Info, TableOfPortsAndDevices) {
  PartArena parts;
  int32_t p = *part_of(parts, "DFT_{2}");
  std::string info = parts.info(p);
  size_t end = info.find("] VERTICAL\n");
  ASSERT_EQ(info.rfind("Component: [", 0), 0u);
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(info.substr(end), "] VERTICAL\nIn_Ports:2  Out_Ports:2\n[0]\tD:0 P:0\tDevType: DFT Size: 2\tD:0 P:0\n"
                              "[1]\tD:0 P:1\t\t\tD:0 P:1\n");
  // A product's ports all read (0, i), its devices name their parts.
  int32_t q = *part_of(parts, "UT_{2} \\times I_{2}");
  std::string product = parts.info(q);
  std::string first = parts.info(parts.part(q).first);
  std::string first_id = first.substr(12, first.find(']') - 12);
  EXPECT_NE(product.find("] HORIZONTAL\nIn_Ports:2  Out_Ports:1\n[0]\tD:0 P:0\t[" + first_id +
                         "]\tD:0 P:0\n[1]\tD:0 P:1\t["),
            std::string::npos)
      << product;
}

// Copies have identities of their own, also below a copy, and the same copy has the same identity.
TEST(Instances, CopiesAreNamedApart) {
  PartArena parts;
  int32_t p = *part_of(parts, "I_{2} \\otimes (DFT_{2} \\times DFT_{2})");
  Instance layer = parts.child(parts.instance(p), 0);  // two copies of the product
  Instance copy0 = parts.child(layer, 0), copy1 = parts.child(layer, 1);
  EXPECT_NE(copy0.id, copy1.id);
  EXPECT_NE(parts.child(copy0, 0).id, parts.child(copy1, 0).id);
  EXPECT_EQ(parts.child(copy0, 0).id, parts.child(parts.child(layer, 0), 0).id);
  EXPECT_EQ(copy0.part, copy1.part);
  EXPECT_EQ(parts.child(parts.instance(p), 1).id, parts.part(parts.part(p).second).id);
}

}  // namespace
