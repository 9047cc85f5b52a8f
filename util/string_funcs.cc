/*
 * Formats and reads small texts on top of the C library; the number readers report no errors, so
 * callers that must reject bad input check it separately.
 */
#include "util/string_funcs.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

std::string format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  // The measuring pass uses up its argument list, so it gets a copy and the writing pass gets the
  // original.
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string out;
  if (n > 0) {
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), fmt, args);
    out.assign(buf.data(), static_cast<size_t>(n));
  }
  va_end(args);
  return out;
}

std::string hex_id(const void* p) {
  // Two hex digits per byte and the final zero: 17 characters for an 8-byte address.
  char buf[2 * sizeof(uintptr_t) + 1];
  std::snprintf(buf, sizeof buf, "%llx",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
  return buf;
}

long long read_long(const std::string& text) {
  // strtoll reads like atoi (white space, sign, digits) and saturates on overflow.
  errno = 0;
  // Text after the digits is ignored and no digits give 0: "12ab" reads as 12, "ab" as 0.
  long long value = std::strtoll(text.c_str(), nullptr, 10);
  return value;
}

int read_int(const std::string& text) {
  long long value = read_long(text);
  // Clamped before the cast: 3000000000 gives 2147483647.
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

double read_double(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

bool is_decimal_integer(const std::string& text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  // Refuses an empty text and a lone sign.
  if (i == text.size()) return false;
  for (; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

std::string excerpt(const std::string& text, size_t max_length) {
  if (text.size() <= max_length) return text;
  // The dots come on top of the limit, so the result can be max_length + 3 bytes long.
  return text.substr(0, max_length) + "...";
}
