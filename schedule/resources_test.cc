/*
 * Checks the resource parser from both ends: text goes in through parse_resources or
 * read_resource_file, and the result is read back through find_units and the plain fields of
 * Resources. Accepted text is judged by what each element ends up with, rejected text by the exact
 * message. Some tests parse several times into the same Resources object, so they also require
 * that a new parse leaves nothing behind from the one before.
 */
#include "schedule/resources.h"

#include <gtest/gtest.h>

#include <string>

#include "components/device_kind.h"
#include "tests/test_support.h"

namespace {

TEST(Resources, ReadsEveryFormOfLine) {
  // The spacing varies on purpose: doubled spaces, a tab, a line ending in carriage return and
  // newline, and a last line with no newline at all. Each has to parse like an ordinary line.
  const char text[] =
      "# a commented file\n"
      "\n"
      "DFT 2  4 3            # pipelined by default\n"
      "DFT 4\t1 6 blocking\n"
      "T 2 4 pipelined\n"
      "U 1 1\r\n"
      "UT 1 2 blocking on 1\n"
      "INPUT 2 1\n"
      "OUTPUT 2 1\n"
      "DHT 8 1 9\n"
      "DCT 8 1 10\n"
      "T 1 7 blocking on 2-3\n"
      "transfer 5";
  Resources r;
  ResourceError error;
  ASSERT_TRUE(parse_resources(text, "chip.res", &r, &error)) << error.message;
  EXPECT_EQ(r.file_name, "chip.res");
  EXPECT_TRUE(r.has_transfer);
  EXPECT_EQ(r.transfer_latency, 5);
  // Only lines that give units are stored: of the thirteen lines of text, the comment, the blank
  // line and the transfer line add no entry, which leaves ten.
  ASSERT_EQ(r.lines.size(), 10u);

  // The first three fields are the key passed to find_units, the other three the units expected
  // back.
  struct Lookup {
    int32_t element, kind, size;
    int32_t count, latency;
    bool pipelined;
  };
  // T is looked up on both sides of its "on 2-3" line: elements 0 and 4 get the general 2 units of
  // latency 4, elements 2 and 3 the single blocking unit of latency 7. Element 7 appears nowhere
  // in the text, yet still gets the DFT 4 line because that line has no "on".
  const Lookup lookups[] = {
      {0, DEV_DFT, 2, 4, 3, true},    {7, DEV_DFT, 4, 1, 6, false},  {0, DEV_T, 0, 2, 4, true},
      {2, DEV_T, 0, 1, 7, false},     {3, DEV_T, 0, 1, 7, false},    {4, DEV_T, 0, 2, 4, true},
      {0, DEV_U, 0, 1, 1, true},      {1, DEV_UT, 0, 1, 2, false},   {0, DEV_INPUT, 0, 2, 1, true},
      {0, DEV_OUTPUT, 0, 2, 1, true}, {0, DEV_DHT, 8, 1, 9, true},   {0, DEV_DCT, 8, 1, 10, true},
  };
  for (const Lookup& l : lookups) {
    SCOPED_TRACE(std::to_string(l.element) + " " + resource_kind_word(l.kind) + " " + std::to_string(l.size));
    const UnitSpec* u = find_units(r, l.element, l.kind, l.size);
    // An assertion rather than an expectation, because the lines below dereference the pointer.
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->count, l.count);
    EXPECT_EQ(u->latency, l.latency);
    EXPECT_EQ(u->pipelined, l.pipelined);
  }
  // Given only for element 1, for another size, or not at all.
  EXPECT_EQ(find_units(r, 0, DEV_UT, 0), nullptr);
  EXPECT_EQ(find_units(r, 0, DEV_DFT, 8), nullptr);
  EXPECT_EQ(find_units(r, 0, DEV_CHANNEL, 0), nullptr);
}

TEST(Resources, SignsInputRateAndChannelCapacity) {
  // "+1" reads as 1 as "-0" reads as 0; a rate is values per cycle, or values per so many cycles.
  Resources r;
  ResourceError error;
  ASSERT_TRUE(parse_resources("T +1 +3\nU -0 1\ninput rate 3/+4\nchannel capacity +2\n", "s.res", &r, &error))
      << error.message;
  EXPECT_EQ(find_units(r, 0, DEV_T, 0)->count, 1);
  EXPECT_EQ(find_units(r, 0, DEV_T, 0)->latency, 3);
  // A count of 0 is still a given line, so the look-up yields a UnitSpec holding 0 and not the
  // null of a kind that is absent.
  EXPECT_EQ(find_units(r, 0, DEV_U, 0)->count, 0);
  EXPECT_EQ(r.input_values, 3);
  EXPECT_EQ(r.input_cycles, 4);
  EXPECT_EQ(r.channel_capacity, 2);
  // The same object is parsed into again without being cleared. Had the 4 cycles of the earlier
  // "3/+4" survived, this rate would read as 5 values every 4 cycles.
  ASSERT_TRUE(parse_resources("input rate 5\n", "s.res", &r, &error));
  EXPECT_EQ(r.input_values, 5);
  EXPECT_EQ(r.input_cycles, 1);
  // With neither statement in the text, both figures must return to 0, the value that means "not
  // given".
  ASSERT_TRUE(parse_resources("T 1 1\n", "s.res", &r, &error));
  EXPECT_EQ(r.input_values, 0);
  EXPECT_EQ(r.channel_capacity, 0);
}

TEST(Resources, EmptyFileAndNoTransfer) {
  Resources r;
  ResourceError error;
  ASSERT_TRUE(parse_resources("# nothing\n\n", "empty.res", &r, &error));
  EXPECT_TRUE(r.lines.empty());
  // The latency below is 0 by default, so this flag is what shows that no transfer line was read.
  EXPECT_FALSE(r.has_transfer);
  EXPECT_EQ(r.transfer_latency, 0);
}

TEST(Resources, BadLinesNameTheFileAndLine) {
  struct Bad {
    const char* text;
    const char* message;
  };
  // Some rows pin less obvious rules. "DFT 1 1" takes the first 1 as the block size, so it is the
  // latency that is missing. "2/3/4" is split at its first slash, leaving "3/4" as the cycles. The
  // range 5-11 clashes with 10-12, which begins after it, so checking only the range before it
  // (0-3) would miss the repeat. Ranges include both ends, so 4-9 and 0-4 clash on element 4
  // alone.
  const Bad bads[] = {
      {"FFT 2 1 1\n", "ERROR: bad.res:1: unknown operation kind \"FFT\". Aborting.\n"},
      {"dft 2 1 1\n", "ERROR: bad.res:1: unknown operation kind \"dft\". Aborting.\n"},
      {"# ok\nT -1 3\n", "ERROR: bad.res:2: unit count -1 is negative. Aborting.\n"},
      {"T 1 -3\n", "ERROR: bad.res:1: latency -3 is negative. Aborting.\n"},
      {"T 1 0\n", "ERROR: bad.res:1: latency 0 is less than 1. Aborting.\n"},
      {"T one 3\n", "ERROR: bad.res:1: unit count \"one\" is not a number. Aborting.\n"},
      {"T 1 3x\n", "ERROR: bad.res:1: latency \"3x\" is not a number. Aborting.\n"},
      {"T 1 2.5\n", "ERROR: bad.res:1: latency \"2.5\" is not a number. Aborting.\n"},
      {"T 1 -\n", "ERROR: bad.res:1: latency \"-\" is not a number. Aborting.\n"},
      {"T 99999999999999999999 1\n", "ERROR: bad.res:1: unit count 99999999999999999999 is too large. Aborting.\n"},
      {"DFT 1 1\n", "ERROR: bad.res:1: missing latency. Aborting.\n"},
      {"DFT\n", "ERROR: bad.res:1: DFT needs a block size. Aborting.\n"},
      {"DFT 0 1 1\n", "ERROR: bad.res:1: block size 0 is less than 1. Aborting.\n"},
      {"T\n", "ERROR: bad.res:1: missing unit count. Aborting.\n"},
      {"T 1\n", "ERROR: bad.res:1: missing latency. Aborting.\n"},
      {"T 1 1 fast\n", "ERROR: bad.res:1: unexpected \"fast\". Aborting.\n"},
      {"T 1 1 on\n", "ERROR: bad.res:1: \"on\" needs an element or a range. Aborting.\n"},
      {"T 1 1 on x\n", "ERROR: bad.res:1: element \"x\" is not a number. Aborting.\n"},
      {"T 1 1 on -2\n", "ERROR: bad.res:1: element -2 is negative. Aborting.\n"},
      {"T 1 1 on 3-1\n", "ERROR: bad.res:1: element range 3-1 is empty. Aborting.\n"},
      {"T 1 1 on 1 2\n", "ERROR: bad.res:1: unexpected \"2\". Aborting.\n"},
      {"T 1 1\nU 1 1\nT 2 2\n", "ERROR: bad.res:3: T already given on line 1. Aborting.\n"},
      {"DFT 2 1 1 on 0-3\nDFT 2 1 1 on 3\n", "ERROR: bad.res:2: DFT 2 already given on line 1. Aborting.\n"},
      {"T 1 1 on 0-3\nT 1 1 on 10-12\nT 1 1 on 5-11\n", "ERROR: bad.res:3: T already given on line 2. Aborting.\n"},
      {"T 1 1 on 4-9\nT 1 1 on 0-4\n", "ERROR: bad.res:2: T already given on line 1. Aborting.\n"},
      {"transfer\n", "ERROR: bad.res:1: transfer takes one number of cycles. Aborting.\n"},
      {"transfer -1\n", "ERROR: bad.res:1: transfer latency -1 is negative. Aborting.\n"},
      {"transfer 1\ntransfer 2\n", "ERROR: bad.res:2: transfer already given on line 1. Aborting.\n"},
      {"T + 1\n", "ERROR: bad.res:1: unit count \"+\" is not a number. Aborting.\n"},
      {"T +-1 1\n", "ERROR: bad.res:1: unit count \"+-1\" is not a number. Aborting.\n"},
      {"input 2\n", "ERROR: bad.res:1: input must be followed by \"rate\". Aborting.\n"},
      {"input rate\n", "ERROR: bad.res:1: input rate takes one number. Aborting.\n"},
      {"input rate 0\n", "ERROR: bad.res:1: input rate 0 is less than 1. Aborting.\n"},
      {"input rate 1/0\n", "ERROR: bad.res:1: input rate cycles 0 is less than 1. Aborting.\n"},
      {"input rate 1/\n", "ERROR: bad.res:1: missing input rate cycles. Aborting.\n"},
      {"input rate 2/3/4\n", "ERROR: bad.res:1: input rate cycles \"3/4\" is not a number. Aborting.\n"},
      {"input rate 1\ninput rate 2\n", "ERROR: bad.res:2: input rate already given on line 1. Aborting.\n"},
      {"channel 2\n", "ERROR: bad.res:1: channel must be followed by \"capacity\". Aborting.\n"},
      {"channel capacity 0\n", "ERROR: bad.res:1: channel capacity 0 is less than 1. Aborting.\n"},
      {"channel capacity 1 2\n", "ERROR: bad.res:1: channel capacity takes one number. Aborting.\n"},
  };
  for (const Bad& b : bads) {
    SCOPED_TRACE(b.text);
    // Declared inside the loop so that each row starts from a fresh object and an empty error.
    Resources r;
    ResourceError error;
    EXPECT_FALSE(parse_resources(b.text, "bad.res", &r, &error));
    EXPECT_EQ(error.message, b.message);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    // The detail begins with the file name itself, without the "ERROR: " of the message.
    EXPECT_EQ(error.detail.rfind("bad.res:", 0), 0u) << error.detail;
  }
}

TEST(Resources, ASameKindForOtherElementsOrSizesIsNoRepeat) {
  Resources r;
  ResourceError error;
  // The range 2-3 fills the gap between 0-1 and 4-9 exactly, touching both without sharing an
  // element, and is given out of order. The line without "on" overlaps them all and is still no
  // repeat.
  EXPECT_TRUE(parse_resources("T 1 1\nT 2 2 on 0-1\nT 3 3 on 4-9\nT 4 4 on 2-3\nDFT 2 1 1\nDFT 4 1 1\n", "ok.res",
                              &r, &error))
      << error.message;
  // Element 3 ends the range 2-3 and 9 ends 4-9, so both take their range's count. Element 10 is
  // one past the last range and falls back to the general line.
  EXPECT_EQ(find_units(r, 3, DEV_T, 0)->count, 4);
  EXPECT_EQ(find_units(r, 9, DEV_T, 0)->count, 3);
  EXPECT_EQ(find_units(r, 10, DEV_T, 0)->count, 1);
}

TEST(Resources, OneLinePerElementOfALargeChip) {
  // A line per element, as a generated description of a large chip has them; read and looked up
  // without comparing every line with every other.
  std::string text;
  // Counts cycle through 1 to 7, so neighbouring elements always differ and a look-up that lands
  // one line off is noticed. Element 99999, for example, has 99999 % 7 + 1 = 5 units.
  for (int e = 0; e < 200000; ++e) text += "T " + std::to_string(e % 7 + 1) + " 1 on " + std::to_string(e) + "\n";
  Resources r;
  ResourceError error;
  ASSERT_TRUE(parse_resources(text, "big.res", &r, &error)) << error.message;
  for (int e : {0, 1, 99999, 199999}) EXPECT_EQ(find_units(r, e, DEV_T, 0)->count, e % 7 + 1);
  // One past the last element, and no general line to fall back on.
  EXPECT_EQ(find_units(r, 200000, DEV_T, 0), nullptr);
  text += "T 1 1 on 123456-123457\n";
  EXPECT_FALSE(parse_resources(text, "big.res", &r, &error));
  EXPECT_EQ(error.message, "ERROR: big.res:200001: T already given on line 123458. Aborting.\n");
}

TEST(Resources, MissingOrUnreadableFile) {
  vexa_test::TempDir dir;
  Resources r;
  ResourceError error;
  EXPECT_FALSE(read_resource_file(dir.file("absent.res"), &r, &error));
  EXPECT_EQ(error.message, "ERROR: Could not read resource file \"" + dir.file("absent.res") + "\". Aborting.\n");
  // The text after the path is the system's own wording for a file that does not exist.
  EXPECT_EQ(error.detail, dir.file("absent.res") + ": No such file or directory");
  // A directory opens but cannot be read.
  EXPECT_FALSE(read_resource_file(dir.path(), &r, &error));
  EXPECT_EQ(error.message, "ERROR: Could not read resource file \"" + dir.path() + "\". Aborting.\n");
  dir.write("good.res", "T 1 1\n");
  EXPECT_TRUE(read_resource_file(dir.file("good.res"), &r, &error)) << error.message;
  // The name kept for messages is the whole path as it was passed in, not just its last part.
  EXPECT_EQ(r.file_name, dir.file("good.res"));
}

}  // namespace
