// Checks the wiring of whole formulas against the independent dependency model: first the
// connectivity of the evaluated part tree, then reachability in the written graph file.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

#include "components/evaluate.h"
#include "components/part_arena.h"
#include "tests/dependency_model.h"
#include "tests/formula_generator.h"
#include "tests/test_support.h"

namespace {

using vexa_test::Dep;

// Connectivity of a part: a leaf device joins all of its input pins to all of its output pins; vertical
// parts route ports to their parts; a product chains its two.
Dep part_dependencies(const PartArena& parts, int32_t p) {
  const Part& x = parts.part(p);
  Dep d(x.out_count, x.in_count);
  if (x.kind == PartKind::kLeaf) {
    // Comparing devices keeps pins apart when a leaf holds several of them: an output depends only
    // on inputs that land on the same device.
    for (int j = 0; j < d.rows; ++j)
      for (int i = 0; i < d.cols; ++i) d.m[j][i] = parts.out_target(p, j).device == parts.in_target(p, i).device;
    return d;
  }
  if (x.kind == PartKind::kProduct) {
    // The factor that acts last goes on the left, since dep_product lets its right argument act
    // first.
    return vexa_test::dep_product(part_dependencies(parts, x.second), part_dependencies(parts, x.first));
  }
  // The copies of a replica layer are one part: its connectivity is found once.
  std::vector<Dep> subs;
  // The two halves of a direct sum may differ, so both are computed. Otherwise sub-part 0 stands
  // for every copy.
  for (int32_t k = 0; k < (x.kind == PartKind::kDirectSum ? 2 : 1); ++k) {
    subs.push_back(part_dependencies(parts, parts.sub_part(p, k)));
  }
  for (int j = 0; j < d.rows; ++j)
    for (int i = 0; i < d.cols; ++i) {
      // A port resolves to a device, which is the copy or half it belongs to, and a pin within it.
      // Ports of different copies are never joined, even though the copies share one matrix.
      PortTarget o = parts.out_target(p, j), in = parts.in_target(p, i);
      const Dep& sub = subs[x.kind == PartKind::kDirectSum ? o.device : 0];
      d.m[j][i] = o.device == in.device && sub.m[o.pin][in.pin];
    }
  return d;
}

std::string evaluated_dependencies(const std::string& formula) {
  // The assertion returns from the lambda only. After a failed evaluation deps stays empty, so the
  // caller's comparison fails too instead of stopping the whole program.
  std::string deps;
  vexa_test::output_of([&] {
    PartArena parts;
    Result<int32_t> top = evaluate_formula(parts, formula);
    ASSERT_TRUE(top.ok()) << top.failure().out;
    deps = part_dependencies(parts, *top).str();
  });
  return deps;
}

// Reachability from input terminal i to output terminal j in name.gph, with edge directions
// taken from the stages in name.stg (every edge runs from a lower stage to a higher one).
std::string file_dependencies(const vexa_test::TempDir& dir, const std::string& name) {
  std::istringstream gph(dir.read(name + ".gph")), stg(dir.read(name + ".stg"));
  int n = 0, m = 0, fmt = 0, ncon = 0;
  gph >> n >> m >> fmt >> ncon;
  std::string line;
  // Reading with >> leaves the rest of the header line in the stream. Without this call the first
  // vertex would get that remainder and every list would shift by one.
  std::getline(gph, line);
  std::vector<std::vector<int>> adj(n);
  for (int v = 0; v < n; ++v) {
    std::getline(gph, line);
    std::istringstream ls(line);
    int weight, u, w;
    // A line holds the vertex weight and then pairs of neighbour and edge weight. The file counts
    // vertices from 1, hence u - 1; in "5 4 1 5 1" the weight is 5 and the neighbours become 3 and
    // 4.
    ls >> weight;
    while (ls >> u >> w) adj[v].push_back(u - 1);
  }
  std::vector<int> stage(n), type(n);
  std::vector<int> inputs, outputs;
  for (int v = 0; v < n; ++v) {
    int size, part;
    stg >> stage[v] >> type[v] >> size >> part;
    // Types 7 and 8 pick out the input and output terminals. Their order in the file becomes the
    // column and row order of the matrix, so it has to match the port order of the formula.
    if (type[v] == 7) inputs.push_back(v);
    if (type[v] == 8) outputs.push_back(v);
  }
  Dep d(static_cast<int>(outputs.size()), static_cast<int>(inputs.size()));
  // One search per input fills one column. Marking a vertex as seen when it is pushed keeps it
  // from entering the stack twice.
  for (size_t i = 0; i < inputs.size(); ++i) {
    std::vector<bool> seen(n, false);
    std::vector<int> todo = {inputs[i]};
    seen[inputs[i]] = true;
    while (!todo.empty()) {
      int v = todo.back();
      todo.pop_back();
      // The graph file lists an edge at both of its ends, so the stage comparison is what keeps
      // the search from running backwards. Vertices of type 6 are not entered either, so no path
      // can go through them.
      for (int u : adj[v])
        if (type[u] != 6 && stage[u] > stage[v] && !seen[u]) {
          seen[u] = true;
          todo.push_back(u);
        }
    }
    for (size_t j = 0; j < outputs.size(); ++j) d.m[j][i] = seen[outputs[j]];
  }
  return d.str();
}

// Both parameterized tests run on each entry. The uneven blanks are part of the input and must be
// accepted by the tool and the model alike.
const char* const kFormulas[] = {
    "DFT_{2}",
    "I_{2} \\otimes DFT_{2}",
    "DFT_{2} \\otimes I_{2}",
    "I_{2} \\otimes DFT_{2} \\times [(2,3),4]",
    "[(2,3),4] \\times (I_{2} \\otimes DFT_{2})",
    "(DFT_{2}\\otimes I_{4}) \\times ( I_{2} \\otimes (DFT_{2}\\otimes I_{2}) )  \\times ( I_{4} \\otimes DFT_{2} ) ",
    "( DFT_{2} \\otimes I_{4} ) \\times  [(2,3,5),(4,7,6),8] \\times ( DFT_{2} \\otimes I_{4} ) "
    "\\times ( [(2,3),4] \\otimes I_{2} ) \\times ( DFT_{2} \\otimes I_{4} ) ",
    "( I_{4} \\otimes DFT_{2} )  \\times ( I_{2} \\otimes (DFT_{2}\\otimes I_{2}) )  \\times (DFT_{2}\\otimes I_{4})",
    "( DFT_{2} \\otimes I_{4} ) \\times ( [(2,3),4] \\otimes   I_{2} ) \\times ( DFT_{2} \\otimes I_{4} ) "
    "\\times [(2,5,3),(4,6,7),8] \\times ( DFT_{2} \\otimes I_{4} )",
    "( ( I_{4} \\otimes DFT_{2} ) \\times [(2,5,3),(4,6,7),8]) \\times ( ( I_{4} \\otimes DFT_{2} ) "
    "\\times [(2,5,3),(4,6,7),8]) \\times ( ( I_{4} \\otimes DFT_{2} ) \\times [(2,5,3),(4,6,7),8])",
    "B_{4}",
    "B_{8} \\times [(2,5,3),(4,6,7),8]",
    "M{(1 2)(0 3)}",
    "M{(0 1)(1 0)}",
    "M{(1 0)(0 0)}",
    "M{(1 2 0)(0 0 3)} \\times DFT_{3}",
    "U_{2} \\otimes I_{2}",
    "UT_{2} \\otimes I_{2}",
    "U_{3} \\otimes DFT_{2}",
    "I_{2} \\otimes U_{2}",
    "(UT_{2} \\otimes I_{2}) \\times (U_{2} \\otimes I_{2})",
    "T_{4,2} \\times DFT_{4}",
    "G{1 0.5 3} \\times DFT_{3}",
    "H_{4} \\times (DFT_{2} \\osum DFT_{2})",
    "DFT_{2} \\osum I_{3}",
    "(DFT_{2} \\otimes I_{2}) \\times T_{4,1} \\times (I_{2} \\otimes DFT_{2})",
    "(DFT_{2} \\osum U_{2}) \\times [(1,2),3]",
};

// The formulas above use DFT blocks of sizes 2, 3 and 4 only. An entry with another size needs its
// own line here, or the run that writes files fails.
const char kWeights[] =
    "DFT 2 5\nDFT 3 9\nDFT 4 20\nT 3\nU 1\nUT 2\nINPUT 1\nOUTPUT 1\nROOT 0\n";

class FormulaDependencies : public ::testing::TestWithParam<const char*> {};

TEST_P(FormulaDependencies, EvaluatedComponentMatchesModel) {
  std::string formula = GetParam();
  EXPECT_EQ(evaluated_dependencies(formula), vexa_test::formula_dependencies(formula).str());
}

TEST_P(FormulaDependencies, WrittenGraphMatchesModel) {
  std::string formula = GetParam();
  vexa_test::TempDir dir;
  dir.write("weight.def", kWeights);
  vexa_test::Captured c = vexa_test::run_tool({"-exp", formula, "-name", "g"}, dir.path());
  // Stops before the graph is read, so a failed run shows the tool's own output and not a
  // confusing matrix difference.
  ASSERT_EQ(c.status, 0) << c.out;
  ASSERT_TRUE(dir.exists("g.gph")) << c.out;
  EXPECT_EQ(file_dependencies(dir, "g"), vexa_test::formula_dependencies(formula).str());
}

// The prefix gives these tests the suite name Table/FormulaDependencies, which keeps them apart
// from the plain tests that use the same suite name below.
INSTANTIATE_TEST_SUITE_P(Table, FormulaDependencies, ::testing::ValuesIn(kFormulas));

// Works on the part tree without a weight file, so DHT and DCT need no entry in kWeights.
TEST(FormulaDependencies, TransformKindsWireLikeDft) {
  EXPECT_EQ(evaluated_dependencies("DHT_{4} \\times (I_{2} \\otimes DCT_{2})"),
            vexa_test::formula_dependencies("DHT_{4} \\times (I_{2} \\otimes DCT_{2})").str());
}

}  // namespace

namespace {

// Every output of a Fourier transform depends on every input, whichever algorithm computes it.
TEST(FormulaDependencies, BuiltFftsConnectEveryInputToEveryOutput) {
  for (const char* type : {"CT", "GS", "S", "TS", "P"}) {
    for (int size : {2, 4, 8, 16, 32}) {
      SCOPED_TRACE(std::string(type) + " " + std::to_string(size));
      vexa_test::TempDir dir;
      dir.write("weight.def", kWeights);
      vexa_test::Captured c =
          vexa_test::run_tool({"-type", type, "-size", std::to_string(size), "-name", "f"}, dir.path());
      ASSERT_EQ(c.status, 0) << c.out;
      // The tool builds its own formula here, so there is no text to give to the model; the known
      // property of the transform, a full matrix, takes its place.
      EXPECT_EQ(file_dependencies(dir, "f"), Dep::full(size, size).str());
    }
  }
}

}  // namespace

namespace {

const char kAllDftWeights[] =
    "DFT 1 1\nDFT 2 5\nDFT 3 9\nDFT 4 20\nDFT 5 25\nDFT 6 30\nDFT 7 35\nDFT 8 60\n"
    "T 3\nU 1\nUT 2\nINPUT 1\nOUTPUT 1\nROOT 0\n";

// VEXA_RANDOM_FORMULAS=N runs N formulas instead of 150, for a deeper search by hand.
TEST(FormulaDependencies, RandomFormulasMatchModel) {
  // A value that is not a number makes atoi return 0, and the loop then checks no formulas at all.
  const int kRandomFormulas = std::getenv("VEXA_RANDOM_FORMULAS") ? std::atoi(std::getenv("VEXA_RANDOM_FORMULAS")) : 150;
  vexa_test::FormulaGenerator gen(20261222);
  for (int n = 0; n < kRandomFormulas; ++n) {
    // Rows change fastest and columns every six formulas, so n = 7 asks for 2 by 2 and each block
    // of 36 covers all shapes from 1 by 1 to 6 by 6. The default of 150 passes through them four
    // times, with six to spare.
    int rows = 1 + n % 6, cols = 1 + (n / 6) % 6;
    std::string formula = gen.formula(rows, cols, 3);
    SCOPED_TRACE(formula);
    std::string model = vexa_test::formula_dependencies(formula).str();
    // A mismatch here does not end the test, so the graph file is still compared with the same
    // model. Two failures together point at the evaluation, and one at the file alone points at a
    // later step.
    EXPECT_EQ(evaluated_dependencies(formula), model);
    vexa_test::TempDir dir;
    dir.write("weight.def", kAllDftWeights);
    vexa_test::Captured c = vexa_test::run_tool({"-exp", formula, "-name", "r"}, dir.path());
    ASSERT_EQ(c.status, 0) << c.out;
    ASSERT_TRUE(dir.exists("r.gph")) << c.out;
    EXPECT_EQ(file_dependencies(dir, "r"), model);
  }
}

}  // namespace
