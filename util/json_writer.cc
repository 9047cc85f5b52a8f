/*
 * Builds JSON by appending to one string, while a stack of open containers decides commas, line
 * breaks and indent. Values and opening brackets first pass through before_value, which separates
 * them from what precedes. key() does its own separating and sets after_key_, so that the value
 * behind it follows on the same line. Closing the outermost container adds the final line end.
 */
#include "util/json_writer.h"

#include <charconv>
#include <cmath>

#include "util/utf8.h"

namespace {

constexpr char kHex[] = "0123456789abcdef";

void append_hex4(std::string& out, int32_t cp) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 15];
}

// Characters a JSON string must not, or had better not, carry as they are: C0, DEL, C1, and the two
// separators that end a line in a script.
bool needs_escape(int32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp == 0x2028 || cp == 0x2029; }

}  // namespace

void append_json_text(std::string& out, std::string_view text, JsonBadBytes bad, bool inert_in_script) {
  out += '"';
  for (size_t at = 0; at < text.size();) {
    size_t length = 1;
    const int32_t cp = utf8_code_point(text, at, &length);
    if (cp < 0) {
      if (bad == JsonBadBytes::kReplace) {
        out += "\\ufffd";
      } else {
        const auto byte = static_cast<unsigned char>(text[at]);
        // JSON has no \x escape, so the backslash is itself escaped: byte 0xFF is written \\xff
        // and parses back as \xff.
        out += "\\\\x";
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
      }
    } else if (cp == '"') {
      out += "\\\"";
    } else if (cp == '\\') {
      out += "\\\\";
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\t') {
      out += "\\t";
    } else if (needs_escape(cp) || (inert_in_script && (cp == '<' || cp == '>' || cp == '&'))) {
      append_hex4(out, cp);
    } else {
      out.append(text.substr(at, length));
    }
    at += length;
  }
  out += '"';
}

std::string json_decimal(double value) {
  if (!std::isfinite(value)) return "null";
  // The longest fixed form of a double has some 330 characters.
  char buf[400];
  // Without a precision, to_chars gives the shortest digits that round-trip. It writes no
  // terminating NUL, so r.ptr marks the end.
  std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  std::string text(buf, r.ptr);
  // A whole number still reads as a fraction.
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

void JsonWriter::new_line(size_t depth) {
  out_ += '\n';
  out_.append(2 * depth, ' ');
}

// Plain items 1 and 2 give "[1, 2]". The first container in an array sets nested, and from then on
// plain items take their own lines too.
void JsonWriter::before_value(bool is_container) {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& array = levels_.back();
  if (!array.empty) out_ += ',';
  if (is_container || array.nested) {
    array.nested = true;
    new_line(levels_.size());
  } else if (!array.empty) {
    out_ += ' ';
  }
  array.empty = false;
}

void JsonWriter::end(char close) {
  // Copied, since pop_back destroys the element. After the pop, the stack size is the depth of the
  // closing bracket's line; an empty container stays "{}" or "[]".
  const Level level = levels_.back();
  levels_.pop_back();
  if (!level.empty && (level.object || level.nested)) new_line(levels_.size());
  out_ += close;
  if (levels_.empty()) out_ += '\n';
}

JsonWriter& JsonWriter::begin_object() {
  // Must precede the push: the separator belongs to the enclosing level, not to the new one.
  before_value(true);
  out_ += '{';
  levels_.push_back({true});
  return *this;
}

JsonWriter& JsonWriter::end_object() {
  end('}');
  return *this;
}

JsonWriter& JsonWriter::begin_array() {
  before_value(true);
  out_ += '[';
  levels_.push_back({false});
  return *this;
}

JsonWriter& JsonWriter::end_array() {
  end(']');
  return *this;
}

// Needs an open object, as back() on an empty stack is undefined.
JsonWriter& JsonWriter::key(std::string_view name) {
  Level& object = levels_.back();
  if (!object.empty) out_ += ',';
  object.empty = false;
  new_line(levels_.size());
  append_json_text(out_, name, JsonBadBytes::kShowHex);
  out_ += ": ";
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::integer(int64_t value) {
  before_value(false);
  // The longest value, the minimum int64_t, takes 20 characters.
  char buf[24];
  std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, value);
  out_.append(buf, r.ptr);
  return *this;
}

JsonWriter& JsonWriter::decimal(double value) {
  before_value(false);
  out_ += json_decimal(value);
  return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
  before_value(false);
  out_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::text(std::string_view value) {
  before_value(false);
  append_json_text(out_, value, JsonBadBytes::kShowHex);
  return *this;
}

JsonWriter& JsonWriter::null() {
  before_value(false);
  out_ += "null";
  return *this;
}

JsonWriter& JsonWriter::integers(const std::vector<int64_t>& values) {
  begin_array();
  for (int64_t v : values) integer(v);
  return end_array();
}

// A NaN or infinite element becomes null, so positions are kept.
JsonWriter& JsonWriter::decimals(const std::vector<double>& values) {
  begin_array();
  for (double v : values) decimal(v);
  return end_array();
}
