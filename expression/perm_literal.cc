#include "expression/perm_literal.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "expression/term.h"
#include "util/string_funcs.h"

namespace {

// The failure for the literal `text` of the term at `term_position`, naming `reason` in the detail.
Failure reject(const std::string& text, int term_position, const std::string& reason) {
  return formula_failure("Invalid permutation literal: [" + text + "]. Good bye.\n",
                         "permutation literal \"[" + excerpt(text, 60) + "]\" " + reason, term_position);
}

// Index of the first `c` in text[from, to), or `to` when there is none.
size_t find_in(const std::string& text, char c, size_t from, size_t to) {
  return static_cast<size_t>(std::find(text.begin() + from, text.begin() + to, c) - text.begin());
}

// True when text[from, to) holds digits after its white space and sign, as atoi reads them.
bool has_number(const std::string& text, size_t from, size_t to) {
  while (from < to && std::isspace(static_cast<unsigned char>(text[from]))) ++from;
  if (from < to && (text[from] == '+' || text[from] == '-')) ++from;
  return from < to && std::isdigit(static_cast<unsigned char>(text[from]));
}

// The sign and digits that atoi reads from `part`, as written.
std::string number_text(const std::string& part) {
  size_t from = 0;
  while (from < part.size() && std::isspace(static_cast<unsigned char>(part[from]))) ++from;
  size_t to = from;
  if (to < part.size() && (part[to] == '+' || part[to] == '-')) ++to;
  while (to < part.size() && std::isdigit(static_cast<unsigned char>(part[to]))) ++to;
  return excerpt(part.substr(from, to - from), 20);
}

// The size part after the last comma: a whole number of at least 1 with optional blanks around.
Result<int> read_size(const std::string& text, int term_position, const std::string& part) {
  size_t first = part.find_first_not_of(' ');
  if (first == std::string::npos) return reject(text, term_position, "has no size");
  std::string digits = part.substr(first, part.find_last_not_of(' ') + 1 - first);
  if (!is_decimal_integer(digits) || read_long(digits) < 1) {
    return reject(text, term_position,
                  "has size \"" + excerpt(digits, 20) + "\", which is not a whole number of at least 1");
  }
  long long size = read_long(digits);
  if (size > kMaxPermSize) {
    return reject(text, term_position,
                  "has size " + number_text(digits) + format(", above the largest size %d", kMaxPermSize));
  }
  return static_cast<int>(size);
}

}  // namespace

Result<std::vector<int>> read_permutation_literal(const std::string& text, int term_position) {
  size_t comma = text.rfind(',');
  size_t end = comma == std::string::npos ? text.size() : comma;
  Result<int> size = read_size(text, term_position, comma == std::string::npos ? text : text.substr(comma + 1));
  if (!size) return size.failure();
  const int n = *size;

  std::vector<int> map(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) map[static_cast<size_t>(i)] = i;
  // Positions already placed in a cycle; a second appearance would break the permutation.
  std::vector<char> seen(static_cast<size_t>(n), 0);

  size_t at = 0;
  // The next "(" at or after `at` (or `end` when there is none), kept between cycles so that
  // text without "(" between many ")" is scanned once rather than once per cycle.
  size_t next_open = find_in(text, '(', 0, end);
  // The positions of the cycle being read, 1-based as written.
  std::vector<int> cycle;
  while (at < end) {
    cycle.clear();
    if (next_open < at) next_open = find_in(text, '(', at, end);
    size_t open = next_open;
    if (open < end) at = open + 1;
    size_t close = find_in(text, ')', at, end);
    size_t cycle_end = close;
    size_t next = close + 1 < end ? close + 1 : end;

    if (at < cycle_end) {
      // The cycle's numbers, one per comma-separated part (a trailing comma gives an empty part).
      size_t from = at;
      while (true) {
        size_t to = find_in(text, ',', from, cycle_end);
        std::string part = text.substr(from, to - from);
        if (!has_number(text, from, to)) {
          return reject(text, term_position, "has position \"" + excerpt(part, 20) + "\", which is not a number");
        }
        long long position = read_long(part);
        if (position < 1 || position > n) {
          return reject(text, term_position, "has position " + number_text(part) + format(" outside 1 ... %d", n));
        }
        if (seen[static_cast<size_t>(position - 1)]) {
          return reject(text, term_position, "has position " + number_text(part) + " twice");
        }
        seen[static_cast<size_t>(position - 1)] = 1;
        cycle.push_back(static_cast<int>(position));
        if (to == cycle_end) break;
        from = to + 1;
      }
      size_t k = cycle.size();
      for (size_t j = 0; j < k; ++j) {
        map[static_cast<size_t>(cycle[j] - 1)] = cycle[(j + 1) % k] - 1;
      }
    }
    at = next;
  }
  return map;
}
