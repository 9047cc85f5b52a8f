#include "view/html_text.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// The code point of the UTF-8 sequence at `at` and its length in bytes, or -1 and 1 for a byte that
// starts no well-formed sequence (overlong forms, surrogates and values past U+10FFFF included).
int32_t next_code_point(std::string_view s, size_t at, size_t* length) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  const uint8_t b0 = byte(at);
  *length = 1;
  if (b0 < 0x80) return b0;
  int extra = 0;
  int32_t cp = 0, lowest = 0;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1, cp = b0 & 0x1F, lowest = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2, cp = b0 & 0x0F, lowest = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3, cp = b0 & 0x07, lowest = 0x10000;
  } else {
    return -1;
  }
  if (at + static_cast<size_t>(extra) >= s.size()) return -1;
  for (int k = 1; k <= extra; ++k) {
    const uint8_t b = byte(at + static_cast<size_t>(k));
    if ((b & 0xC0) != 0x80) return -1;
    cp = cp << 6 | (b & 0x3F);
  }
  if (cp < lowest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  *length = static_cast<size_t>(extra) + 1;
  return cp;
}

// Control characters that a page must not carry as they are: C0 but tab and line feed, DEL and C1.
bool is_control(int32_t cp) { return (cp < 0x20 && cp != '\t' && cp != '\n') || (cp >= 0x7F && cp < 0xA0); }

void append_hex4(std::string& out, int32_t cp) {
  static const char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 15];
}

}  // namespace

void append_html_text(std::string& out, std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    size_t length = 1;
    const int32_t cp = next_code_point(text, at, &length);
    switch (cp) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        if (cp < 0 || is_control(cp)) {
          out += kReplacement;
        } else {
          out.append(text.substr(at, length));
        }
    }
    at += length;
  }
}

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  for (size_t at = 0; at < text.size();) {
    size_t length = 1;
    const int32_t cp = next_code_point(text, at, &length);
    if (cp < 0) {
      out += "\\ufffd";
    } else if (cp == '"') {
      out += "\\\"";
    } else if (cp == '\\') {
      out += "\\\\";
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp < 0x20 || cp == 0x7F || cp == '<' || cp == '>' || cp == '&' || cp == 0x2028 || cp == 0x2029) {
      append_hex4(out, cp);
    } else {
      out.append(text.substr(at, length));
    }
    at += length;
  }
  out += '"';
}

std::string cut_text(std::string_view text, size_t max_code_points) {
  size_t at = 0, count = 0;
  while (at < text.size() && count < max_code_points) {
    size_t length = 1;
    next_code_point(text, at, &length);
    at += length;
    ++count;
  }
  std::string cut(text.substr(0, at));
  if (at < text.size()) cut += "\xE2\x80\xA6";  // …
  return cut;
}

size_t text_piece_end(std::string_view text, size_t from, size_t max_bytes) {
  size_t end = std::min(text.size(), from + std::max<size_t>(max_bytes, 4));
  // Step back over at most three continuation bytes to the start of their sequence.
  for (int k = 0; k < 3 && end < text.size() && end > from + 1 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80; ++k) {
    --end;
  }
  return end;
}
