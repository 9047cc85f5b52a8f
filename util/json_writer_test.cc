/*
 * Pins the exact text that the JSON string, decimal and document functions produce, and reads part
 * of it back with the test parser, so that output must be valid JSON as well as match. The string
 * tests run over one shared table that gives two expected literals per input, one for each
 * treatment of malformed UTF-8. The document test builds one nested value through chained calls
 * and compares it whole, indentation included.
 */
#include "util/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "tests/json_value.h"

namespace {

std::string literal(std::string_view text, JsonBadBytes bad = JsonBadBytes::kShowHex, bool inert = false) {
  std::string out;
  append_json_text(out, text, bad, inert);
  return out;
}

struct Escaped {
  const char* name;
  std::string text;
  // The backslash of a shown byte is itself text, so JSON doubles it: byte FF is written \\xff,
  // and a parser gives back the four characters \xff.
  std::string shown;     // the literal with bad bytes shown as \xHH
  std::string replaced;  // the literal with bad bytes replaced
};

// The NUL row passes its length, 5, because a string made from the bare literal would end at the
// NUL.
const Escaped kEscaped[] = {
    {"plain", "DFT_{2} \\times I_{2}", "\"DFT_{2} \\\\times I_{2}\"", "\"DFT_{2} \\\\times I_{2}\""},
    {"quote", "a\"b", "\"a\\\"b\"", "\"a\\\"b\""},
    {"line end and tab", "a\nb\tc", "\"a\\nb\\tc\"", "\"a\\nb\\tc\""},
    {"NUL, escape and DEL", std::string("a\0b\x1b\x7f", 5), "\"a\\u0000b\\u001b\\u007f\"", "\"a\\u0000b\\u001b\\u007f\""},
    {"C1 control", "\xC2\x85", "\"\\u0085\"", "\"\\u0085\""},
    {"line separator", "\xE2\x80\xA8", "\"\\u2028\"", "\"\\u2028\""},
    {"well-formed UTF-8", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"",
     "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
    {"lone byte", "a\xFF" "b", "\"a\\\\xffb\"", "\"a\\ufffdb\""},
    {"cut sequence", "\xE2\x82", "\"\\\\xe2\\\\x82\"", "\"\\ufffd\\ufffd\""},
    {"overlong slash", "\xC0\xAF", "\"\\\\xc0\\\\xaf\"", "\"\\ufffd\\ufffd\""},
    {"surrogate", "\xED\xA0\x80", "\"\\\\xed\\\\xa0\\\\x80\"", "\"\\ufffd\\ufffd\\ufffd\""},
};

TEST(JsonText, EveryByteComesOutAsValidJson) {
  for (const Escaped& e : kEscaped) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(literal(e.text), e.shown);
    EXPECT_EQ(literal(e.text, JsonBadBytes::kReplace), e.replaced);
    for (const std::string& out : {literal(e.text), literal(e.text, JsonBadBytes::kReplace, true)}) {
      // JSON allows no raw byte below 0x20 inside a string. The unsigned type matters: as a signed
      // char, a UTF-8 byte such as C3 would be negative and fail here.
      for (unsigned char c : out) EXPECT_GE(c, 0x20) << out;
      bool ok = false;
      vexa_test::Json::parse(out, &ok);
      EXPECT_TRUE(ok) << out;
    }
  }
}

TEST(JsonText, InertInScriptEscapesWhatCouldEndIt) {
  EXPECT_EQ(literal("</script><!--&", JsonBadBytes::kReplace, true),
            "\"\\u003c/script\\u003e\\u003c!--\\u0026\"");
  EXPECT_EQ(literal("</script>"), "\"</script>\"");
}

TEST(JsonDecimal, ShortestDecimalThatReadsBack) {
  // 9007199254740993 is 2^53 + 1, which no double holds, so the literal is already rounded to
  // 9007199254740992 before the call.
  for (double v : {0.0, 1.0, 0.1, 1.0 / 3.0, 1.2222222222222223, 0.424, 1e-7, 12345678.5, 9007199254740993.0}) {
    const std::string text = json_decimal(v);
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    EXPECT_NE(text.find('.'), std::string::npos) << text;
    // Exact equality is meant: one digit too few in the text would read back as a neighbouring
    // double.
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), v) << text;
  }
  EXPECT_EQ(json_decimal(1.0), "1.0");
  EXPECT_EQ(json_decimal(0.25), "0.25");
  // JSON has no spelling for NaN or the infinities, so they become null.
  EXPECT_EQ(json_decimal(std::numeric_limits<double>::quiet_NaN()), "null");
  EXPECT_EQ(json_decimal(-std::numeric_limits<double>::infinity()), "null");
}

TEST(JsonWriter, NestsAndIndents) {
  JsonWriter w;
  w.begin_object();
  w.key("version").integer(1);
  w.key("largest").integer(std::numeric_limits<int64_t>::max());
  w.key("least").integer(std::numeric_limits<int64_t>::min());
  w.key("loads").integers({48, 48});
  w.key("empty").begin_array().end_array();
  w.key("none").begin_object().end_object();
  w.key("elements").begin_array();
  w.begin_object().key("share").decimal(0.5).key("name").text("a\xFF").end_object();
  w.begin_object().key("ok").boolean(true).key("gone").null().end_object();
  w.end_array();
  w.end_object();
  EXPECT_EQ(w.document(),
            "{\n"
            "  \"version\": 1,\n"
            "  \"largest\": 9223372036854775807,\n"
            "  \"least\": -9223372036854775808,\n"
            "  \"loads\": [48, 48],\n"
            "  \"empty\": [],\n"
            "  \"none\": {},\n"
            "  \"elements\": [\n"
            "    {\n"
            "      \"share\": 0.5,\n"
            "      \"name\": \"a\\\\xff\"\n"
            "    },\n"
            "    {\n"
            "      \"ok\": true,\n"
            "      \"gone\": null\n"
            "    }\n"
            "  ]\n"
            "}\n");
  bool ok = false;
  vexa_test::Json back = vexa_test::Json::parse(w.document(), &ok);
  ASSERT_TRUE(ok);
  // Parsing undoes one level of escaping: \\xff in the document is \xff in the value.
  EXPECT_EQ(back["elements"][0]["name"].string(), "a\\xff");
}

}  // namespace
