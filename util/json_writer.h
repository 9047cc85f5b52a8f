// Writing JSON: string literals that hold any bytes safely, and a writer of whole documents whose
// numbers are exact (64-bit integers as integers, fractions in the shortest decimal that reads back
// as the same double).
#ifndef VEXA_UTIL_JSON_WRITER_H_
#define VEXA_UTIL_JSON_WRITER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// How a JSON string shows a byte that is not part of well-formed UTF-8, which no JSON string can hold.
enum class JsonBadBytes {
  /// As U+FFFD, the replacement character (what a page shows).
  kReplace,
  /// As the four characters \xHH (what the standard-error lines show), so that the byte can be told.
  kShowHex,
};

/// Appends `text` as a JSON string literal, quotes included: the quote and the backslash escaped,
/// every control character (C0, DEL, the C1 controls) and U+2028 and U+2029 as \u escapes (\n and \t
/// short), well-formed UTF-8 as it is, and the other bytes as `bad` says. With `inert_in_script`, `<`,
/// `>` and `&` are \u escapes too, so that the literal cannot end a <script> element or open a comment.
void append_json_text(std::string& out, std::string_view text, JsonBadBytes bad, bool inert_in_script = false);

/// `value` as JSON writes a fraction: the shortest decimal (no exponent) that reads back as the same
/// double; "null" when it is not finite, which JSON cannot write.
std::string json_decimal(double value);

/// Builds a JSON document as text: two blanks of indent per level, one member per line, and arrays of
/// plain values on one line. The calls must nest properly (key() before each member of an object);
/// the writer does not check them.
class JsonWriter {
 public:
  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  /// The name of the next member of the current object.
  JsonWriter& key(std::string_view name);
  JsonWriter& integer(int64_t value);
  /// A fraction or ratio, as json_decimal writes it.
  JsonWriter& decimal(double value);
  JsonWriter& boolean(bool value);
  /// A text from the run, any bytes: those that are not UTF-8 shown as \xHH.
  JsonWriter& text(std::string_view value);
  JsonWriter& null();

  /// An array of integers.
  JsonWriter& integers(const std::vector<int64_t>& values);
  JsonWriter& decimals(const std::vector<double>& values);

  /// The document so far; whole once every object and array is ended, with a line end after it.
  const std::string& document() const { return out_; }

 private:
  struct Level {
    bool object;
    bool empty = true;
    /// An array that holds an object or an array is written one item per line.
    bool nested = false;
  };
  /// Separates what comes next from what came before in the current level, and indents it.
  void before_value(bool is_container);
  void new_line(size_t depth);
  void end(char close);

  std::string out_;
  std::vector<Level> levels_;
  bool after_key_ = false;
};

#endif  // VEXA_UTIL_JSON_WRITER_H_
