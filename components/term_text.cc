/*
 * Turns the text of a matrix term into rows of floats and rejects what cannot become a network.
 * read_matrix first checks that the parentheses pair up, then cuts out one row at a time and has
 * read_row split it into numbers; check_matrix afterwards judges shape, values and size. Callers
 * need both steps, since a successful read may still give ragged or empty rows. Failures are built
 * by term_failure, which carries a console message and a detail tied to the term's position.
 */
#include "components/term_text.h"

#include <cmath>
#include <cstdio>

#include "expression/term.h"
#include "util/string_funcs.h"
#include "util/trace.h"

namespace {

// Rejects parentheses that do not pair up: a row opened inside a row, a ")" that closes no row, and a
// row never closed (which would leave the reader without an end).
Status check_matrix_text(const std::string& text, int position) {
  const char* form = "rows are written as (a b ...) one after another";
  // Holds the 1-based position of the "(" of the row being scanned, or -1 between rows; one value
  // is enough because rows may not nest.
  long long open_at = -1;
  for (size_t i = 0; i < text.size(); ++i) {
    long long at = static_cast<long long>(i) + 1;
    if (text[i] == '(') {
      if (open_at >= 0) {
        return term_failure(
            format("M term with a \"(\" at character %lld inside the row opened at character %lld: %s", at, open_at,
                   form),
            position);
      }
      open_at = at;
    } else if (text[i] == ')') {
      if (open_at < 0) {
        return term_failure(format("M term with a \")\" at character %lld that closes no row: %s", at, form),
                            position);
      }
      open_at = -1;
    }
  }
  if (open_at >= 0) {
    return term_failure(format("M term with a row opened at character %lld and never closed: %s", open_at, form),
                        position);
  }
  return done();
}

}  // namespace

// Takes one blank-delimited token per pass: in "1.5 2" the first token spans 0 to 3 and the search
// resumes at 4. Only the space character separates, and runs of spaces yield no empty entries.
std::vector<float> read_row(const std::string& row) {
  std::vector<float> values;
  size_t pos = 0;
  while (true) {
    size_t start = row.find_first_not_of(' ', pos);
    if (start == std::string::npos) break;
    size_t blank = row.find(' ', start);
    size_t end = blank == std::string::npos ? row.size() : blank;
    values.push_back(static_cast<float>(read_double(row.substr(start, end - start))));
    // The last token has no blank after it; going on would compute npos + 1, which wraps to 0 and
    // would read the row again from its start.
    if (blank == std::string::npos) break;
    pos = blank + 1;
  }
  if (tracing()) {
    std::printf("Interpreted this row:");
    for (float f : values) std::printf("%f\t", f);
    std::printf("\n");
  }
  return values;
}

Result<MatrixRows> read_matrix(const std::string& text, int position) {
  // Pairing is settled first, so in the loop below an opened row is sure to have its ")".
  if (Status sound = check_matrix_text(text, position); !sound) return sound.failure();
  MatrixRows m;
  // `from` marks the start of the text not read yet, so each row costs only its own length.
  size_t from = 0;
  // Starting at 0 rather than -1 lets the first pass run before any "(" has been looked for, so a
  // bare "1 2 3" is read as one row.
  long long p1 = 0;
  while (from < text.size() && p1 >= 0) {
    size_t open = text.find('(', from);
    size_t start = open == std::string::npos ? from : open + 1;
    size_t close = text.find(')', start);
    // Positions are relative to `from`; -1 means that no "(" was found.
    p1 = open == std::string::npos ? -1 : static_cast<long long>(open - from);
    long long p2 = close == std::string::npos ? -1 : static_cast<long long>(close - from);
    trace_format("pos1=%lld, pos2=%lld\n", p1, p2);
    size_t end = close == std::string::npos ? text.size() : close;
    m.push_back(read_row(text.substr(start, end - start)));
    // A row without its ")" is the last one: nothing is left to read after it.
    from = close == std::string::npos ? text.size() : close + 1;
    // Searching ahead here ends the loop when only trailing text remains, which would otherwise be
    // read as one more row.
    open = text.find('(', from);
    p1 = open == std::string::npos ? -1 : static_cast<long long>(open - from);
  }
  if (tracing()) {
    std::printf("String matrix was converted to vector:\n");
    for (const std::vector<float>& row : m) {
      for (float f : row) std::printf("%f\t", f);
      std::printf("\n");
    }
    std::printf("The size of this matrix is: %d\n", static_cast<int>(m.size()));
  }
  return m;
}

Status check_matrix(const MatrixRows& m, int position) {
  // Must come before the column count, which reads m[0].
  if (m.empty()) return term_failure("M term with no rows: a matrix needs at least one row", position);
  long long rows = static_cast<long long>(m.size());
  long long cols = static_cast<long long>(m[0].size());
  if (rows > kMaxComponentPorts) {
    return term_failure(format("M term with %lld rows: at most %lld rows are allowed", rows, kMaxComponentPorts),
                        position);
  }
  if (cols > kMaxComponentPorts) {
    return term_failure(
        format("M term with %lld columns: at most %lld columns are allowed", cols, kMaxComponentPorts), position);
  }
  long long nonzeros = 0;
  for (long long r = 0; r < rows; ++r) {
    const std::vector<float>& row = m[static_cast<size_t>(r)];
    long long len = static_cast<long long>(row.size());
    if (len != cols) {
      return term_failure(
          format("M term with row %lld of %lld entries: every row must have as many entries as row 1 (%lld)", r + 1,
                 len, cols),
          position);
    }
    for (long long q = 0; q < cols; ++q) {
      float value = row[static_cast<size_t>(q)];
      // Checked for each entry, because a multiplier's index is an int and converting a value
      // outside that range is undefined.
      if (!fits_index(value)) {
        return term_failure(format("M term with value %g in row %lld, column %lld: values must be finite and fit "
                                   "an int",
                                   static_cast<double>(value), r + 1, q + 1),
                            position);
      }
      // The untruncated value decides, so 0.5 counts as a nonzero entry although its int index
      // would be 0.
      if (value != 0.0f) ++nonzeros;
    }
  }
  // Also catches "()", which has one row but no columns and so passes the length check.
  if (nonzeros == 0) return term_failure("M term with no nonzero entry: a matrix needs at least one", position);
  if (nonzeros > kMaxComponentPorts) {
    return term_failure(format("M term with %lld nonzero entries: at most %lld are allowed", nonzeros,
                               kMaxComponentPorts),
                        position);
  }
  return done();
}

// The same wording serves twice: wrapped as the console line, and plain for the detail that
// formula_failure ties to the position.
Failure term_failure(const std::string& what, int position) {
  return formula_failure("ERROR: " + what + ". Good bye.\n", what, position);
}

// Both bounds are inclusive. The message forms the plural by adding "s" to the noun, so a noun
// passed here must allow that.
Status check_term_size(const std::string& kind, long long value, int position, const char* noun, long long lowest) {
  if (value >= lowest && value <= kMaxComponentPorts) return done();
  return term_failure(format("%s term with %s %lld: %ss must be from %lld to %lld", kind.c_str(), noun, value, noun,
                             lowest, kMaxComponentPorts),
                      position);
}

// The fraction is dropped before comparing, so -2147483648.9 fits as -2147483648 while
// 2147483648.0 does not. Both limits are exact in a double, so the comparison involves no
// rounding.
bool fits_index(double value) {
  if (!std::isfinite(value)) return false;
  double t = std::trunc(value);
  return t >= -2147483648.0 && t <= 2147483647.0;
}
