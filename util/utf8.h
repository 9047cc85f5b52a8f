// Reading UTF-8: one code point at a time, with every malformed sequence told apart, so that each
// writer can show such bytes its own way (an escape on a terminal, a replacement on a page).
#ifndef VEXA_UTIL_UTF8_H_
#define VEXA_UTIL_UTF8_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

/// The code point of the UTF-8 sequence that starts `text` at `at` and its length in bytes, or -1 and
/// a length of 1 for a byte that starts no well-formed sequence (a lone continuation byte, a short or
/// overlong sequence, a surrogate, a value past U+10FFFF).
int32_t utf8_code_point(std::string_view text, size_t at, size_t* length);

#endif  // VEXA_UTIL_UTF8_H_
