// Random well-formed formulas for tests that compare two ways of processing the same formula.
#ifndef VEXA_TESTS_FORMULA_GENERATOR_H_
#define VEXA_TESTS_FORMULA_GENERATOR_H_

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace vexa_test {

// Random well-formed formulas of small sizes: terms of every kind joined by the three operators,
// with parentheses around every operation so the sizes always agree.
class FormulaGenerator {
 public:
  // One engine drives every draw, so within one build a seed and the sequence of calls fix the
  // formulas that come out.
  explicit FormulaGenerator(unsigned seed) : rng_(seed) {}

  // Returns text for exactly rows by cols, both at least 1. Each nested call lowers depth by one,
  // and at 0 just a single term is left, which ends the recursion.
  std::string formula(int rows, int cols, int depth) {
    int choice = depth <= 0 ? 0 : pick(0, 3);
    if (choice == 1) {
      // The inner size is free: rows by k times k by cols is rows by cols for any k.
      int k = pick(1, 4);
      return "(" + formula(rows, k, depth - 1) + " \\times " + formula(k, cols, depth - 1) + ")";
    }
    if (choice == 2) {
      // Sizes multiply under this operator, so the left takes a divisor of each and the right the
      // quotient: 4 by 6 with r1 = 2 and c1 = 3 gives 2 by 3 and 2 by 2.
      int r1 = divisor(rows), c1 = divisor(cols);
      std::string left = formula(r1, c1, depth - 1);
      std::string right = formula(rows / r1, cols / c1, depth - 1);
      // A bare fan-out or fan-in on the left takes the fan-unit product, which needs a square right side.
      if ((left[0] == 'U') && rows / r1 != cols / c1) return term(rows, cols);
      return "(" + left + " \\otimes " + right + ")";
    }
    // Both blocks need at least one row and one column, so a size with a single row or column
    // falls through to a plain term.
    if (choice == 3 && rows > 1 && cols > 1) {
      int r1 = pick(1, rows - 1), c1 = pick(1, cols - 1);
      return "(" + formula(r1, c1, depth - 1) + " \\osum " + formula(rows - r1, cols - c1, depth - 1) + ")";
    }
    return term(rows, cols);
  }

 private:
  std::mt19937 rng_;

  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  // For n of at least 1 the list holds 1, so the pick has something to choose from.
  int divisor(int n) {
    std::vector<int> ds;
    for (int d = 1; d <= n; ++d)
      if (n % d == 0) ds.push_back(d);
    return ds[pick(0, static_cast<int>(ds.size()) - 1)];
  }
  std::string matrix(int rows, int cols) {
    // Zero is listed twice to make it a third of the draws; the pick below must cover exactly
    // these six entries.
    const char* values[] = {"0", "0", "1", "2", "0.5", "-3"};
    std::vector<std::vector<std::string>> m(rows, std::vector<std::string>(cols));
    for (auto& row : m)
      for (auto& v : row) v = values[pick(0, 5)];
    // Overwriting one cell guarantees a nonzero entry even when every draw was zero.
    m[pick(0, rows - 1)][pick(0, cols - 1)] = "2";
    std::string text = "M{";
    for (const auto& row : m) {
      text += "(";
      for (int q = 0; q < cols; ++q) text += (q ? " " : "") + row[q];
      text += ")";
    }
    return text + "}";
  }
  // Writes a random permutation as 1-based cycles followed by its size. With to = {2, 1, 0, 3} the
  // walk from 0 goes to 2 and back, giving [(1,3),4]; the identity gives [4].
  std::string permutation(int n) {
    std::vector<int> to(n);
    for (int i = 0; i < n; ++i) to[i] = i;
    std::shuffle(to.begin(), to.end(), rng_);
    std::vector<bool> seen(n, false);
    std::string text = "[";
    for (int i = 0; i < n; ++i) {
      // Fixed points are left out, and points already written belong to an earlier cycle.
      if (seen[i] || to[i] == i) continue;
      text += "(";
      for (int j = i; !seen[j]; j = to[j]) {
        seen[j] = true;
        text += (j == i ? "" : ",") + std::to_string(j + 1);
      }
      text += "),";
    }
    return text + std::to_string(n) + "]";
  }
  std::string term(int rows, int cols) {
    std::string n = std::to_string(rows);
    if (rows == cols) {
      switch (pick(0, 7)) {
        case 0: return "I_{" + n + "}";
        case 1: return "DFT_{" + n + "}";
        case 2: return "T_{" + n + "," + std::to_string(pick(1, 4)) + "}";
        case 3: return "H_{" + n + "}";
        case 4: {
          std::string g = "G{";
          for (int i = 0; i < rows; ++i) g += (i ? " " : "") + std::to_string(pick(0, 3));
          return g + "}";
        }
        // This kind is used for even sizes; an odd size gets a permutation instead.
        case 5: if (rows % 2 == 0) return "B_{" + n + "}"; return permutation(rows);
        case 6: return permutation(rows);
        default: return matrix(rows, cols);
      }
    }
    // The sizes differ here, so a single row means several columns, and 1 by 1 was handled above.
    if (rows == 1 && pick(0, 1) == 0) return "UT_{" + std::to_string(cols) + "}";
    if (cols == 1 && pick(0, 1) == 0) return "U_{" + n + "}";
    return matrix(rows, cols);
  }
};

}  // namespace vexa_test

#endif  // VEXA_TESTS_FORMULA_GENERATOR_H_
