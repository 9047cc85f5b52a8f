#include "components/component_trace.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "components/evaluate.h"
#include "tests/test_support.h"

namespace {

using vexa_test::output_of;

// Identities differ from part to part; the texts are compared with them masked.
std::string masked(const std::string& text) { return std::regex_replace(text, std::regex("[0-9a-f]{9,}"), "ID"); }

// The counts of a traced evaluation are those of a tree in which every copy was made.
TEST(ComponentTrace, CountsAsIfEveryCopyWereMade) {
  struct Case {
    const char* formula;
    int created;
    int kept;
  } cases[] = {
      {"I_{2} \\otimes DFT_{2}", 9, 5},
      {"B_{4}", 24, 5},
      {"M{(1 2)(0 3)}", 11, 1},
      {"G{1 2} \\times (UT_{2} \\otimes DFT_{2}) \\times (U_{2} \\otimes DFT_{2})", 18, 9},
      {"[(1,2),2] \\times [(1,2),2]", 3, 3},
  };
  for (const Case& c : cases) {
    int created = 0, kept = 0;
    output_of(
        [&] {
          PartArena parts;
          ASSERT_TRUE(evaluate_formula(parts, c.formula).ok());
          created = parts.trace()->created;
          kept = parts.trace()->kept;
        },
        1);
    EXPECT_EQ(created, c.created) << c.formula;
    EXPECT_EQ(kept, c.kept) << c.formula;
  }
}

// Operator lines, from the evaluation of a formula: only the lines between the operator's first and
// the evaluation's "done executing.".
std::string operator_lines(const std::string& formula, const char* first) {
  std::string out = output_of(
      [&] {
        PartArena parts;
        evaluate_formula(parts, formula);
      },
      1);
  size_t from = out.find(first), to = out.find("done executing.");
  return from == std::string::npos ? out : masked(out.substr(from, to - from));
}

TEST(ComponentTrace, CompositionLines) {
  EXPECT_EQ(operator_lines("I_{1} \\times DFT_{1}", "Multiplying"),
            "Multiplying [ID] x [ID]\n"
            "Both components have equal number of ports will perform mult!\n"
            "CREATION OF NEW COMP WITH IN:1 OUT:1  DEV:0\n"
            "New comp now has 2 devices\n"
            "CComp::set_ports_ordered_U: FINISHED\n"
            "Result of the mult function follows...\n"
            "Component: [ID] HORIZONTAL\nIn_Ports:1  Out_Ports:1\n[0]\tD:0 P:0\t[ID]\tD:0 P:0\n\n");
}

TEST(ComponentTrace, DirectSumWritesItsTableAtEveryLevel) {
  const std::string table =
      "DIRECT SUM: Created:Component: [ID] VERTICAL\nIn_Ports:2  Out_Ports:2\n"
      "[0]\tD:0 P:0\t[ID]\tD:0 P:0\n[1]\tD:1 P:0\t[ID]\tD:1 P:0\n\n";
  EXPECT_EQ(masked(output_of([] {
              PartArena parts;
              evaluate_formula(parts, "I_{1} \\osum DFT_{1}");
            })),
            table);
  EXPECT_EQ(operator_lines("I_{1} \\osum DFT_{1}", "DIRECT SUM: Start"),
            "DIRECT SUM: Start\nCREATION OF NEW COMP WITH IN:2 OUT:2  DEV:2\n" + table);
}

// A tensor product names every copy it lays out, with the lines of copying each one.
TEST(ComponentTrace, TensorProductLinesNameEveryCopy) {
  const std::string copy_of_dft =
      "In clone assigning ports \n"
      "In clone: I just created a END clone with address [ID] DevType: DFT Size: 1\n"
      "FINALLY The created clone has address: ID\n"
      "Component: [ID] VERTICAL\nIn_Ports:1  Out_Ports:1\n[0]\tD:0 P:0\tDevType: DFT Size: 1\tD:0 P:0\n";
  const std::string copy_of_identity =
      "In clone assigning ports \n"
      "In clone: I just created a END clone with address [ID] DevType: I Size: 1\n"
      "FINALLY The created clone has address: ID\n"
      "Component: [ID] VERTICAL\nIn_Ports:1  Out_Ports:1\n[0]\tD:0 P:0\tDevType: I Size: 1\tD:0 P:0\n";
  std::string lines = operator_lines("I_{1} \\otimes DFT_{1}", "===================\nBegin KRON");
  EXPECT_EQ(lines.substr(0, lines.find("Finished creating")),
            "===================\nBegin KRON function\n===================\n"
            "CREATION OF NEW COMP WITH IN:1 OUT:1  DEV:1\n"
            "CREATION OF NEW COMP WITH IN:1 OUT:1  DEV:1\n"
            "Clone #0\n" + copy_of_dft + "[ID] is a clone of ID\n"
            "Clone #0\n" + copy_of_identity + "[ID] is a clone of ID\n");
  EXPECT_NE(lines.find("End KRON function - The mult function will show the result component ...\n"
                       "===================\nMultiplying [ID] x [ID]\n"),
            std::string::npos);
  // A fan-out on the right: the left part copied once, then a unit per port, no naming lines.
  std::string unit = operator_lines("U_{2} \\otimes DFT_{1}", "This is U device");
  EXPECT_EQ(unit.substr(0, unit.find("I have created")),
            "This is U device, we shall kron differently\n" + copy_of_dft +
                "CREATION OF NEW COMP WITH IN:1 OUT:2  DEV:1\nClone #0\nIn clone assigning ports \n"
                "In clone: I just created a END clone with address [ID] DevType: U Size: 1\n"
                "FINALLY The created clone has address: ID\n"
                "Component: [ID] VERTICAL\nIn_Ports:1  Out_Ports:2\n[0]\tD:0 P:0\tDevType: U Size: 1\tD:0 P:0\n"
                "[1]\t---\t\t\tD:0 P:1\n");
}

// Copying a part with parts below it copies them first, each with its own lines.
TEST(ComponentTrace, CopiesOfCompositePartsCopyEveryPartBelow) {
  std::string lines = operator_lines("I_{2} \\otimes (DFT_{1} \\times DFT_{1})", "Clone #0");
  const std::string leaf_copy = "In clone assigning ports \nIn clone: I just created a END clone with address [ID] "
                                "DevType: DFT Size: 1\nFINALLY The created clone has address: ID\n";
  EXPECT_EQ(lines.rfind("Clone #0\nIn clone assigning ports \n" + leaf_copy, 0), 0u) << lines;
  EXPECT_NE(lines.find("In clone: I just created a clone \n" + leaf_copy), std::string::npos) << lines;
}

// A product of two vertical leaf parts, P of two devices acting first: P gets level 2 (its devices
// below the level it moved to), Q level 1, and the product ends at level 2.
TEST(ComponentTrace, LevelLinesFollowTheTree) {
  std::string out = output_of(
      [] {
        PartArena parts;
        int32_t top = *evaluate_formula(parts, "UT_{2} \\times I_{2}");
        std::printf("@%d\n", parts.trace()->level_lines(parts.instance(top), 0));
      },
      1);
  // The tables are left out: the lines that say where each part goes.
  std::string lines;
  std::istringstream in(out.substr(out.find("Considering")));
  for (std::string line; std::getline(in, line);) {
    for (const char* kept : {"Considering", "ASSIGN STAGE", "This is", "returning", "@"}) {
      if (line.rfind(kept, 0) == 0) lines += line.substr(0, line.find(':') == 12 ? 12 : line.size()) + "\n";
    }
  }
  EXPECT_EQ(lines,
            "Considering, in level 0\nASSIGN STAGE\n"
            "Considering, in level 0\nASSIGN STAGE\nThis is a vertical component calling again with level 1\n"
            "returning max=2\n"
            "Considering, in level 0\nASSIGN STAGE\nThis is a vertical component calling again with level 1\n"
            "returning max=1\n"
            "returning max=2\n@2\n");
}

TEST(ComponentTrace, TracedProductsRefuseTooManyCopies) {
  std::string chain = "DFT_{2}";
  for (int k = 1; k < 1300; ++k) chain += " \\times DFT_{2}";
  output_of(
      [&] {
        PartArena parts;
        Result<int32_t> p = evaluate_formula(parts, "(" + chain + ") \\otimes U_{1024}");
        ASSERT_FALSE(p.ok());
        EXPECT_EQ(p.failure().out, "ERROR: Tensor product too large: 17300486 copied elements (at most 16777216). "
                                   "Good bye.\n");
        EXPECT_EQ(p.failure().detail, "vexa_gl: Tensor product copying 17300486 elements, more than 16777216");
      },
      1);
}

}  // namespace
