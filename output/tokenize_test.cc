/*
 * Checks tokenize with a table of texts and delimiter sets, then its appending to a filled vector
 * and its handling of long lines. Delimiters are a set of single bytes, so ",; " splits at any of
 * the three.
 */
#include "output/tokenize.h"

#include <gtest/gtest.h>

namespace {

struct Split_Case {
  std::string text;
  std::string delimiters;
  std::vector<std::string> words;
};

TEST(Tokenize, SplitsAtRunsOfDelimitersAndIgnoresEnds) {
  const Split_Case cases[] = {
      {"DFT 2 5", " ", {"DFT", "2", "5"}},
      {"   INPUT    1   ", " ", {"INPUT", "1"}},
      {"", " ", {}},
      {"     ", " ", {}},
      {"word", " ", {"word"}},
      {"INPUT\t3", " ", {"INPUT\t3"}},       // a tab is part of a word
      {"ROOT 0\r", " ", {"ROOT", "0\r"}},    // a carriage return stays on the last word
      {"a,b;;c, d", ",; ", {"a", "b", "c", "d"}},
      {"x", "", {"x"}},                        // no delimiters: the whole text is one word
  };
  for (const Split_Case& c : cases) {
    // A new vector for each case, because tokenize does not clear the one it is given.
    std::vector<std::string> words;
    tokenize(c.text, &words, c.delimiters);
    EXPECT_EQ(words, c.words) << "text: \"" << c.text << "\"";
  }
}

TEST(Tokenize, AppendsToWhatTheVectorHolds) {
  std::vector<std::string> words = {"kept"};
  tokenize("one two", &words, " ");
  EXPECT_EQ(words, (std::vector<std::string>{"kept", "one", "two"}));
}

TEST(Tokenize, HandlesLinesBeyondSixteenBitPositions) {
  // "far" starts at 40000, past the signed 16-bit maximum of 32767, and the last word runs from
  // 40004 to 80004, past 65535. A position cut to 16 bits would misplace them.
  std::string text = std::string(40000, ' ') + "far " + std::string(40000, 'w');
  std::vector<std::string> words;
  tokenize(text, &words, " ");
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0], "far");
  EXPECT_EQ(words[1].size(), 40000u);
}

}  // namespace
