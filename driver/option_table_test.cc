#include "driver/option_table.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "driver/help.h"

namespace {

TEST(OptionTable, EveryNameOnceEveryEntryStores) {
  std::set<std::string> names;
  for (const OptionSpec& spec : option_table()) {
    EXPECT_TRUE(names.insert(spec.name).second) << spec.name << " twice";
    EXPECT_NE(spec.store, nullptr) << spec.name;
  }
}

TEST(OptionTable, ClosestOptionOfATypo) {
  const struct {
    const char* word;
    const char* guess;  // null: no guess
  } cases[] = {
      {"part", "parts"},    // one letter short; -pert is as close but shares less of the start
      {"metis", "metis5"},  //
      {"tstep", "tsteps"},  //
      {"Exp", "exp"},       // case aside
      {"ex", "exp"},        //
      {"nmae", "name"},     // two letters swapped
      {"weight", "weights"},
      {"x", nullptr},       // a one-letter word is a letter off every one-letter option
      {"", nullptr},        // "-" alone
      {"frobnicate", nullptr},
  };
  for (const auto& c : cases) {
    const char* guess = closest_option(c.word);
    if (c.guess == nullptr) {
      EXPECT_EQ(guess, nullptr) << c.word << " -> " << guess;
    } else {
      EXPECT_STREQ(guess, c.guess) << c.word;
    }
  }
}

std::string source_file(const char* path) {
  std::ifstream f(std::string(VEXA_SOURCE_DIR) + "/" + path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Whether `text` holds `word` not followed by another letter or digit ("-s" is not "-size").
bool mentions(const std::string& text, const std::string& word) {
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const size_t end = at + word.size();
    if (end == text.size() || !std::isalnum(static_cast<unsigned char>(text[end]))) return true;
  }
  return false;
}

// A new option is a line of the table, and a line of the help text, the man page and the README.
TEST(OptionTable, EveryOptionIsDocumented) {
  const std::string help = help_text();
  const std::string man = source_file("docs/vexa_gl.1");
  const std::string readme = source_file("README.md");
  ASSERT_FALSE(man.empty());
  ASSERT_FALSE(readme.empty());
  for (const OptionSpec& spec : option_table()) {
    const std::string name = spec.name;
    EXPECT_TRUE(mentions(help, "-" + name)) << name << " in the help text";
    EXPECT_TRUE(mentions(man, "\\-" + name)) << name << " in docs/vexa_gl.1";
    EXPECT_TRUE(mentions(readme, "`-" + name) || mentions(readme, "`--" + name)) << name << " in README.md";
  }
}

}  // namespace
