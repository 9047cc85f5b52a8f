#include "util/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/test_support.h"
#include "util/console.h"

namespace {

using namespace std::string_literals;

TEST(TerminalText, HostileBytesAreEscapedAndTextIsKept) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain ASCII, with {braces} and \\backslashes\\", "plain ASCII, with {braces} and \\backslashes\\"},
      {"colour \x1b[31mred\x1b[0m", "colour \\x1b[31mred\\x1b[0m"},
      {"title \x1b]0;owned\x07", "title \\x1b]0;owned\\x07"},
      {"two\nlines\r\n", "two\\x0alines\\x0d\\x0a"},
      {"tab\there", "tab\\x09here"},
      {"nul\0inside"s, "nul\\x00inside"},
      {"del\x7f", "del\\x7f"},
      {"caf\xc3\xa9 \xe2\x8a\x97 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x8a\x97 \xf0\x9f\x98\x80"},  // UTF-8 stays
      {"c1 \xc2\x9b" "31m", "c1 \\xc2\\x9b31m"},               // U+009B, a CSI on some terminals
      {"raw c1 \x9b" "31m", "raw c1 \\x9b31m"},                 // an 8-bit CSI byte
      {"binary \xff\xfe\x80", "binary \\xff\\xfe\\x80"},
      {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
      {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
      {"cut short \xe2\x8a", "cut short \\xe2\\x8a"},
      {"beyond \xf4\x90\x80\x80", "beyond \\xf4\\x90\\x80\\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escape_for_terminal(c.text), c.shown) << c.shown;
    EXPECT_EQ(terminal_line(c.text), c.shown) << c.shown;
  }
}

// A long text from an input keeps its start (the file and the place) and its end.
TEST(TerminalText, LongInputsAreCutInTheMiddleWithTheirLength) {
  std::string exact(kMaxShownInput, 'a');
  EXPECT_EQ(shown_input(exact), exact);
  const size_t head = kMaxShownInput - kShownInputTail - 3;
  std::string word = "net.top:3: word \"" + std::string(10u << 20, 'b') + "\" is not a number";
  std::string shown = shown_input(word);
  EXPECT_EQ(shown, "net.top:3: word \"" + std::string(head - 17, 'b') + "..." +
                       std::string(kShownInputTail - 17, 'b') + "\" is not a number (10485794 bytes in all)");
  EXPECT_EQ(shown.size(), kMaxShownInput + std::string(" (10485794 bytes in all)").size());
  // An escape is never cut in half: one that does not fit whole is left out, at either end.
  std::string text = std::string(head - 2, 'c') + "\x1b" + std::string(100, 'd') + "\x1b" + std::string(48, 'e');
  EXPECT_EQ(shown_input(text), std::string(head - 2, 'c') + "..." + std::string(48, 'e') + " (295 bytes in all)");
  // Characters count, not bytes: 200 two-byte letters fit, and none is split where the text is cut.
  std::string wide;
  for (size_t i = 0; i < kMaxShownInput; ++i) wide += "\xc3\xa9";
  EXPECT_EQ(shown_input(wide), wide);
  EXPECT_EQ(shown_input(wide + "x"),
            wide.substr(0, 2 * head) + "..." + wide.substr(0, 2 * (kShownInputTail - 1)) + "x (401 bytes in all)");
  // A shown input is escaped already: the line that quotes it shows it as it is.
  EXPECT_EQ(terminal_line("bad \"" + shown_input("\x1b" + std::string(300, 'f')) + "\""),
            "bad \"\\x1b" + std::string(head - 4, 'f') + "..." + std::string(kShownInputTail, 'f') +
                " (301 bytes in all)\"");
}

// Every detail line reaches standard error through the terminal line, whole up to its NUL and past
// it; the tool's own long lines stay whole, and only a runaway line is cut.
TEST(TerminalText, DetailLinesAreShownEscapedAndCut) {
  const std::string own = "vexa_gl: out.fig has arrows more than 46340 units tall, beyond what fig2dev converts: its "
                          "PDF, PNG and EPS come out wrong (SVG is fine); -glut writes the interactive view out.html "
                          "instead, -nofig leaves the drawing out";
  vexa_test::Captured c = vexa_test::run_captured([&] {
    report_detail("vexa_gl: bad word \"a\0b\x1b[2J\""s);
    report_detail(own);
    report_detail(std::string(5000, 'x'));
  });
  const size_t tail = kMaxTerminalLine / 4;
  EXPECT_EQ(c.err, "vexa_gl: bad word \"a\\x00b\\x1b[2J\"\n" + own + "\nvexa_gl: " +
                       std::string(kMaxTerminalLine - tail - 3 - 9, 'x') + "..." + std::string(tail, 'x') +
                       " (5009 bytes in all)\n");
  EXPECT_EQ(c.out, "");
}

}  // namespace
