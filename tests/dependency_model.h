// A tiny independent model of the formula language: which output of a formula depends on
// which input, computed from matrix semantics alone. Tests compare it with the wiring of the
// evaluated components and with the written graph files.
#ifndef VEXA_TESTS_DEPENDENCY_MODEL_H_
#define VEXA_TESTS_DEPENDENCY_MODEL_H_

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace vexa_test {

/// dep[out][in] is true when output `out` depends on input `in`.
struct Dep {
  int rows = 0, cols = 0;
  std::vector<std::vector<bool>> m;
  Dep(int r, int c) : rows(r), cols(c), m(r, std::vector<bool>(c, false)) {}
  static Dep identity(int n) {
    Dep d(n, n);
    for (int i = 0; i < n; ++i) d.m[i][i] = true;
    return d;
  }
  static Dep full(int r, int c) {
    Dep d(r, c);
    for (auto& row : d.m) row.assign(c, true);
    return d;
  }
  bool operator==(const Dep& o) const { return rows == o.rows && cols == o.cols && m == o.m; }
  // Gives one line per output, so identity(2) becomes "1." and ".1". The tests compare these
  // strings instead of the matrices, which makes a failure show both patterns.
  std::string str() const {
    std::string s;
    for (const auto& row : m) {
      for (bool b : row) s += b ? '1' : '.';
      s += '\n';
    }
    return s;
  }
};

/// x * y: y acts first.
inline Dep dep_product(const Dep& x, const Dep& y) {
  // A boolean matrix product: output i depends on input k when some wire j links them. The loop
  // over j stops at the smaller of x.cols and y.rows, so factors of unequal size never cause an
  // access outside either matrix.
  Dep r(x.rows, y.cols);
  for (int i = 0; i < x.rows; ++i)
    for (int j = 0; j < x.cols && j < y.rows; ++j)
      if (x.m[i][j])
        for (int k = 0; k < y.cols; ++k)
          if (y.m[j][k]) r.m[i][k] = true;
  return r;
}

inline Dep dep_kron(const Dep& x, const Dep& y) {
  // Every set entry of x is replaced by a copy of y. For I_{2} \otimes DFT_{2}, a = b = 1 places
  // the second copy at outputs and inputs 2 and 3.
  Dep r(x.rows * y.rows, x.cols * y.cols);
  for (int a = 0; a < x.rows; ++a)
    for (int b = 0; b < x.cols; ++b)
      if (x.m[a][b])
        for (int c = 0; c < y.rows; ++c)
          for (int d = 0; d < y.cols; ++d) r.m[a * y.rows + c][b * y.cols + d] = y.m[c][d];
  return r;
}

inline Dep dep_sum(const Dep& x, const Dep& y) {
  // The blocks share no wires: y starts at row x.rows and column x.cols. In DFT_{2} \osum I_{3},
  // output 2 depends on input 2 alone.
  Dep r(x.rows + y.rows, x.cols + y.cols);
  for (int a = 0; a < x.rows; ++a)
    for (int b = 0; b < x.cols; ++b) r.m[a][b] = x.m[a][b];
  for (int a = 0; a < y.rows; ++a)
    for (int b = 0; b < y.cols; ++b) r.m[x.rows + a][x.cols + b] = y.m[a][b];
  return r;
}

/// Recursive-descent reader: operators share one precedence and group from the left.
class DepParser {
 public:
  explicit DepParser(std::string text) : s_(std::move(text)) {}
  Dep parse() {
    Dep d = expr();
    skip();
    // expr returns at anything that is not a backslash, such as an unmatched closing parenthesis,
    // so the leftover has to be caught here.
    if (p_ != s_.size()) throw std::runtime_error("trailing text");
    return d;
  }

 private:
  std::string s_;
  size_t p_ = 0;

  void skip() {
    while (p_ < s_.size() && s_[p_] == ' ') ++p_;
  }
  Dep expr() {
    // With one precedence, A \osum B \times C is read as (A \osum B) \times C; parentheses are the
    // only way to group otherwise.
    Dep left = operand();
    for (;;) {
      skip();
      if (p_ >= s_.size() || s_[p_] != '\\') return left;
      // The operator's name runs up to the next blank, so a blank must follow it. None is needed
      // in front: "DFT_{2}\otimes I_{4}" reads correctly.
      size_t end = s_.find(' ', p_);
      std::string word = s_.substr(p_ + 1, end - p_ - 1);
      p_ = end;
      Dep right = operand();
      if (word == "times") left = dep_product(left, right);
      else if (word == "otimes") left = dep_kron(left, right);
      else if (word == "osum") left = dep_sum(left, right);
      else throw std::runtime_error("operator " + word);
    }
  }
  Dep operand() {
    skip();
    if (s_[p_] == '(') {
      ++p_;
      Dep d = expr();
      skip();
      ++p_;  // ')'
      return d;
    }
    // Only a permutation ends with "]". The parentheses inside it or inside M{...} are not
    // mistaken for grouping, because the whole token is cut out up to its closing bracket.
    char close = s_[p_] == '[' ? ']' : '}';
    size_t end = s_.find(close, p_);
    std::string token = s_.substr(p_, end - p_ + 1);
    p_ = end + 1;
    return term(token);
  }
  static int size_of(const std::string& token) {
    return std::atoi(token.substr(token.find('{') + 1).c_str());
  }
  // Empty pieces are kept, so repeated separators yield empty strings, and the callers skip those
  // before converting.
  static std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
      size_t at = text.find(sep, start);
      parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
      if (at == std::string::npos) return parts;
      start = at + 1;
    }
  }
  static Dep term(const std::string& t) {
    std::string param = t.substr(t.find_first_of("{[") + 1);
    param.pop_back();
    // The first letter decides, so DFT, DHT and DCT share one case. For T_{4,2}, atoi stops at the
    // comma and gives size 4; scaling a value does not change what it depends on.
    switch (t[0]) {
      case 'I': case 'H': return Dep::identity(size_of(t));
      case 'T': return Dep::identity(std::atoi(param.c_str()));
      case 'D': return Dep::full(size_of(t), size_of(t));
      case 'U': return t[1] == 'T' ? Dep::full(1, size_of(t)) : Dep::full(size_of(t), 1);
      case 'G': {
        int n = 0;
        for (const auto& w : split(param, ' ')) n += !w.empty();
        return Dep::identity(n);
      }
      case 'B': {
        int n = size_of(t), h = n / 2;
        Dep d(n, n);
        // For n = 8, h is 4, and y = 1 joins inputs 1 and 5 to outputs 1 and 5.
        for (int y = 0; y < h; ++y)
          for (int a : {y, y + h})
            for (int b : {y, y + h}) d.m[a][b] = true;
        return d;
      }
      case '[': {
        // The size follows the last comma: "(2,3),4" splits into the cycles "(2,3)" and n = 4.
        // Without a comma there are no cycles, and the identity filled in below remains.
        size_t last = param.rfind(',');
        int n = std::atoi(param.substr(last == std::string::npos ? 0 : last + 1).c_str());
        std::vector<int> to(n);
        for (int i = 0; i < n; ++i) to[i] = i;
        std::string cycles = last == std::string::npos ? "" : param.substr(0, last);
        size_t open;
        while ((open = cycles.find('(')) != std::string::npos) {
          size_t close = cycles.find(')', open);
          std::vector<int> c;
          for (const auto& w : split(cycles.substr(open + 1, close - open - 1), ','))
            if (!w.empty()) c.push_back(std::atoi(w.c_str()) - 1);
          // The cycle (2,3,5) is stored as 1, 2, 4 and sets to[1] = 2, to[2] = 4 and to[4] = 1,
          // the modulo closing the ring.
          for (size_t j = 0; j < c.size(); ++j) to[c[j]] = c[(j + 1) % c.size()];
          cycles = cycles.substr(close + 1);
        }
        // Output j carries the value that enters input to[j].
        Dep d(n, n);
        for (int j = 0; j < n; ++j) d.m[j][to[j]] = true;
        return d;
      }
      case 'M': {
        std::vector<std::vector<bool>> rows;
        size_t open;
        std::string rest = param;
        while ((open = rest.find('(')) != std::string::npos) {
          size_t close = rest.find(')', open);
          std::vector<bool> row;
          for (const auto& w : split(rest.substr(open + 1, close - open - 1), ' '))
            if (!w.empty()) row.push_back(std::atof(w.c_str()) != 0.0);
          rows.push_back(row);
          rest = rest.substr(close + 1);
        }
        // Needs at least one row, and takes the width from the first one.
        Dep d(static_cast<int>(rows.size()), static_cast<int>(rows[0].size()));
        for (size_t r = 0; r < rows.size(); ++r) d.m[r] = rows[r];
        return d;
      }
    }
    throw std::runtime_error("term " + t);
  }
};

/// The dependency matrix of `formula` by matrix semantics.
inline Dep formula_dependencies(const std::string& formula) { return DepParser(formula).parse(); }

}  // namespace vexa_test

#endif  // VEXA_TESTS_DEPENDENCY_MODEL_H_
