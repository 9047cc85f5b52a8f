// Small text helpers used across the tool.
#ifndef VEXA_UTIL_STRING_FUNCS_H_
#define VEXA_UTIL_STRING_FUNCS_H_

#include <string>

/// printf-style formatting into a new string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

/// Lowercase hexadecimal identity of an object (its full address, no prefix).
std::string hex_id(const void* p);

/// Reads a leading decimal integer like atoi; saturates instead of overflowing.
int read_int(const std::string& text);

/// Like read_int, but 64 bits wide, for callers that range-check before narrowing.
long long read_long(const std::string& text);

/// Reads a leading number like atof, as a double.
double read_double(const std::string& text);

/// True when `text` is an optional sign and at least one decimal digit, nothing else.
bool is_decimal_integer(const std::string& text);

/// `text` itself when at most `max_length` bytes long, else its first `max_length` bytes and "...".
std::string excerpt(const std::string& text, size_t max_length);

#endif  // VEXA_UTIL_STRING_FUNCS_H_
