#include "view/html_text.h"

#include <algorithm>
#include <cstdint>

#include "util/json_writer.h"
#include "util/utf8.h"

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// Control characters that a page must not carry as they are: C0 but tab and line feed, DEL and C1.
bool is_control(int32_t cp) { return (cp < 0x20 && cp != '\t' && cp != '\n') || (cp >= 0x7F && cp < 0xA0); }

}  // namespace

void append_html_text(std::string& out, std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    size_t length = 1;
    const int32_t cp = utf8_code_point(text, at, &length);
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
  append_json_text(out, text, JsonBadBytes::kReplace, true);
}

std::string cut_text(std::string_view text, size_t max_code_points) {
  size_t at = 0, count = 0;
  while (at < text.size() && count < max_code_points) {
    size_t length = 1;
    utf8_code_point(text, at, &length);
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
