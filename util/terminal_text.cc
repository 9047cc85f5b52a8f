#include "util/terminal_text.h"

#include <cstdint>
#include <vector>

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

// What one shown unit is: a printable character of `bytes` bytes, or one byte shown as \xHH.
struct Unit {
  size_t at;
  size_t bytes;
  bool escaped;
  size_t width() const { return escaped ? 4 : 1; }
};

Unit unit_at(std::string_view text, size_t at) {
  size_t n = printable_character_length(text, at);
  return n > 0 ? Unit{at, n, false} : Unit{at, 1, true};
}

void append_unit(std::string& out, std::string_view text, const Unit& u) {
  static constexpr char kHex[] = "0123456789abcdef";
  if (!u.escaped) {
    out.append(text.substr(u.at, u.bytes));
    return;
  }
  unsigned char c = static_cast<unsigned char>(text[u.at]);
  out += "\\x";
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

// Appends the units of text[from, to) and returns their width.
size_t append_escaped(std::string& out, std::string_view text, size_t from, size_t to) {
  size_t width = 0;
  for (size_t at = from; at < to;) {
    Unit u = unit_at(text, at);
    append_unit(out, text, u);
    width += u.width();
    at += u.bytes;
  }
  return width;
}

// Where the first units of `text` reaching at most `limit` in width end (the byte after them).
size_t end_of_head(std::string_view text, size_t limit) {
  size_t width = 0, at = 0;
  while (at < text.size()) {
    Unit u = unit_at(text, at);
    if (width + u.width() > limit) break;
    width += u.width();
    at += u.bytes;
  }
  return at;
}

// Where the last units of text[from, end) reaching at most `limit` in width start. The units are
// found from a few bytes before them, which a long text never needs to read far back for.
size_t start_of_tail(std::string_view text, size_t from, size_t limit) {
  size_t scan = text.size() - from > 4 * limit + 4 ? text.size() - (4 * limit + 4) : from;
  std::vector<Unit> units;
  for (size_t at = scan; at < text.size();) {
    units.push_back(unit_at(text, at));
    at += units.back().bytes;
  }
  size_t width = 0, start = text.size();
  for (size_t k = units.size(); k-- > 0;) {
    if (width + units[k].width() > limit) break;
    width += units[k].width();
    start = units[k].at;
  }
  return start;
}

}  // namespace

std::string escape_for_terminal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text, 0, text.size());
  return out;
}

namespace {

// `text` escaped, cut in the middle to `limit` characters of which `tail` are its last ones.
std::string cut_in_the_middle(std::string_view text, size_t limit, size_t tail) {
  size_t whole = end_of_head(text, limit);
  if (whole == text.size()) return escape_for_terminal(text);
  // The head names the file and the place; the tail mostly says what is wrong there.
  size_t head_end = end_of_head(text, limit - tail - 3);
  size_t tail_start = start_of_tail(text, head_end, tail);
  std::string out;
  append_escaped(out, text, 0, head_end);
  out += "...";
  append_escaped(out, text, tail_start, text.size());
  out += " (" + std::to_string(text.size()) + " bytes in all)";
  return out;
}

}  // namespace

std::string shown_input(std::string_view text) { return cut_in_the_middle(text, kMaxShownInput, kShownInputTail); }

std::string terminal_line(std::string_view text) {
  return cut_in_the_middle(text, kMaxTerminalLine, kMaxTerminalLine / 4);
}
