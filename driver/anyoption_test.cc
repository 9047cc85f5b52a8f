/*
 * Feeds made-up command lines to AnyOption and compares the values, flags, printed text, noted
 * problems and table contents that come out. Where the printed text or the exit status matters,
 * the parser runs inside run_captured and the test writes its own findings to standard error, so
 * that standard output holds the parser's output alone. The remaining tests drive a parser in the
 * test process and read its public fields directly. Tests that parse words call noPOSIX first,
 * since in POSIX mode a single-dash word matches no declared name.
 */
#include "driver/anyoption.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

// Program name first, then `words`; the texts live as long as the object.
struct Argv {
  // The pointers are taken only after the last text is in place: a growing vector moves its
  // strings, and earlier data() pointers would dangle. The closing null follows the convention for
  // main's argv and is not counted by argc().
  explicit Argv(const std::vector<std::string>& words) : texts{"vexa_gl"} {
    texts.insert(texts.end(), words.begin(), words.end());
    for (auto& t : texts) pointers.push_back(t.data());
    pointers.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(texts.size()); }
  char** argv() { return pointers.data(); }
  std::vector<std::string> texts;
  std::vector<char*> pointers;
};

// Keeps an option that was never set (NULL) apart from one set to empty text: "-exp=" shows as
// "[]".
std::string shown(const char* value) { return value == nullptr ? "NULL" : "[" + std::string(value) + "]"; }

// Parses `words` in a child with three value options and two flags; standard
// output holds what the parser printed, standard error the values it kept.
vexa_test::Captured parse(const std::vector<std::string>& words) {
  // The names are declared before the parse because the first parse or look-up sizes the value
  // table and later declarations are ignored.
  return vexa_test::run_captured([&] {
    Argv args(words);
    AnyOption options;
    options.noPOSIX();
    options.setOption("exp");
    options.setOption("name");
    options.setOption("d");
    options.setFlag("glut");
    options.setFlag("sa");
    options.processCommandArgs(args.argc(), args.argv());
    std::string kept = "exp=" + shown(options.getValue("exp")) + " name=" + shown(options.getValue("name")) +
                       " d=" + shown(options.getValue("d")) + " glut=" + std::to_string(options.getFlag("glut")) +
                       " sa=" + std::to_string(options.getFlag("sa"));
    std::fputs(kept.c_str(), stderr);
  });
}

// One command line without the program name, the expected summary of values and flags, and the
// expected standard output.
struct ParseCase {
  std::vector<std::string> words;
  std::string kept;
  std::string printed;
};

TEST(AnyOptionTest, WordFormsAndBadWords) {
  const std::string none = "exp=NULL name=NULL d=NULL glut=0 sa=0";
  // No usage lines are ever stored, so the usage block is just its opening and closing newline. It
  // is printed once per parser: the last case has five bad words and still expects a single block.
  const std::string usage = "\n\n";
  // Only unknown names, bare words and flags with a value print the block; a missing value is
  // noted silently. In "-exp -name out" the option swallows "-name" as its value, and it is the
  // leftover "out" that prints. In "-=x" the "=" comes first, so nothing is split off and "=x" is
  // looked up as a whole name.
  const ParseCase cases[] = {
      {{}, none, ""},
      {{"-name", "out"}, "exp=NULL name=[out] d=NULL glut=0 sa=0", ""},
      {{"--name", "out"}, "exp=NULL name=[out] d=NULL glut=0 sa=0", ""},
      {{"-name=out"}, "exp=NULL name=[out] d=NULL glut=0 sa=0", ""},
      {{"--name=out"}, "exp=NULL name=[out] d=NULL glut=0 sa=0", ""},
      {{"-exp="}, "exp=[] name=NULL d=NULL glut=0 sa=0", ""},
      {{"-exp=a=b"}, "exp=[a=b] name=NULL d=NULL glut=0 sa=0", ""},
      {{"-exp"}, none, ""},
      {{"-name", "out", "-exp"}, "exp=NULL name=[out] d=NULL glut=0 sa=0", ""},
      {{"-exp", "-name", "out"}, "exp=[-name] name=NULL d=NULL glut=0 sa=0", usage},
      {{"-d", "3", "-d", "5"}, "exp=NULL name=NULL d=[5] glut=0 sa=0", ""},
      {{"-d=3", "--d", "5"}, "exp=NULL name=NULL d=[5] glut=0 sa=0", ""},
      {{"-glut"}, "exp=NULL name=NULL d=NULL glut=1 sa=0", ""},
      {{"--glut", "-sa"}, "exp=NULL name=NULL d=NULL glut=1 sa=1", ""},
      {{"-glut", "x"}, "exp=NULL name=NULL d=NULL glut=1 sa=0", usage},
      {{"-glut=1"}, "exp=NULL name=NULL d=NULL glut=1 sa=0", usage},
      {{"-Exp", "v"}, none, usage},
      {{"-ex", "v", "-name", "n"}, "exp=NULL name=[n] d=NULL glut=0 sa=0", usage},
      {{"-"}, none, usage},
      {{"--"}, none, usage},
      {{"-=x"}, none, usage},
      {{"-zz=1", "-exp", "e"}, "exp=[e] name=NULL d=NULL glut=0 sa=0", usage},
      {{"a", "-bogus", "b", "--x=y", "-glut", "c"}, "exp=NULL name=NULL d=NULL glut=1 sa=0", usage},
  };
  for (const ParseCase& c : cases) {
    std::string shown_words;
    for (const auto& w : c.words) shown_words += " '" + w + "'";
    SCOPED_TRACE("words:" + shown_words);
    vexa_test::Captured result = parse(c.words);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, c.kept);
    EXPECT_EQ(result.out, c.printed);
  }
}

// Every word the parse could not use as it stands is noted, with its kind, its word and its option,
// whatever else the parse did with it.
TEST(AnyOptionTest, NotesEveryWordItCouldNotUse) {
  const struct {
    std::vector<std::string> words;
    std::string problems;  // per problem: its kind (U unknown name, B bare word, F flag with a value,
                           // M missing value, L value like an option), its word and its option
  } cases[] = {
      {{"-exp", "e", "-name=n", "-d", "-3", "-glut", "--sa"}, ""},
      {{"-d", "-", "-exp", "-.5"}, ""},  // "-" and negative numbers are values
      {{"-part", "4"}, " U1 B2"},
      {{"-glut", "x", "-glut=1"}, " B2 F3:3"},
      {{"-name", "out", "-exp"}, " M3:0"},
      {{"-name", "-glut"}, " L2:1"},
      {{"-exp", "--name"}, " L2:0"},
      {{"-", "--", "-=x", "-zz=1"}, " U1 U2 U3 U4"},
  };
  // Words count from 1, after the program name, and options from 0 in declaration order, values
  // and flags together. In "-glut x -glut=1" the third word is a flag with a value and glut is the
  // fourth name, which gives "F3:3".
  for (const auto& c : cases) {
    vexa_test::Captured parsed = vexa_test::run_captured([&] {
      Argv args(c.words);
      AnyOption options;
      options.noPOSIX();
      for (const char* name : {"exp", "name", "d"}) options.setOption(name);
      for (const char* name : {"glut", "sa"}) options.setFlag(name);
      options.processCommandArgs(args.argc(), args.argv());
      for (const OptionProblem& p : options.problems) {
        // The letters are indexed by the enum's numeric value, so they must stay in the order in
        // which OptionProblem::Kind lists its kinds.
        std::fprintf(stderr, " %c%d", "UBFML"[static_cast<int>(p.kind)], p.word);
        if (p.option >= 0) std::fprintf(stderr, ":%d", p.option);
      }
    });
    EXPECT_EQ(parsed.err, c.problems) << c.words[0];
  }
}

// getFlag compares the stored text with "true" and does not look at the kind of the name, so a
// value option holding exactly "true" also counts as on.
TEST(AnyOptionTest, FlagNeedsTheWholeTextTrue) {
  Argv args({"-exp", "true", "-name", "trueX"});
  AnyOption options;
  options.noPOSIX();
  options.setOption("exp");
  options.setOption("name");
  options.processCommandArgs(args.argc(), args.argv());
  EXPECT_TRUE(options.getFlag("exp"));
  EXPECT_FALSE(options.getFlag("name"));
  EXPECT_FALSE(options.getFlag("undeclared"));
  EXPECT_EQ(options.getValue("undeclared"), nullptr);
}

TEST(AnyOptionTest, ValuesOutliveTheParser) {
  Argv args({"-exp", "I_{2} \\otimes DFT_{2}", "-name=out"});
  const char* exp = nullptr;
  const char* name = nullptr;
  {
    // The parser is destroyed at the end of this block, while the two pointers taken from it are
    // used afterwards. They stay valid because its destructor frees the tables but not the value
    // copies.
    AnyOption options;
    options.noPOSIX();
    options.setOption("exp");
    options.setOption("name");
    options.processCommandArgs(args.argc(), args.argv());
    exp = options.getValue("exp");
    name = options.getValue("name");
  }
  // The parser copies the values; overwriting the words must not change them.
  args.texts[2].assign(args.texts[2].size(), 'x');
  // This value was attached with "=", so the parser saw it as a pointer into the middle of this
  // very word; without a copy, name would now read "xxx".
  args.texts[3].assign(args.texts[3].size(), 'x');
  ASSERT_NE(exp, nullptr);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(exp, "I_{2} \\otimes DFT_{2}");
  EXPECT_STREQ(name, "out");
}

TEST(AnyOptionTest, TablesGrowAndSlotsFollowDeclarationOrder) {
  const char* names[] = {"exp", "name", "top", "type", "size", "d", "tm", "cf", "tsteps", "stop",
                         "pert", "gadelta", "gaavg", "res", "glut", "sa", "sr", "rnd", "pre"};
  AnyOption options;
  EXPECT_TRUE(options.POSIX());
  options.noPOSIX();
  EXPECT_FALSE(options.POSIX());
  EXPECT_EQ(options.optionCapacity, 10);
  for (int i = 0; i < 19; ++i) {
    if (i < 14) {
      options.setOption(names[i]);
    } else {
      options.setFlag(names[i]);
    }
    // The tables double just before the eleventh name is stored: at i = 10 all 10 entries are
    // taken, so the capacity becomes 20 and holds for the remaining names.
    EXPECT_EQ(options.optionCapacity, i < 10 ? 10 : 20) << names[i];
  }
  EXPECT_EQ(options.optionCount, 19);
  EXPECT_EQ(options.slotCount, 19);
  for (int i = 0; i < 19; ++i) {
    // Compares addresses, not characters: the parser borrows the names it is given and does not
    // copy them.
    EXPECT_EQ(options.optionNames[i], names[i]);
    EXPECT_EQ(options.optionSlots[i], i);
  }
  EXPECT_NE(options.optionKinds[13], options.optionKinds[14]);
  // Entry 19 lies in the half added by doubling and was never declared. realloc leaves that half
  // uninitialised, so doubleOptStorage has to write the empty marks itself.
  EXPECT_EQ(options.optionKinds[19], 0);
  EXPECT_EQ(options.optionSlots[19], -1);

  Argv args({"-res", "r", "-pre"});
  options.processCommandArgs(args.argc(), args.argv());
  EXPECT_STREQ(options.getValue("res"), "r");
  EXPECT_TRUE(options.getFlag("pre"));
  EXPECT_FALSE(options.getFlag("rnd"));
}

// Without declarations there is no value table, and processCommandArgs returns before it reads a
// word. That is why even "bare" prints no usage block here.
TEST(AnyOptionTest, NothingDeclaredParsesNothing) {
  vexa_test::Captured result = vexa_test::run_captured([] {
    Argv args({"bare", "-exp", "x"});
    AnyOption options;
    options.noPOSIX();
    options.processCommandArgs(args.argc(), args.argv());
    std::fputs(shown(options.getValue("exp")).c_str(), stderr);
    std::fputs(options.valueStoreReady ? " ready" : " not ready", stderr);
  });
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "NULL not ready");
}

// The parse creates a table with one slot, for exp. Declaring "late" afterwards changes nothing,
// so its look-up finds no name and gives null; during the parse "-late" was already unknown and
// printed the block.
TEST(AnyOptionTest, LateDeclarationGetsNoSlot) {
  Argv args({"-exp", "x", "-late", "y"});
  vexa_test::Captured result = vexa_test::run_captured([&] {
    AnyOption options;
    options.noPOSIX();
    options.setOption("exp");
    options.processCommandArgs(args.argc(), args.argv());
    options.setOption("late");
    std::fputs((shown(options.getValue("exp")) + shown(options.getValue("late"))).c_str(), stderr);
  });
  EXPECT_EQ(result.out, "\n\n");
  EXPECT_EQ(result.err, "[x]NULL");
}

// When its tables cannot grow, the parser prints its message and ends the run as a failure (status 1),
// not as a success.
TEST(AnyOptionTest, TablesThatCannotGrowEndTheRunAsAFailure) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit allows";
#endif
  vexa_test::Captured result = vexa_test::run_captured([] {
    long pages = 0;
    // The first number in statm is the size of the whole address space in pages, counted here as
    // 4096 bytes each. The limit is set 64 MiB above it, so the child can still run but its tables
    // soon cannot grow.
    std::ifstream("/proc/self/statm") >> pages;
    rlim_t now = static_cast<rlim_t>(pages) * 4096;
    rlimit limit{now + (64u << 20), now + (64u << 20)};
    // Status 126 keeps a limit that could not be set apart from the status 1 that the test expects
    // of the parser.
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(126);
    AnyOption options;
    // Repeated names are accepted, each taking a new entry, so the tables keep doubling until
    // realloc fails. The loop has no other way out than the parser ending the process.
    for (;;) options.setOption("x");
  });
  EXPECT_EQ(result.status, 1);
  // Searching backwards from position 0 can match only at the very start, so this tests for a
  // prefix and allows further output after the message.
  EXPECT_EQ(result.out.rfind("\nOPTIONS ERROR : Failed allocating extra memory \nWhile adding the option : \"x\"\n"
                             "Exiting.\n\n", 0), 0u) << result.out;
}

}  // namespace
