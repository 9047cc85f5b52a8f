/*
 * Writes FFT factorizations as formula text, one radix-2 stage per power of two. build_formulation
 * finds the builder for a type in a table; the builder takes k, the floor of log2 of the size,
 * joins its stages with \times, prints the labelled line and returns the same text. A size that is
 * no power of two is thereby rounded down, and a size below 2 leaves the text empty. The Stockham
 * and Pease forms also need stride permutations, which are written as cycles. Blanks in the string
 * pieces are part of the result, and the tests compare them exactly.
 */
#include "formulation/build_formulation.h"

#include <charconv>
#include <cstdio>

#include "util/trace.h"

namespace {

// Appends the decimal text of `value` to `text`.
void append_int(std::string& text, int value) {
  // A 32-bit int needs at most 11 characters, sign included, so the conversion cannot run out of
  // room and its error code is not looked at.
  char digits[16];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  // to_chars writes no terminating null; result.ptr marks the end of the digits.
  text.append(digits, result.ptr);
}

std::string decimal(int value) {
  std::string text;
  append_int(text, value);
  return text;
}

// Writes the builder's line: the label directly followed by the formula.
void print_formula_line(const char* label, const std::string& formula) {
  if (!chatter()) return;
  std::fputs(label, stdout);
  std::fwrite(formula.data(), 1, formula.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// "( DFT_{2} \otimes I_{2^(k-1)} )", the butterfly stage shared by both Stockham forms.
std::string stockham_stage(int k) { return "( DFT_{2} \\otimes I_{" + power_of_two_text(k - 1) + "} )"; }

}  // namespace

int power_of_two(int k) {
  // The loop does not run for k of 0 or below, which leaves 1. The result fits a 32-bit int up to
  // k = 30, the largest value floor_log2 returns for one.
  int result = 1;
  for (int i = 0; i < k; ++i) result *= 2;
  return result;
}

int floor_log2(int n) {
  // Shifting a negative number right settles at -1 and never reaches 0, so the loop below would
  // not end.
  if (n < 0) return -1;
  // Starting at -1 makes 0 give -1. For 12 the values 12, 6, 3, 1 take four rounds, which gives 3.
  int count = -1;
  while (n != 0) {
    ++count;
    n >>= 1;
  }
  return count;
}

std::string power_of_two_text(int k) { return decimal(power_of_two(k)); }

std::string dft_block(int n, int m) {
  std::string text = "DFT_{" + decimal(n) + "}";
  // A factor I_{1} is dropped here, while stockham_stage writes it out: for 2 points it gives "(
  // DFT_{2} \otimes I_{1} )".
  if (m == 1) return text;
  return "(" + text + "\\otimes I_{" + decimal(m) + "})";
}

std::vector<int> stride_order(int n, int s) {
  std::vector<int> perm;
  // This check also keeps the division below from dividing by zero.
  if (n <= 0 || s <= 0) return perm;
  int columns = n / s;
  perm.reserve(static_cast<size_t>(s) * static_cast<size_t>(columns));
  // Row i collects i, i + s, i + 2s and so on: n = 8 and s = 2 give 0, 2, 4, 6, 1, 3, 5, 7.
  for (int i = 0; i < s; ++i) {
    for (int j = 0; j < columns; ++j) perm.push_back(i + j * s);
  }
  return perm;
}

std::string stride_permutation_literal(int n, int s) {
  std::vector<int> perm = stride_order(n, s);
  // Only a stride that divides n gives a permutation of all n positions; any
  // other order is left out, so the literal is the identity of n.
  int count = static_cast<int>(perm.size());
  if (count != n) {
    perm.clear();
    count = 0;
  }
  std::vector<char> visited(static_cast<size_t>(count), 0);
  std::vector<int> cycle;
  std::string text = "[";
  // Starts rise, so each cycle begins with its smallest position and the cycles come in a fixed
  // order.
  for (int start = 0; start < count; ++start) {
    if (visited[start]) continue;
    cycle.clear();
    int position = start;
    // Following perm returns to the start because perm holds every position once. For n = 8 and s
    // = 4, position 1 goes to 4, then 2, then back to 1, written 1-based as (2,5,3).
    do {
      visited[position] = 1;
      cycle.push_back(position);
      position = perm[position];
    } while (position != start);
    // Fixed points are not written; the number before the closing bracket still gives the full
    // length.
    if (cycle.size() == 1) continue;
    text += '(';
    for (size_t i = 0; i < cycle.size(); ++i) {
      if (i > 0) text += ',';
      append_int(text, cycle[i] + 1);
    }
    text += "),";
  }
  append_int(text, n);
  text += ']';
  return text;
}

std::string cooley_tukey(int size) {
  int k = floor_log2(size);
  std::string text;
  // Each factor spans all 2^k points. For 8 points, g = 3 gives DFT_{2} with I_{4}, g = 2 puts
  // I_{2} around DFT_{2} with I_{2}, and g = 1 puts I_{4} around DFT_{2}.
  for (int g = k; g >= 1; --g) {
    if (g == k) {
      text += dft_block(2, power_of_two(k - 1));
    } else {
      text += "( I_{" + power_of_two_text(k - g) + "} \\otimes " + dft_block(2, power_of_two(g - 1)) + " ) ";
    }
    if (g > 1) text += " \\times ";
  }
  print_formula_line("Cooley Tukey st:", text);
  return text;
}

std::string gentleman_sande(int size) {
  int k = floor_log2(size);
  std::string text;
  // These are the factors of cooley_tukey in reverse order.
  for (int i = 1; i <= k; ++i) {
    if (i == k) {
      text += dft_block(2, power_of_two(k - 1));
    } else {
      text += "( I_{" + power_of_two_text(k - i) + "} \\otimes " + dft_block(2, power_of_two(i - 1)) + " ) ";
    }
    if (i < k) text += " \\times ";
  }
  print_formula_line("GS st:", text);
  return text;
}

std::string pease(int size) {
  int k = floor_log2(size);
  std::string text;
  if (k >= 1) {
    int n = power_of_two(k);
    std::string factor = "( ( I_{" + power_of_two_text(k - 1) + "} \\otimes DFT_{2} ) \\times " + stride_permutation_literal(n, n / 2) + ")";
    // The 8 is the length of " \times ".
    text.reserve(static_cast<size_t>(k) * (factor.size() + 8));
    for (int i = 1; i <= k; ++i) {
      text += factor;
      if (i < k) text += " \\times ";
    }
  }
  print_formula_line("Pease st:", text);
  return text;
}

std::string transposed_stockham(int size) {
  int k = floor_log2(size);
  std::string text;
  for (int i = 1; i <= k; ++i) {
    // This test comes first so that 2 points, where i is both 1 and k, get one stage and no
    // permutation.
    if (i == 1) {
      text += stockham_stage(k);
    } else if (i < k) {
      // The permutation covers 2^i points and the identity repeats it to fill 2^k. In the last
      // round that identity would be I_{1}, so the branch below leaves it out.
      text += "( " + stride_permutation_literal(power_of_two(i), power_of_two(i - 1)) + " \\otimes   I_{" + power_of_two_text(k - i) + "} ) \\times " +
              stockham_stage(k);
    } else {
      int n = power_of_two(k);
      text += stride_permutation_literal(n, n / 2) + " \\times " + stockham_stage(k);
    }
    if (i != k) text += " \\times ";
  }
  print_formula_line("Tranposed_Stockham st:", text);
  return text;
}

std::string stockham(int size) {
  int k = floor_log2(size);
  std::string text;
  for (int j = k; j >= 1; --j) {
    // Testing j == 1 before j == k keeps the permutation out of the 2-point formula.
    if (j == 1) {
      text += stockham_stage(k) + " ";
    } else if (j == k) {
      text += stockham_stage(k) + " \\times  " + stride_permutation_literal(power_of_two(k), 2);
    } else {
      text += stockham_stage(k) + " \\times ( " + stride_permutation_literal(power_of_two(j), 2) + " \\otimes I_{" + power_of_two_text(k - j) + "} )";
    }
    if (j >= 2) text += " \\times ";
  }
  print_formula_line("Stockham st:", text);
  return text;
}

namespace {

struct Formulation {
  const char* type;
  std::string (*build)(int size);
};

// The known algorithm types, compared in this order.
const Formulation kFormulations[] = {
    {"CT", cooley_tukey}, {"GS", gentleman_sande}, {"S", stockham}, {"TS", transposed_stockham}, {"P", pease},
};

}  // namespace

bool is_known_formulation_type(const std::string& type) {
  // The comparison is exact, so case and blanks count.
  for (const Formulation& f : kFormulations) {
    if (type == f.type) return true;
  }
  return false;
}

std::string build_formulation(const std::string& type, int size) {
  for (const Formulation& f : kFormulations) {
    if (type == f.type) return f.build(size);
  }
  // A known type also gives empty text for a size below 2; is_known_formulation_type tells the two
  // apart.
  return "";
}
