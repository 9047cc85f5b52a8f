/*
 * Gathers output text in one buffer and passes it to the FILE in chunks, formatting integers and
 * fractions on the stack first. A write failure sticks, so a caller may append freely and read the
 * outcome from a last flush().
 */
#include "view/page_sink.h"

#include <charconv>
#include <cmath>

PageSink::PageSink(std::FILE* out) : out_(out) { buffer_.reserve(kChunk + 64); }

void PageSink::number(int64_t value) {
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  text(std::string_view(digits, static_cast<size_t>(result.ptr - digits)));
}

void PageSink::decimal(double value, int digits) {
  if (!std::isfinite(value)) {
    text('0');
    return;
  }
  char buf[64];
  auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, digits);
  std::string_view s(buf, static_cast<size_t>(result.ptr - buf));
  // Without a point the zeros are part of the number: 100 at no decimals stays 100, while 2.500
  // becomes 2.5 and 3.000 loses its point too.
  if (s.find('.') != std::string_view::npos) {
    while (s.back() == '0') s.remove_suffix(1);
    if (s.back() == '.') s.remove_suffix(1);
  }
  // A small negative value can round to zero: -0.001 at two decimals gives -0.00, which the
  // trimming turns into -0.
  if (s == "-0") s = "0";
  text(s);
}

bool PageSink::flush() {
  if (!buffer_.empty() && ok_) {
    ok_ = std::fwrite(buffer_.data(), 1, buffer_.size(), out_) == buffer_.size();
  }
  // Cleared after a failure as well, so the buffer does not keep growing once writes have stopped.
  buffer_.clear();
  return ok_;
}
