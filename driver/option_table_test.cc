#include "driver/option_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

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

}  // namespace
