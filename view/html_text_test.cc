#include "view/html_text.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/json_value.h"

namespace {

// Texts a formula can carry inside a term's braces, and what a reader must get of them: in the page's
// text (controls and bytes that are not UTF-8 shown as U+FFFD) and in the script's data (controls
// kept as they are, only bytes that are not UTF-8 replaced).
struct Hostile {
  const char* name;
  std::string text;
  std::string shown;
  std::string data;
};

const std::string kBad = "\xEF\xBF\xBD";
const std::string kControls("a\x01" "b\x1f" "c\x7f" "d\r", 8);

const Hostile kHostile[] = {
    {"plain", "DFT_{2} \\otimes I_{2}", "DFT_{2} \\otimes I_{2}", "DFT_{2} \\otimes I_{2}"},
    {"script end", "G{</script><script>alert(1)</script>}", "G{</script><script>alert(1)</script>}",
     "G{</script><script>alert(1)</script>}"},
    {"upper-case script end", "</SCRIPT >", "</SCRIPT >", "</SCRIPT >"},
    {"comment open", "<!-- <script>", "<!-- <script>", "<!-- <script>"},
    {"entities", "&amp; &lt; & x", "&amp; &lt; & x", "&amp; &lt; & x"},
    {"quotes", "\"a\" 'b' `c`", "\"a\" 'b' `c`", "\"a\" 'b' `c`"},
    {"backslashes", "\\\\ \\u0041 \\n", "\\\\ \\u0041 \\n", "\\\\ \\u0041 \\n"},
    {"controls", kControls, "a" + kBad + "b" + kBad + "c" + kBad + "d" + kBad, kControls},
    {"nul", std::string("x\0y", 3), "x" + kBad + "y", std::string("x\0y", 3)},
    {"tab and newline", "a\tb\nc", "a\tb\nc", "a\tb\nc"},
    {"not UTF-8", "\xFF\xFEz", kBad + kBad + "z", kBad + kBad + "z"},
    {"cut sequence", "\xE2\x82", kBad + kBad, kBad + kBad},
    {"overlong", "\xC0\xAF", kBad + kBad, kBad + kBad},
    {"surrogate", "\xED\xA0\x80", kBad + kBad + kBad, kBad + kBad + kBad},
    {"C1 control", "\xC2\x85", kBad, "\xC2\x85"},
    {"valid UTF-8", "\xE2\x82\xAC \xE2\x80\xA6 \xF0\x9F\x98\x80", "\xE2\x82\xAC \xE2\x80\xA6 \xF0\x9F\x98\x80",
     "\xE2\x82\xAC \xE2\x80\xA6 \xF0\x9F\x98\x80"},
    {"line separators", "\xE2\x80\xA8\xE2\x80\xA9", "\xE2\x80\xA8\xE2\x80\xA9", "\xE2\x80\xA8\xE2\x80\xA9"},
};

// Undoes the five references append_html_text writes.
std::string unescape_html(std::string s) {
  const std::pair<std::string, std::string> refs[] = {{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
  std::string out;
  for (size_t at = 0; at < s.size();) {
    bool replaced = false;
    for (const auto& [ref, c] : refs) {
      if (s.compare(at, ref.size(), ref) == 0) {
        out += c;
        at += ref.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += s[at++];
  }
  return out;
}

TEST(HtmlText, HostileTextsStayTextInElementsAndAttributes) {
  for (const Hostile& h : kHostile) {
    SCOPED_TRACE(h.name);
    std::string out;
    append_html_text(out, h.text);
    for (char c : {'<', '>', '"', '\''}) EXPECT_EQ(out.find(c), std::string::npos) << out;
    for (unsigned char c : out) EXPECT_TRUE(c >= 0x20 || c == '\t' || c == '\n') << static_cast<int>(c);
    EXPECT_EQ(unescape_html(out), h.shown);
  }
}

TEST(HtmlText, HostileTextsStayDataInScripts) {
  for (const Hostile& h : kHostile) {
    SCOPED_TRACE(h.name);
    std::string out;
    append_json_string(out, h.text);
    // Nothing in it can end the script or open a comment, whatever its case.
    for (char c : {'<', '>', '&'}) EXPECT_EQ(out.find(c), std::string::npos) << out;
    for (unsigned char c : out) EXPECT_GE(c, 0x20);
    EXPECT_EQ(out.find("\xE2\x80\xA8"), std::string::npos);
    bool ok = false;
    vexa_test::Json back = vexa_test::Json::parse(out, &ok);
    ASSERT_TRUE(ok) << out;
    EXPECT_EQ(back.string(), h.data);
  }
}

TEST(HtmlText, CutCountsCharactersNotBytes) {
  EXPECT_EQ(cut_text("abcdef", 6), "abcdef");
  EXPECT_EQ(cut_text("abcdef", 3), "abc\xE2\x80\xA6");
  EXPECT_EQ(cut_text("\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", 2), "\xE2\x82\xAC\xE2\x82\xAC\xE2\x80\xA6");
  EXPECT_EQ(cut_text("\xFF\xFF\xFF", 1), "\xFF\xE2\x80\xA6");  // escaped later, one character each
  EXPECT_EQ(cut_text("", 4), "");
}

TEST(HtmlText, EscapedInPiecesAsWhole) {
  // Pieces of any size end between characters, so the formula can be escaped piece by piece.
  std::string text;
  for (int i = 0; i < 300; ++i) text += i % 7 == 0 ? "\xE2\x82\xAC" : i % 11 == 0 ? "\xF0\x9F\x98\x80" : i % 13 == 0 ? "\xFF" : "<a&";
  std::string whole;
  append_json_string(whole, text);
  for (size_t piece : {1u, 2u, 3u, 5u, 64u}) {
    std::string joined = "\"";
    for (size_t at = 0; at < text.size();) {
      const size_t end = text_piece_end(text, at, piece);
      ASSERT_GT(end, at);
      std::string part;
      append_json_string(part, text.substr(at, end - at));
      joined += part.substr(1, part.size() - 2);
      at = end;
    }
    EXPECT_EQ(joined + "\"", whole) << piece;
  }
}

}  // namespace
