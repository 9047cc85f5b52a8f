/*
 * Pins down what the term constructors build and what they print. One table compares port and
 * device layouts as text; other tests cover the component counter, the lines written at debug 0,
 * the trace of a half twiddle, the row reader and the error output of bad terms. Constructions
 * that print or end the run go through vexa_test::run_captured, and an '@' marks where a test's
 * own output begins. Output is mostly compared as whole text, so a changed word, blank or line in
 * the constructors shows up here.
 */
#include "components/leaves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "components/ccomp.h"
#include "components/term_test_util.h"
#include "expression/eq_node.h"
#include "tests/test_support.h"
#include "util/trace.h"

namespace {

using term_test::layout;

// One layout check. In the expected text a port reads device.pin, so 0.2 is pin 2 of device 0, and
// a device reads kind/size/index, so T/1/12 is a T device of size 1 with index 12.
struct LayoutCase {
  const char* name;
  std::function<CComp*()> make;
  std::string expected;
};

// Sizes 0 and 1 are in the table for their edges: U_0 has no output port, UT_0 has no input port,
// and H_1 has an empty first half, so its only index is 0 + 10.
TEST(LeafComponents, PortLayoutsAndDevicesOfEveryKind) {
  const std::vector<LayoutCase> cases = {
      {"I_1", [] { return new CComp(NT_I, 1); }, "V in=0.0 dev=I/1/0 out=0.0"},
      {"I_3", [] { return new CComp(NT_I, 3); }, "V in=0.0 1.0 2.0 dev=I/1/0 I/1/0 I/1/0 out=0.0 1.0 2.0"},
      {"U_3", [] { return new CComp(NT_U, 3); }, "V in=0.0 dev=U/1/0 out=0.0 0.1 0.2"},
      {"UT_3", [] { return new CComp(NT_UT, 3); }, "V in=0.0 0.1 0.2 dev=UT/1/0 out=0.0"},
      {"U_0", [] { return new CComp(NT_U, 0); }, "V in=0.0 dev=U/1/0 out="},
      {"UT_0", [] { return new CComp(NT_UT, 0); }, "V in= dev=UT/1/0 out=0.0"},
      {"DFT_4", [] { return new CComp(DST_DFT, 4); }, "V in=0.0 0.1 0.2 0.3 dev=DFT/4/0 out=0.0 0.1 0.2 0.3"},
      {"DHT_4", [] { return new CComp(DST_DHT, 4); }, "V in=0.0 0.1 0.2 0.3 dev=DHT/4/0 out=0.0 0.1 0.2 0.3"},
      {"DCT_4", [] { return new CComp(DST_DCT, 4); }, "V in=0.0 0.1 0.2 0.3 dev=DCT/4/0 out=0.0 0.1 0.2 0.3"},
      {"DFT_1", [] { return new CComp(DST_DFT, 1); }, "V in=0.0 dev=DFT/1/0 out=0.0"},
      {"perm (2,3),4", [] { return new CComp(NT_PERM, std::string("(2,3),4")); },
       "V in=0.0 1.0 2.0 3.0 dev=Perm/1/0 Perm/1/0 Perm/1/0 Perm/1/0 out=0.0 2.0 1.0 3.0"},
      {"perm 4", [] { return new CComp(NT_PERM, std::string("4")); },
       "V in=0.0 1.0 2.0 3.0 dev=Perm/1/0 Perm/1/0 Perm/1/0 Perm/1/0 out=0.0 1.0 2.0 3.0"},
      {"T_{8,2}", [] { return new CComp(NT_TWIDDLE, std::string("8,2")); },
       "V in=0.0 1.0 2.0 3.0 4.0 5.0 6.0 7.0 dev=T/1/0 T/1/1 T/1/2 T/1/3 T/1/4 T/1/5 T/1/6 T/1/7 "
       "out=0.0 1.0 2.0 3.0 4.0 5.0 6.0 7.0"},
      {"T_{8,2,3}", [] { return new CComp(NT_TWIDDLE, std::string("8,2,3")); },
       "V in=0.0 1.0 2.0 3.0 4.0 5.0 6.0 7.0 dev=T/1/0 T/1/1 T/1/2 T/1/3 T/1/4 T/1/5 T/1/6 T/1/7 "
       "out=0.0 1.0 2.0 3.0 4.0 5.0 6.0 7.0"},
      {"H_5", [] { return new CComp(NT_HALF_TWIDDLE, 5); },
       "V in=0.0 1.0 2.0 3.0 4.0 dev=T/1/1 T/1/1 T/1/12 T/1/13 T/1/14 out=0.0 1.0 2.0 3.0 4.0"},
      {"H_4", [] { return new CComp(NT_HALF_TWIDDLE, 4); },
       "V in=0.0 1.0 2.0 3.0 dev=T/1/1 T/1/1 T/1/12 T/1/13 out=0.0 1.0 2.0 3.0"},
      {"H_1", [] { return new CComp(NT_HALF_TWIDDLE, 1); }, "V in=0.0 dev=T/1/10 out=0.0"},
      {"G{1 0.5 -2.7 3}",
       [] {
         // Indices drop the fraction toward zero: 0.5 gives 0, and -2.7 gives -2, not -3.
         std::vector<float> v = {1.0f, 0.5f, -2.7f, 3.0f};
         return new CComp(NT_DIAGONAL, &v);
       },
       "V in=0.0 1.0 2.0 3.0 dev=T/1/1 T/1/0 T/1/-2 T/1/3 out=0.0 1.0 2.0 3.0"},
      {"G{1.9 -0.9 2147483520}",
       [] {
         // 2147483520 is 2^31 - 128, the largest float that still fits an int. The NT_TWIDDLE
         // below changes nothing, because the list constructor ignores its kind.
         std::vector<float> v = {1.9f, -0.9f, 2147483520.0f};
         return new CComp(NT_TWIDDLE, &v);
       },
       "V in=0.0 1.0 2.0 dev=T/1/1 T/1/0 T/1/2147483520 out=0.0 1.0 2.0"},
  };
  for (const LayoutCase& c : cases) {
    vexa_test::Captured run = vexa_test::run_captured([&] {
      CComp* comp = c.make();
      std::fputs(("@" + layout(*comp) + "@" + comp->name + "@").c_str(), stdout);
    });
    ASSERT_EQ(run.status, 0) << c.name;
    size_t at = run.out.find('@');
    ASSERT_NE(at, std::string::npos) << c.name;
    // The two closing marks stand around the component's name, so this also requires the name to
    // be empty. Text before the first mark, such as the twiddle lines, is passed over.
    EXPECT_EQ(run.out.substr(at), "@" + c.expected + "@@") << c.name;
  }
}

// 40000 lies beyond a signed and 70000 beyond an unsigned 16-bit number, so a narrower port, pin
// or index field would fail here.
TEST(LeafComponents, LargeSizesKeepFullWidthPortsAndIndices) {
  CComp ident(NT_I, 40000);
  EXPECT_EQ(ident.in_ports[39999].device, 39999);
  EXPECT_EQ(ident.out_ports[39999].device, 39999);
  CComp fan(NT_U, 70000);
  EXPECT_EQ(fan.out_ports[69999].pin, 69999);
  CComp half(NT_HALF_TWIDDLE, 70000);
  // 70000 / 2 is 35000: device 34999 is the last one with index 1, and device 69999 gets 69999 +
  // 10.
  EXPECT_EQ(half.devices[34999].index, 1);
  EXPECT_EQ(half.devices[69999].index, 70009);
  CComp dft(DST_DFT, 40000);
  EXPECT_EQ(dft.devices[0].size, 40000);
  EXPECT_EQ(dft.in_ports[39999].pin, 39999);
}

TEST(LeafComponents, EveryConstructorCountsExceptTheDiagonal) {
  std::vector<float> values = {2.0f, 1.0f};
  const std::vector<std::pair<const char*, std::function<void()>>> counted = {
      {"I", [] { new CComp(NT_I, 2); }},
      {"U", [] { new CComp(NT_U, 2); }},
      {"UT", [] { new CComp(NT_UT, 2); }},
      {"DCT", [] { new CComp(DST_DCT, 2); }},
      {"H", [] { new CComp(NT_HALF_TWIDDLE, 2); }},
      {"Perm", [] { new CComp(NT_PERM, std::string("(1,2),2")); }},
      {"T", [] { new CComp(NT_TWIDDLE, std::string("2,1")); }},
  };
  for (const auto& [name, make] : counted) {
    vexa_test::Captured run = vexa_test::run_captured([&] {
      int before = component_store().created;
      make();
      std::printf("@%d", component_store().created - before);
    });
    // Permutations and twiddles print while they are built, so the count is read from the mark on.
    EXPECT_EQ(run.out.substr(run.out.find('@')), "@1") << name;
  }
  // The diagonal is the exception: its constructor does not touch the counter.
  int before = component_store().created;
  CComp diagonal(NT_DIAGONAL, &values);
  EXPECT_EQ(component_store().created, before);
}

TEST(LeafComponents, TwiddleWritesItsLinesAtDebugZero) {
  debug = 0;
  // Without a comma the whole text serves as both parts, so "4" is shown twice. With two commas
  // the split is at the last one: "8,2" is shown, and the count read from it is still 8.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"8,2",
       "Creating ccomp for twiddle\nthe st: 8  n_st:  2\nsetting all ports to size: 8\nreturning from  ccomps.. \n"},
      {"4", "Creating ccomp for twiddle\nthe st: 4  n_st:  4\nsetting all ports to size: 4\nreturning from  ccomps.. \n"},
      {"8,2,3",
       "Creating ccomp for twiddle\nthe st: 8,2  n_st:  3\nsetting all ports to size: 8\n"
       "returning from  ccomps.. \n"},
  };
  for (const auto& [text, expected] : cases) {
    vexa_test::Captured run = vexa_test::run_captured([&] { new CComp(NT_TWIDDLE, text); });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, expected) << text;
  }
}

TEST(LeafComponents, PermutationWritesItsLinesAtDebugZero) {
  debug = 0;
  vexa_test::Captured run = vexa_test::run_captured([] { new CComp(NT_PERM, std::string("(2,3),4")); });
  EXPECT_EQ(run.status, 0);
  // The first line comes from reading the permutation and the second from the end of the text
  // constructor; both are written without regard to debug.
  EXPECT_EQ(run.out, "returned from st_to_perm_vector \nreturning from  ccomps.. \n");
}

// These kinds write only when tracing, in contrast to permutations and twiddles, whose lines
// appear at debug 0 too.
TEST(LeafComponents, SizedLeavesAndDiagonalAreSilentAtDebugZero) {
  debug = 0;
  vexa_test::Captured run = vexa_test::run_captured([] {
    new CComp(NT_I, 3);
    new CComp(NT_U, 3);
    new CComp(NT_UT, 3);
    new CComp(DST_DHT, 3);
    new CComp(NT_HALF_TWIDDLE, 3);
    std::vector<float> v = {1.0f};
    new CComp(NT_DIAGONAL, &v);
  });
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
}

TEST(LeafComponents, HalfTwiddleTraceListsIndices) {
  vexa_test::Captured run = vexa_test::run_captured([] {
    debug = 1;
    new CComp(NT_HALF_TWIDDLE, 3);
  });
  // 3 / 2 is 1, so one device is reported as "created I" and has index 1; the others get 1 + 10
  // and 2 + 10.
  EXPECT_EQ(run.out,
            "Creating new comp type: I size: 3\nCreating HalfTwiddle Component\ncreated I\n"
            "the half twiddle comp has 3 devices\nthe devices in this twiddle are: \n[0]=1\n[1]=11\n[2]=12\n");
}

TEST(RowReader, ReadsBlankSeparatedNumbers) {
  // "a b" shows that a token without a number still adds a 0, and "1,2" that a comma does not
  // separate: it is one token, whose reading stops after the 1. Rows without a token give an empty
  // list.
  const std::vector<std::pair<std::string, std::vector<float>>> cases = {
      {"   1.5   2  ", {1.5f, 2.0f}},
      {"1.5 2", {1.5f, 2.0f}},
      {"", {}},
      {"     ", {}},
      {"a b", {0.0f, 0.0f}},
      {"1,2", {1.0f}},
      {"-3e2 +.5", {-300.0f, 0.5f}},
  };
  for (const auto& [row, expected] : cases) {
    std::vector<float>* values = row_st_to_v(row);
    EXPECT_EQ(*values, expected) << "[" << row << "]";
    delete values;
  }
}

// A bad term ends the run with status 1, one "ERROR:" line naming it on standard output and
// the formula detail on standard error, before anything is built.
struct BadTerm {
  const char* name;
  std::function<void()> make;
  // The text between "ERROR: " and ". Good bye."; the detail expected on standard error is built
  // from it as well.
  std::string what;
};

TEST(LeafComponents, BadTermsEndTheRunWithOneErrorLine) {
  // Every term is made as if it stood at character 7 of the formula (position 6).
  const std::vector<BadTerm> cases = {
      {"I_0", [] { new CComp(NT_I, 0, 6); }, "I term with size 0: sizes must be from 1 to 4194304"},
      {"I_-4", [] { new CComp(NT_I, -4, 6); }, "I term with size -4: sizes must be from 1 to 4194304"},
      {"I huge", [] { new CComp(NT_I, 4194305, 6); }, "I term with size 4194305: sizes must be from 1 to 4194304"},
      {"U_-1", [] { new CComp(NT_U, -1, 6); }, "U term with size -1: sizes must be from 0 to 4194304"},
      {"UT huge", [] { new CComp(NT_UT, 2000000000, 6); },
       "UT term with size 2000000000: sizes must be from 0 to 4194304"},
      {"DFT_0", [] { new CComp(DST_DFT, 0, 6); }, "DFT term with size 0: sizes must be from 1 to 4194304"},
      {"DHT huge", [] { new CComp(DST_DHT, 1 << 23, 6); }, "DHT term with size 8388608: sizes must be from 1 to 4194304"},
      {"DCT_-1", [] { new CComp(DST_DCT, -1, 6); }, "DCT term with size -1: sizes must be from 1 to 4194304"},
      {"H_0", [] { new CComp(NT_HALF_TWIDDLE, 0, 6); }, "H term with size 0: sizes must be from 1 to 4194304"},
      {"H huge", [] { new CComp(NT_HALF_TWIDDLE, 4194305, 6); },
       "H term with size 4194305: sizes must be from 1 to 4194304"},
      {"T_{0,2}", [] { new CComp(NT_TWIDDLE, std::string("0,2"), 6); },
       "T term with count 0: counts must be from 1 to 4194304"},
      {"T_{x}", [] { new CComp(NT_TWIDDLE, std::string("x"), 6); },
       "T term with count 0: counts must be from 1 to 4194304"},
      {"T_{-3,1}", [] { new CComp(NT_TWIDDLE, std::string("-3,1"), 6); },
       "T term with count -3: counts must be from 1 to 4194304"},
      {"T huge", [] { new CComp(NT_TWIDDLE, std::string("99999999999,2"), 6); },
       "T term with count 99999999999: counts must be from 1 to 4194304"},
      {"G{}", [] { std::vector<float> v; new CComp(NT_DIAGONAL, &v, 6); },
       "G term with no values: a diagonal needs at least one value"},
      {"G inf", [] { std::vector<float> v = {1.0f, std::numeric_limits<float>::infinity()}; new CComp(NT_DIAGONAL, &v, 6); },
       "G term with value inf at position 2: values must be finite and fit an int"},
      {"G nan", [] { std::vector<float> v = {std::nanf("")}; new CComp(NT_DIAGONAL, &v, 6); },
       "G term with value nan at position 1: values must be finite and fit an int"},
      {"G 3e9", [] { std::vector<float> v = {2.0f, 3.0f, 3e9f}; new CComp(NT_DIAGONAL, &v, 6); },
       "G term with value 3e+09 at position 3: values must be finite and fit an int"},
      {"G -2^31-", [] { std::vector<float> v = {-2147483904.0f}; new CComp(NT_DIAGONAL, &v, 6); },
       "G term with value -2.14748e+09 at position 1: values must be finite and fit an int"},
  };
  // The table tests both ends of the ranges: 4194305 is one past the largest size, and U_-1 names
  // 0 as the lowest because this constructor allows an empty unit. -2147483904 is the first float
  // below -2^31; %g shows it as -2.14748e+09.
  for (const BadTerm& c : cases) {
    vexa_test::Captured run = vexa_test::run_captured([&] {
      debug = 0;
      c.make();
    });
    EXPECT_EQ(run.status, 1) << c.name;
    // Equality leaves no room for lines printed ahead of the check, while debug 0 keeps the trace
    // lines out.
    EXPECT_EQ(run.out, "ERROR: " + c.what + ". Good bye.\n") << c.name;
    EXPECT_EQ(run.err, formula_error_detail(c.what, 6) + "\n") << c.name;
  }
}

TEST(LeafComponents, UnknownKindsEndTheRun) {
  // Transforms have a constructor of their own that takes a DST_Type, so the sized one refuses
  // NT_TRANSFORM.
  vexa_test::Captured run = vexa_test::run_captured([] { new CComp(NT_TRANSFORM, 4); });
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "ERROR: Component creator was called for a type note recognized. Exiting\n");
  // A kind with a text reaches the text constructor, which accepts permutations, twiddles and
  // matrices.
  run = vexa_test::run_captured([] { new CComp(NT_I, std::string("4")); });
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out.rfind("ERROR:", 0), 0u);
}

}  // namespace
