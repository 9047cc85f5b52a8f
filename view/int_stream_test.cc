/*
 * Checks that streams survive the trip to base64 text and back, that regular data stays small,
 * that blocks stand alone and that broken input is refused. The stream tests pass lists of values
 * to encode(), which runs the encoder and the base64 writer on a temporary file and returns its
 * text; the decoders then recover bytes and values from it. Size limits apply to the bytes before
 * base64, not to the text.
 */
#include "view/int_stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

// A stream of `lists` (one list of values per vertex) as the page receives it: base64 text.
std::string encode(const std::vector<std::vector<int64_t>>& lists, int32_t block, StreamCoding coding) {
  std::FILE* f = std::tmpfile();
  {
    PageSink sink(f);
    Base64Writer base64(sink);
    IntStreamEncoder encoder(base64, block, coding);
    for (const auto& list : lists) {
      encoder.begin_vertex();
      for (int64_t v : list) encoder.add(v);
    }
    // The encoder finishes first, as it may still send a block whose last bytes the writer must
    // then pad.
    encoder.finish();
    base64.finish();
  }
  std::fflush(f);
  std::string text = vexa_test::read_fd_from_start(fileno(f));
  std::fclose(f);
  return text;
}

// One value per vertex makes the block size a count of values too.
std::vector<std::vector<int64_t>> one_each(const std::vector<int64_t>& values) {
  std::vector<std::vector<int64_t>> lists;
  for (int64_t v : values) lists.push_back({v});
  return lists;
}

std::vector<int64_t> flat(const std::vector<std::vector<int64_t>>& lists) {
  std::vector<int64_t> all;
  for (const auto& l : lists) all.insert(all.end(), l.begin(), l.end());
  return all;
}

TEST(IntStream, DecodesToWhatWasWritten) {
  // The fixed seed gives the same noise on every run.
  std::mt19937 random(7);
  std::vector<int64_t> noise, periodic, progression, run, wide;
  for (int i = 0; i < 20000; ++i) {
    noise.push_back(static_cast<int64_t>(random() % 1000) - 500);
    periodic.push_back(i % 37 * 3 - 50);
    progression.push_back(5 + 3 * i);
    run.push_back(42);
    // Both signs need more than 32 bits, which exercises long varints and large differences.
    wide.push_back(i % 2 == 0 ? (int64_t{1} << 40) + i : -(int64_t{1} << 35) - i);
  }
  std::vector<std::vector<int64_t>> lists;  // neighbour lists: a count, then the values
  for (int v = 0; v < 5000; ++v) {
    // Lists of one to three values: a lag taken from a block's first list does not fit them all,
    // yet the round trip must hold.
    std::vector<int64_t> l = {v % 3};
    for (int k = 0; k < v % 3; ++k) l.push_back((v * 7 + k) % 13 - 6);
    lists.push_back(l);
  }
  const std::vector<std::vector<std::vector<int64_t>>> cases = {
      {}, one_each({0}), one_each({-1, 1}), one_each(noise), one_each(periodic), one_each(progression),
      one_each(run), one_each(wide), lists};
  for (size_t c = 0; c < cases.size(); ++c) {
    // Block 1 puts each vertex in its own block; 1 << 16 exceeds the vertices of every case, so
    // each fits in one.
    for (int32_t block : {1, 3, 1000, 1 << 16}) {
      // kLists runs on plain numbers too: in a single block, progression starts with 5 and tries
      // lag 6, while periodic starts with -50 and keeps lag 0.
      for (StreamCoding coding : {StreamCoding::kValues, StreamCoding::kDifferences, StreamCoding::kLists}) {
        SCOPED_TRACE("case " + std::to_string(c) + ", block " + std::to_string(block) + ", coding " +
                     std::to_string(static_cast<int>(coding)));
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(decode_base64(encode(cases[c], block, coding), &bytes));
        std::vector<int64_t> back;
        ASSERT_TRUE(decode_int_stream(bytes, &back));
        EXPECT_EQ(back, flat(cases[c]));
      }
    }
  }
}

TEST(IntStream, RegularStructureCostsFewBytes) {
  std::vector<int64_t> periodic, progression;
  for (int i = 0; i < 100000; ++i) {
    periodic.push_back((i * 5) % 16);
    progression.push_back(1000 + 2 * i);
  }
  std::vector<uint8_t> bytes;
  // 100000 vertices make two blocks, each coded as 16 literals and one copy from 16 back.
  decode_base64(encode(one_each(periodic), 1 << 16, StreamCoding::kValues), &bytes);
  EXPECT_LT(bytes.size(), 120u) << "a pattern of 16 values is copied, not repeated";
  // Each block holds two literals, its first value and a 2, then one copy from distance 1.
  decode_base64(encode(one_each(progression), 1 << 16, StreamCoding::kDifferences), &bytes);
  EXPECT_LT(bytes.size(), 40u) << "differences turn a progression into one run";
  // No value repeats, so all are literals, and from 1000 up each takes at least two bytes.
  decode_base64(encode(one_each(progression), 1 << 16, StreamCoding::kValues), &bytes);
  EXPECT_GT(bytes.size(), 100000u) << "without differences every value differs";
  // Neighbour lists that shift by one from vertex to vertex (a stride permutation between stages).
  std::vector<std::vector<int64_t>> shifting;
  for (int v = 0; v < 4096; ++v) shifting.push_back({2, 32 + v, 33 + v});
  // The leading 2 gives lag 3: after a block's first list the coded values are 0, 1, 1 over and
  // over, in each of four blocks.
  decode_base64(encode(shifting, 1024, StreamCoding::kLists), &bytes);
  EXPECT_LT(bytes.size(), 120u) << "differences of one list from the one before repeat";
  decode_base64(encode(shifting, 1024, StreamCoding::kValues), &bytes);
  EXPECT_GT(bytes.size(), 8000u);
}

TEST(IntStream, BlocksDecodeOnTheirOwn) {
  // The page decodes a block at a time: each starts with its length and copies nothing from before it.
  std::vector<int64_t> values;
  for (int i = 0; i < 1000; ++i) values.push_back(i % 10 + i / 100);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(decode_base64(encode(one_each(values), 64, StreamCoding::kDifferences), &bytes));
  std::vector<int64_t> joined;
  size_t at = 0, blocks = 0;
  while (at < bytes.size()) {
    uint64_t length = 0;
    int shift = 0;
    while (bytes[at] & 0x80) length |= static_cast<uint64_t>(bytes[at++] & 0x7F) << shift, shift += 7;
    length |= static_cast<uint64_t>(bytes[at++]) << shift;
    // shift / 7 + 1 is the number of bytes the length took, so the slice starts at the length
    // prefix and holds exactly one block.
    std::vector<uint8_t> alone(bytes.begin() + static_cast<long>(at) - (shift / 7 + 1), bytes.begin() + static_cast<long>(at + length));
    std::vector<int64_t> part;
    ASSERT_TRUE(decode_int_stream(alone, &part));
    // 1000 values at 64 per block make 15 full blocks and a last one of 40.
    EXPECT_EQ(part.size(), blocks < 15 ? 64u : 40u);
    joined.insert(joined.end(), part.begin(), part.end());
    at += length;
    ++blocks;
  }
  EXPECT_EQ(blocks, 16u);
  EXPECT_EQ(joined, values);
}

TEST(IntStream, MalformedBytesAreRefused) {
  std::vector<uint8_t> good;
  ASSERT_TRUE(decode_base64(encode(one_each({1, 2, 3, 1, 2, 3, 1, 2, 3}), 100, StreamCoding::kValues), &good));
  std::vector<int64_t> out;
  // Starts at 1 because no bytes at all decode as a valid empty stream.
  for (size_t cut = 1; cut < good.size(); ++cut) {
    EXPECT_FALSE(decode_int_stream(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut)), &out)) << cut;
  }
  // A copy from before the block's start.
  EXPECT_FALSE(decode_int_stream({4, 1, 0, 1, 5}, &out));
}

TEST(Base64, RoundTripsEveryLength) {
  // Lengths 0 to 9 meet every remainder by three, so no padding, one pad and two pads all occur.
  for (size_t length = 0; length < 10; ++length) {
    std::vector<uint8_t> bytes;
    // The cast wraps modulo 256: the eighth byte is 250 - 259, stored as 247.
    for (size_t i = 0; i < length; ++i) bytes.push_back(static_cast<uint8_t>(250 - 37 * i));
    std::FILE* f = std::tmpfile();
    {
      PageSink sink(f);
      Base64Writer out(sink);
      out.bytes(bytes.data(), bytes.size());
      out.finish();
    }
    std::rewind(f);
    char text[64] = {};
    size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    // Integer division rounds up to whole groups: 4 bytes give 6 / 3 * 4 = 8 characters.
    EXPECT_EQ(n, (length + 2) / 3 * 4);
    std::vector<uint8_t> back;
    EXPECT_TRUE(decode_base64(std::string(text, n), &back));
    EXPECT_EQ(back, bytes);
  }
  std::vector<uint8_t> back;
  // Three characters are no whole group; the next text has a full group but a character outside
  // the alphabet.
  EXPECT_FALSE(decode_base64("abc", &back));
  EXPECT_FALSE(decode_base64("ab!d", &back));
}

}  // namespace
