/*
 * Decodes one UTF-8 sequence from the lead byte's payload bits and six bits of each continuation
 * byte, then checks the range of the result.
 */
#include "util/utf8.h"

int32_t utf8_code_point(std::string_view text, size_t at, size_t* length) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(at);
  *length = 1;
  if (lead < 0x80) return lead;
  int extra = 0;
  int32_t cp = 0, lowest = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, cp = lead & 0x1F, lowest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0F, lowest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07, lowest = 0x10000;
  } else {
    return -1;
  }
  if (at + static_cast<size_t>(extra) >= text.size()) return -1;
  for (int k = 1; k <= extra; ++k) {
    const uint8_t b = byte(at + static_cast<size_t>(k));
    if ((b & 0xC0) != 0x80) return -1;
    cp = cp << 6 | (b & 0x3F);
  }
  // C0 AF decodes to 0x2F, below the 0x80 a two-byte form needs, so it is refused and the length
  // stays 1.
  if (cp < lowest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  *length = static_cast<size_t>(extra) + 1;
  return cp;
}
