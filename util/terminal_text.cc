#include "util/terminal_text.h"

#include <cstdint>

namespace {

// Length of the printable UTF-8 character that starts `text` at `at`, or 0 when the bytes there are no
// such character (a lone continuation byte, a short or overlong sequence, a surrogate, a code point
// beyond U+10FFFF, or a C1 control U+0080 to U+009F, which some terminals act on).
size_t printable_character_length(std::string_view text, size_t at) {
  unsigned char lead = static_cast<unsigned char>(text[at]);
  if (lead >= 0x20 && lead < 0x7f) return 1;
  size_t length;
  uint32_t code;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    code = lead & 0x1fu;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    code = lead & 0x0fu;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  for (size_t k = 1; k < length; ++k) {
    unsigned char c = static_cast<unsigned char>(text[at + k]);
    if ((c & 0xc0) != 0x80) return 0;
    code = (code << 6) | (c & 0x3fu);
  }
  static constexpr uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kLeast[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
  if (code < 0xa0) return 0;
  return length;
}

// Appends the escapes and characters of `text` from `at` on until `limit` characters are out;
// returns where it stopped.
size_t append_escaped(std::string& out, std::string_view text, size_t at, size_t limit) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (size_t shown = 0; at < text.size();) {
    size_t n = printable_character_length(text, at);
    size_t width = n > 0 ? 1 : 4;
    if (shown + width > limit) break;
    shown += width;
    if (n > 0) {
      out.append(text.substr(at, n));
      at += n;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(text[at++]);
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return at;
}

}  // namespace

std::string escape_for_terminal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text, 0, SIZE_MAX);
  return out;
}

std::string terminal_line(std::string_view text) {
  std::string out;
  size_t stopped = append_escaped(out, text, 0, kMaxTerminalLine);
  if (stopped < text.size()) out += "... (" + std::to_string(text.size()) + " bytes in all)";
  return out;
}
