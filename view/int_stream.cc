/*
 * Turns integers into base64 text and back. Values gather in the encoder until a block has its
 * number of vertices; the block is then coded as literals and copies, prefixed with its byte
 * length and passed to the base64 writer, which holds up to two bytes between calls. Copies and
 * lags stay inside their block, so a block can be decoded alone. The encoder's finish() must run
 * before the writer's, since it may hand over a last block.
 */
#include "view/int_stream.h"

#include <algorithm>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The match finder hashes the next four values of a block; chains link earlier positions of the
// same hash, and a few of them are tried besides the last copy distances.
constexpr int kHashBits = 15;
constexpr int kChainTries = 8;
constexpr int kRecentDistances = 3;

// Reads four values, so callers first check that at + 4 <= n. The top 15 bits index head_; a
// collision only costs a try, because match_length compares the values themselves.
uint32_t hash4(const int64_t* v) {
  uint64_t h = static_cast<uint64_t>(v[0]) * 0x9E3779B97F4A7C15ull;
  h ^= static_cast<uint64_t>(v[1]) * 0xC2B2AE3D27D4EB4Full;
  h ^= static_cast<uint64_t>(v[2]) * 0x165667B19E3779F9ull;
  h ^= static_cast<uint64_t>(v[3]) * 0x27D4EB2F165667C5ull;
  return static_cast<uint32_t>(h >> (64 - kHashBits));
}

// Low seven bits go first, with the high bit set on every byte but the last: 300 becomes AC 02.
void put_varint(std::vector<uint8_t>& out, uint64_t u) {
  while (u >= 0x80) {
    out.push_back(static_cast<uint8_t>(u | 0x80));
    u >>= 7;
  }
  out.push_back(static_cast<uint8_t>(u));
}

// Gives small magnitudes of either sign short varints: 0, -1, 1, -2 become 0, 1, 2, 3.
uint64_t zigzag(int64_t v) { return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63); }

// Reads a varint at `at`; false past the end or for one of more than ten bytes.
bool get_varint(const std::vector<uint8_t>& in, size_t& at, uint64_t* value) {
  uint64_t u = 0;
  for (int shift = 0; shift < 70; shift += 7) {
    if (at >= in.size()) return false;
    uint8_t b = in[at++];
    u |= static_cast<uint64_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) {
      *value = u;
      return true;
    }
  }
  return false;
}

}  // namespace

void Base64Writer::bytes(const uint8_t* data, size_t length) {
  byte_count_ += length;
  char quad[4];
  for (size_t i = 0; i < length; ++i) {
    carry_[carried_++] = data[i];
    if (carried_ < 3) continue;
    // Three bytes make four six-bit indexes: 4D 61 6E gives 19, 22, 5, 46, written as TWFu.
    quad[0] = kAlphabet[carry_[0] >> 2];
    quad[1] = kAlphabet[(carry_[0] & 3) << 4 | carry_[1] >> 4];
    quad[2] = kAlphabet[(carry_[1] & 15) << 2 | carry_[2] >> 6];
    quad[3] = kAlphabet[carry_[2] & 63];
    sink_.text(std::string_view(quad, 4));
    carried_ = 0;
  }
}

void Base64Writer::finish() {
  if (carried_ > 0) {
    char quad[4] = {'=', '=', '=', '='};
    // A missing second byte counts as zero bits: one leftover byte gives two characters and two
    // pads, two give three and one.
    uint8_t b1 = carried_ > 1 ? carry_[1] : 0;
    quad[0] = kAlphabet[carry_[0] >> 2];
    quad[1] = kAlphabet[(carry_[0] & 3) << 4 | b1 >> 4];
    if (carried_ > 1) quad[2] = kAlphabet[(b1 & 15) << 2];
    sink_.text(std::string_view(quad, 4));
  }
  carried_ = 0;
  byte_count_ = 0;
}

IntStreamEncoder::IntStreamEncoder(Base64Writer& out, int32_t block_vertices, StreamCoding coding)
    : out_(out), block_vertices_(std::max(1, block_vertices)), coding_(coding) {}

void IntStreamEncoder::begin_vertex() {
  // A full block is written only when the next vertex begins, so the last one waits for finish().
  if (vertices_in_block_ == block_vertices_) write_block();
  ++vertices_in_block_;
}

void IntStreamEncoder::add(int64_t value) {
  values_.push_back(value);
  ++value_count_;
}

void IntStreamEncoder::finish() {
  // Tests vertices, not values: vertices that added nothing still get a block, with count 0.
  if (vertices_in_block_ > 0) write_block();
}

void IntStreamEncoder::write_block() {
  int32_t lag = coding_ == StreamCoding::kDifferences ? 1 : 0;
  encode_ops(lag, bytes_);
  // The block's first value is read as the first list's count, so {2, 32, 33} gives lag 3. The
  // range check keeps the lag positive and within int32_t. On equal sizes the coding with lag 0
  // stays.
  if (coding_ == StreamCoding::kLists && !values_.empty() && values_[0] >= 0 && values_[0] < (int64_t{1} << 20)) {
    const int32_t list = static_cast<int32_t>(values_[0]) + 1;
    encode_ops(list, other_);
    if (other_.size() < bytes_.size()) {
      std::swap(other_, bytes_);
      lag = list;
    }
  }
  block_.clear();
  put_varint(block_, bytes_.size());
  out_.bytes(block_.data(), block_.size());
  out_.bytes(bytes_.data(), bytes_.size());
  values_.clear();
  vertices_in_block_ = 0;
}

// Greedy parse: at each position the longest copy among the recent distances and the hash chain,
// literals where none reaches kMinCopy values.
void IntStreamEncoder::encode_ops(int32_t lag, std::vector<uint8_t>& bytes) {
  const int32_t n = static_cast<int32_t>(values_.size());
  coded_.resize(values_.size());
  // With lag 1, 1000, 1002, 1004 becomes 1000, 2, 2. A lag beyond the block's end leaves every
  // value as it is, which the decoder's lag <= count test matches.
  for (int32_t i = 0; i < n; ++i) coded_[static_cast<size_t>(i)] = values_[static_cast<size_t>(i)] - (i >= lag && lag > 0 ? values_[static_cast<size_t>(i - lag)] : 0);
  const int64_t* v = coded_.data();
  // Positions restart at 0 in each block, so links left from the previous block must go.
  head_.assign(size_t{1} << kHashBits, -1);
  chain_.assign(static_cast<size_t>(n), -1);
  bytes.clear();
  put_varint(bytes, static_cast<uint64_t>(n));
  put_varint(bytes, static_cast<uint64_t>(lag));
  int32_t recent[kRecentDistances] = {1, 2, 4};
  int32_t literal_start = 0;
  // Positions go in once each and in rising order, so chains run strictly backwards; a second
  // insert would link a position to itself.
  auto insert = [&](int32_t at) {
    if (at + 4 > n) return;
    uint32_t h = hash4(v + at);
    chain_[static_cast<size_t>(at)] = head_[h];
    head_[h] = at;
  };
  // Needs 1 <= distance <= at. The match may run past `at`: in a run of 42s, distance 1 covers
  // everything after the first value.
  auto match_length = [&](int32_t at, int32_t distance) {
    int32_t length = 0;
    while (at + length < n && v[at + length] == v[at + length - distance]) ++length;
    return length;
  };
  auto flush_literals = [&](int32_t end) {
    while (literal_start < end) {
      int32_t count = std::min<int32_t>(end - literal_start, 1 << 20);
      put_varint(bytes, static_cast<uint64_t>(count - 1) << 1);
      for (int32_t i = 0; i < count; ++i) put_varint(bytes, zigzag(v[literal_start + i]));
      literal_start += count;
    }
  };
  int32_t at = 0;
  while (at < n) {
    int32_t best_length = 0, best_distance = 0;
    for (int32_t d : recent) {
      if (d > at) continue;
      int32_t length = match_length(at, d);
      if (length > best_length) {
        best_length = length;
        best_distance = d;
      }
    }
    // A copy that already reaches the block's end cannot be beaten, so the chain is not searched.
    if (at + 4 <= n && best_length < n - at) {
      int32_t candidate = head_[hash4(v + at)];
      for (int tries = 0; candidate >= 0 && tries < kChainTries; ++tries) {
        int32_t length = match_length(at, at - candidate);
        if (length > best_length) {
          best_length = length;
          best_distance = at - candidate;
        }
        candidate = chain_[static_cast<size_t>(candidate)];
      }
    }
    // The position stays a pending literal: literal_start does not move until a copy or the end
    // flushes it.
    if (best_length < kMinCopy) {
      insert(at);
      ++at;
      continue;
    }
    flush_literals(at);
    put_varint(bytes, static_cast<uint64_t>(best_length - kMinCopy) << 1 | 1);
    put_varint(bytes, static_cast<uint64_t>(best_distance));
    if (best_distance != recent[0]) {
      // The last distance drops out: {1, 2, 4} and a copy from 16 back give {16, 1, 2}.
      std::rotate(recent, recent + kRecentDistances - 1, recent + kRecentDistances);
      recent[0] = best_distance;
    }
    // Long copies are runs or repeats: their positions are hashed sparsely, which keeps the
    // encoder linear without losing the structure they repeat.
    const int32_t end = at + best_length;
    const int32_t step = best_length > 64 ? 16 : 1;
    for (int32_t i = at; i < end; i += step) insert(i);
    at = end;
    literal_start = at;
  }
  flush_literals(n);
}

// On false, `values` keeps what was decoded before the error.
bool decode_int_stream(const std::vector<uint8_t>& bytes, std::vector<int64_t>* values) {
  values->clear();
  size_t at = 0;
  while (at < bytes.size()) {
    uint64_t length = 0, count = 0, lag = 0;
    // Comparing with the bytes left, rather than adding to `at`, cannot overflow on a huge length.
    if (!get_varint(bytes, at, &length) || length > bytes.size() - at) return false;
    const size_t end = at + length;
    if (!get_varint(bytes, at, &count) || !get_varint(bytes, at, &lag)) return false;
    const size_t first = values->size();
    while (at < end) {
      uint64_t tag = 0;
      if (!get_varint(bytes, at, &tag)) return false;
      if ((tag & 1) == 0) {
        for (uint64_t i = 0; i <= tag >> 1; ++i) {
          uint64_t z = 0;
          if (!get_varint(bytes, at, &z)) return false;
          // Undoes zigzag(): 3 gives 1 ^ -1, which is -2.
          values->push_back(static_cast<int64_t>(z >> 1) ^ -static_cast<int64_t>(z & 1));
        }
      } else {
        uint64_t distance = 0;
        if (!get_varint(bytes, at, &distance)) return false;
        const uint64_t length_of_copy = (tag >> 1) + kMinCopy;
        // Counting from `first` confines copies to this block; distance 0 would index one past the
        // end.
        if (distance == 0 || distance > values->size() - first) return false;
        // Goes one value at a time, so a copy longer than its distance reads values it has just
        // written.
        for (uint64_t i = 0; i < length_of_copy; ++i) values->push_back((*values)[values->size() - distance]);
      }
    }
    // Varints are bounded by the buffer, not by the block, so an op that runs over the block's end
    // is caught here.
    if (at != end || values->size() - first != count) return false;
    if (lag > 0 && lag <= count) {
      // Must go upwards: each sum needs the value `lag` back already restored, as 1000, 2, 2
      // becomes 1000, 1002, 1004.
      for (size_t i = first + lag; i < values->size(); ++i) (*values)[i] += (*values)[i - lag];
    }
  }
  return true;
}

bool decode_base64(const std::string& text, std::vector<uint8_t>* bytes) {
  bytes->clear();
  if (text.size() % 4 != 0) return false;
  int8_t code[256];
  std::fill(code, code + 256, static_cast<int8_t>(-1));
  for (int i = 0; i < 64; ++i) code[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
  for (size_t i = 0; i < text.size(); i += 4) {
    int pad = 0;
    uint32_t group = 0;
    for (int k = 0; k < 4; ++k) {
      uint8_t c = static_cast<uint8_t>(text[i + k]);
      // Padding is accepted only in the last two places of the last group, and nothing but padding
      // may follow it: AB=C fails.
      if (c == '=' && i + 4 == text.size() && k >= 2) {
        ++pad;
        group <<= 6;
        continue;
      }
      if (code[c] < 0 || pad > 0) return false;
      group = group << 6 | static_cast<uint32_t>(code[c]);
    }
    bytes->push_back(static_cast<uint8_t>(group >> 16));
    if (pad < 2) bytes->push_back(static_cast<uint8_t>(group >> 8));
    if (pad < 1) bytes->push_back(static_cast<uint8_t>(group));
  }
  return true;
}
