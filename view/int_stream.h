// The view page's compact form for per-vertex numbers: a stream of 32-bit values cut into blocks of
// vertices, each block compressed on its own by copies of earlier values of the block (which turn
// the regular structure of an FFT graph, runs and repeating patterns, into a few bytes), and the
// bytes written out as base64, which the page decodes into typed arrays.
//
// Block:  varint(length of the rest of the block in bytes) varint(value count) op*
// Op:     varint(tag); an even tag is (tag >> 1) + 1 literal values, each a zigzag varint; an odd tag
//         is a copy of (tag >> 1) + kMinCopy values from varint(distance) values back (the copy may
//         overlap itself, so one copy repeats a pattern of `distance` values).
// With `delta` coding the ops carry the differences between consecutive values (the first one of a
// block against 0), so that arithmetic progressions become runs.
#ifndef VEXA_VIEW_INT_STREAM_H_
#define VEXA_VIEW_INT_STREAM_H_

#include <cstdint>
#include <string>
#include <vector>

#include "view/page_sink.h"

/// Shortest copy the encoder writes: a copy of fewer values costs more than the literals.
constexpr int32_t kMinCopy = 3;

/// Bytes written into the page as base64 (RFC 4648, with padding), three bytes at a time.
class Base64Writer {
 public:
  explicit Base64Writer(PageSink& sink) : sink_(sink) {}
  Base64Writer(const Base64Writer&) = delete;
  Base64Writer& operator=(const Base64Writer&) = delete;

  void bytes(const uint8_t* data, size_t length);
  /// Writes the last partial group with its padding; the writer may then start a new text.
  void finish();
  /// Bytes taken since the last finish() (before base64).
  uint64_t byte_count() const { return byte_count_; }

 private:
  PageSink& sink_;
  uint8_t carry_[3] = {0, 0, 0};
  int carried_ = 0;
  uint64_t byte_count_ = 0;
};

/// Encodes one stream: values are added vertex by vertex, and every `block_vertices` vertices the
/// block is compressed and handed to the writer.
class IntStreamEncoder {
 public:
  IntStreamEncoder(Base64Writer& out, int32_t block_vertices, bool delta);

  /// Starts the values of the next vertex (a block ends before a vertex, never inside one).
  void begin_vertex();
  void add(int64_t value);
  /// Writes the last block; call once at the end.
  void finish();

  /// Values added so far.
  uint64_t value_count() const { return value_count_; }

 private:
  void write_block();

  Base64Writer& out_;
  const int32_t block_vertices_;
  const bool delta_;
  int32_t vertices_in_block_ = 0;
  uint64_t value_count_ = 0;
  // The current block's values (as coded: differences with `delta`), the match finder's tables and
  // the block's bytes; all kept between blocks so that a stream allocates them once.
  std::vector<int64_t> values_;
  int64_t previous_ = 0;
  std::vector<int32_t> head_;
  std::vector<int32_t> chain_;
  std::vector<uint8_t> bytes_;
  std::vector<uint8_t> block_;
};

/// Decodes every block of `bytes` (test support and the reference for the page's decoder); false
/// when the bytes are not a well-formed stream.
bool decode_int_stream(const std::vector<uint8_t>& bytes, bool delta, std::vector<int64_t>* values);

/// The bytes of base64 `text`; false on a character outside the alphabet or a bad length.
bool decode_base64(const std::string& text, std::vector<uint8_t>* bytes);

#endif  // VEXA_VIEW_INT_STREAM_H_
