// The view page's compact form for per-vertex numbers: a stream of values cut into blocks of
// vertices, each block compressed on its own by copies of earlier values of the block (which turn
// the regular structure of an FFT graph, runs and repeating patterns, into a few bytes), and the
// bytes written out as base64, which the page decodes into typed arrays.
//
// Block:  varint(length of the rest of the block in bytes) varint(value count) varint(lag) op*
// Op:     varint(tag); an even tag is (tag >> 1) + 1 literal values, each a zigzag varint; an odd tag
//         is a copy of (tag >> 1) + kMinCopy values from varint(distance) values back (the copy may
//         overlap itself, so one copy repeats a pattern of `distance` values).
// With a lag above 0 the ops carry each value less the value `lag` places before it (the first
// `lag` values as they are): lag 1 turns arithmetic progressions into runs, and a lag of one list
// (a count and its neighbours) turns lists that shift by the same step from vertex to vertex into
// one repeated pattern.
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

/// How a stream's blocks are coded.
enum class StreamCoding {
  kValues,       ///< the values as they are (lag 0)
  kDifferences,  ///< differences of consecutive values (lag 1)
  kLists,        ///< per block the shorter of the values as they are and the differences of one list
                 ///< from the one before (lag: the length of the block's first list)
};

/// Encodes one stream: values are added vertex by vertex, and every `block_vertices` vertices the
/// block is compressed and handed to the writer.
class IntStreamEncoder {
 public:
  IntStreamEncoder(Base64Writer& out, int32_t block_vertices, StreamCoding coding);

  /// Starts the values of the next vertex (a block ends before a vertex, never inside one).
  void begin_vertex();
  void add(int64_t value);
  /// Writes the last block; call once at the end.
  void finish();

  /// Values added so far.
  uint64_t value_count() const { return value_count_; }

 private:
  void write_block();
  // The ops of the block's values less the values `lag` before them, into `bytes`.
  void encode_ops(int32_t lag, std::vector<uint8_t>& bytes);

  Base64Writer& out_;
  const int32_t block_vertices_;
  const StreamCoding coding_;
  int32_t vertices_in_block_ = 0;
  uint64_t value_count_ = 0;
  // The current block's values, the values as coded, the match finder's tables and the bytes of
  // the candidate codings; all kept between blocks so that a stream allocates them once.
  std::vector<int64_t> values_;
  std::vector<int64_t> coded_;
  std::vector<int32_t> head_;
  std::vector<int32_t> chain_;
  std::vector<uint8_t> bytes_;
  std::vector<uint8_t> other_;
  std::vector<uint8_t> block_;
};

/// Decodes every block of `bytes` (test support and the reference for the page's decoder); false
/// when the bytes are not a well-formed stream.
bool decode_int_stream(const std::vector<uint8_t>& bytes, std::vector<int64_t>* values);

/// The bytes of base64 `text`; false on a character outside the alphabet or a bad length.
bool decode_base64(const std::string& text, std::vector<uint8_t>* bytes);

#endif  // VEXA_VIEW_INT_STREAM_H_
