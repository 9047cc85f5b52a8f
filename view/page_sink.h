// Buffered text output of the view page: the page is assembled in small pieces and written to its
// FILE in large ones, so that memory stays flat however big the graph is.
#ifndef VEXA_VIEW_PAGE_SINK_H_
#define VEXA_VIEW_PAGE_SINK_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

class PageSink {
 public:
  explicit PageSink(std::FILE* out);
  ~PageSink() { flush(); }
  PageSink(const PageSink&) = delete;
  PageSink& operator=(const PageSink&) = delete;

  /// Appends `s` as it stands.
  void text(std::string_view s) {
    buffer_.append(s);
    if (buffer_.size() >= kChunk) flush();
  }
  void text(char c) {
    buffer_.push_back(c);
    if (buffer_.size() >= kChunk) flush();
  }
  /// Appends the decimal text of `value`.
  void number(int64_t value);
  /// Appends `value` with up to `digits` decimals, trailing zeros dropped ("0.25", "3").
  void decimal(double value, int digits);
  /// Hands the buffered text to the FILE; false once any write has failed.
  bool flush();

 private:
  static constexpr size_t kChunk = 1 << 16;
  std::FILE* out_;
  std::string buffer_;
  bool ok_ = true;
};

#endif  // VEXA_VIEW_PAGE_SINK_H_
