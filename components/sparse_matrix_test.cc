/*
 * Exercises the matrix term on three levels: the text reader and the nonzero counters, the
 * four-stage chain built by matrix_components, and the wrapping component with its console output
 * and error exits. Chains are judged mostly by flow, which pushes the symbols x0, x1, ... through
 * the tree, so an expected text such as "(1*x0#0+2*x1#0)" spells out one matrix row. Cases that
 * set debug or end the run go through run_captured, while quiet_chain diverts standard output
 * around a single build.
 */
#include "components/sparse_matrix.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fcntl.h>

#include <string>
#include <vector>

#include "components/ccomp.h"
#include "components/leaves.h"
#include "components/term_test_util.h"
#include "expression/eq_node.h"
#include "tests/test_support.h"
#include "util/trace.h"

namespace {

using term_test::flow;
using term_test::layout;

// The reader hands ownership to its caller, so each row is copied and deleted before the outer
// vector goes; tests can then compare plain values.
std::vector<std::vector<float>> read(const std::string& text) {
  Matrix* m = matrix_st_to_vector(text);
  std::vector<std::vector<float>> rows;
  for (std::vector<float>* row : *m) {
    rows.push_back(*row);
    delete row;
  }
  delete m;
  return rows;
}

// The four stages of a chain ((F x P) x D) x S.
struct Stages {
  const CComp* fan_out;
  const CComp* reorder;
  const CComp* scaling;
  const CComp* fan_in;
};

// Products nest to the left: devices[0] holds the left factor and devices[1] the right one, so two
// steps down the left side reach F x P. The returned pointers are borrowed from the chain, and any
// other nesting would break these fixed indexes.
Stages stages_of(const CComp* chain) {
  const CComp* fpd = chain->devices[0].desc;
  const CComp* fp = fpd->devices[0].desc;
  return {fp->devices[0].desc, fp->devices[1].desc, fpd->devices[1].desc, chain->devices[1].desc};
}

// Builds the chain in a child whose standard output (the direct-sum tables) is dropped.
CComp* quiet_chain(const std::string& text) {
  // Text still in the stdio buffer must go out before the switch, or it would land in /dev/null.
  std::fflush(stdout);
  // The duplicate keeps the real output reachable, so that descriptor 1 can be restored after the
  // build.
  int saved = dup(1);
  int null_fd = open("/dev/null", O_WRONLY);
  dup2(null_fd, 1);
  close(null_fd);
  CComp* chain = matrix_components(text, -1);
  // The tables may still sit in the buffer; flushing before descriptor 1 is restored keeps them
  // out of the real output.
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  return chain;
}

TEST(MatrixReader, ReadsRowsInTextOrder) {
  using Rows = std::vector<std::vector<float>>;
  EXPECT_EQ(read("(1 2)(3 4)"), (Rows{{1, 2}, {3, 4}}));
  // Text between a ")" and the next "(" is ignored, be it a comma, a blank or an "x".
  EXPECT_EQ(read("(1 2),(3 4)"), (Rows{{1, 2}, {3, 4}}));
  EXPECT_EQ(read(" ( 1  2 ) x (3 4) "), (Rows{{1, 2}, {3, 4}}));
  // Without parentheses the whole text counts as one row.
  EXPECT_EQ(read("1 2 3"), (Rows{{1, 2, 3}}));
  EXPECT_EQ(read("(1.5 -2)"), (Rows{{1.5f, -2}}));
  // An empty text gives no rows at all, whereas "()" gives one row with no entries.
  EXPECT_EQ(read(""), Rows{});
  EXPECT_EQ(read("()"), (Rows{{}}));
  // A row never closed ends the reading instead of looping.
  EXPECT_EQ(read("(1 2)(3 4"), (Rows{{1, 2}, {3, 4}}));
}

TEST(MatrixCounts, HelpersFollowTheirDefinitions) {
  Matrix* m = matrix_st_to_vector("(1 0 2)(0 0 3)(4 5 0)");
  EXPECT_EQ(non_zeros_row(m, 0), 2);
  EXPECT_EQ(non_zeros_row(m, 1), 1);
  EXPECT_EQ(non_zeros_row(m, 2), 2);
  // The last argument is an exclusive row bound, so 0 examines no rows, and 2 below sees just the
  // entries 2 and 3 of column 2.
  EXPECT_EQ(non_zeros_col(m, 0, 0), 0);
  EXPECT_EQ(non_zeros_col(m, 0, 3), 2);
  EXPECT_EQ(non_zeros_col(m, 2, 2), 2);
  EXPECT_EQ(non_zeros_col(m, 1, 3), 1);
  // Column-major ranks: (0,0)=0 (2,0)=1 (2,1)=2 (0,2)=3 (1,2)=4.
  EXPECT_EQ(non_zeros_before_pos(m, 0, 0), 0);
  EXPECT_EQ(non_zeros_before_pos(m, 2, 0), 1);
  EXPECT_EQ(non_zeros_before_pos(m, 2, 1), 2);
  EXPECT_EQ(non_zeros_before_pos(m, 0, 2), 3);
  EXPECT_EQ(non_zeros_before_pos(m, 1, 2), 4);
  for (auto* row : *m) delete row;
  delete m;
}

TEST(StridePermutation, OutputsReadWithTheStride) {
  // The outputs step through the eight inputs by 4 and restart one higher on passing the end: 0 4,
  // 1 5, 2 6, 3 7.
  CComp* p = create_perm_stride_comp(8, 4);
  EXPECT_EQ(layout(*p),
            "V in=0.0 1.0 2.0 3.0 4.0 5.0 6.0 7.0 dev=Perm/1/0 Perm/1/0 Perm/1/0 Perm/1/0 Perm/1/0 Perm/1/0 "
            "Perm/1/0 Perm/1/0 out=0.0 4.0 1.0 5.0 2.0 6.0 3.0 7.0");
  EXPECT_EQ(term_test::ports_text(create_perm_stride_comp(3, 1)->out_ports), "0.0 1.0 2.0");
  // The store's counter is compared before and after to show that one call creates exactly one
  // component.
  int before = component_store().created;
  create_perm_stride_comp(2, 1);
  EXPECT_EQ(component_store().created, before + 1);
}

TEST(SparseMatrix, WorkedExample) {
  // In row order the entries are 1 2 3 4, in column order 1 3 2 4. The fan-out delivers copies
  // column by column, so the reordering looks up each entry's column-major rank: the 2 follows
  // both entries of column 0 and reads position 2, giving 0 2 1 3.
  CComp* chain = quiet_chain("(1 2)(3 4)");
  Stages s = stages_of(chain);
  EXPECT_EQ(flow(*s.fan_out), (std::vector<std::string>{"x0#0", "x0#1", "x1#0", "x1#1"}));
  EXPECT_EQ(term_test::ports_text(s.reorder->out_ports), "0.0 2.0 1.0 3.0");
  EXPECT_EQ(term_test::devices_text(*s.scaling), "T/1/1 T/1/2 T/1/3 T/1/4");
  EXPECT_EQ(flow(*s.fan_in), (std::vector<std::string>{"(x0+x1)", "(x2+x3)"}));
  EXPECT_EQ(flow(*chain), (std::vector<std::string>{"(1*x0#0+2*x1#0)", "(3*x0#1+4*x1#1)"}));
}

TEST(SparseMatrix, NetworksOfEdgeCases) {
  struct Case {
    std::string text;
    std::string reorder;
    std::vector<std::string> outputs;
  };
  // A row of zeros still keeps its output, shown as the empty sum "()". The values 1.5 and 2.5
  // appear as 1 and 2 because flow prints the multiplier's int index. In the last case column 0
  // holds 5 and 2 (ranks 0 and 1) and column 1 holds -7 and 9 (ranks 2 and 3), so the row order -7
  // 5 2 9 reads 2 0 1 3.
  const std::vector<Case> cases = {
      {"(1 2)(0 3)", "0.0 1.0 2.0", {"(1*x0#0+2*x1#0)", "(3*x1#1)"}},
      {"(0 1)(1 0)", "1.0 0.0", {"(1*x1#0)", "(1*x0#0)"}},
      {"(1 0)(0 0)", "0.0", {"(1*x0#0)", "()"}},
      {"1 2 3", "0.0 1.0 2.0", {"(1*x0#0+2*x1#0+3*x2#0)"}},
      {"(1.5 2.5)", "0.0 1.0", {"(1*x0#0+2*x1#0)"}},
      {"(0 -7)(5 0)(2 9)", "2.0 0.0 1.0 3.0", {"(-7*x1#0)", "(5*x0#0)", "(2*x0#1+9*x1#1)"}},
  };
  for (const Case& c : cases) {
    CComp* chain = quiet_chain(c.text);
    EXPECT_EQ(term_test::ports_text(stages_of(chain).reorder->out_ports), c.reorder) << c.text;
    EXPECT_EQ(flow(*chain), c.outputs) << c.text;
  }
}

// The reordering computed in one pass equals the rank of every nonzero entry by definition.
TEST(SparseMatrix, ReorderingMatchesRanksByDefinition) {
  std::string text;
  for (int r = 0; r < 7; ++r) {
    text += "(";
    // Zeros fall where r and q leave the same remainder modulo 4, which spreads them over all rows
    // and columns; the other entries are at least 1, so none is zero by accident.
    for (int q = 0; q < 9; ++q) text += ((r * 5 + q * 3) % 4 == 0 ? "0 " : std::to_string(r + q + 1) + " ");
    text += ")";
  }
  CComp* chain = quiet_chain(text);
  const CComp* reorder = stages_of(chain).reorder;
  Matrix* m = matrix_st_to_vector(text);
  // k counts nonzero entries row by row, the order in which the reordering lists its output ports.
  int k = 0;
  for (int r = 0; r < 7; ++r) {
    for (int q = 0; q < 9; ++q) {
      if ((*(*m)[r])[q] == 0.0f) continue;
      EXPECT_EQ(reorder->out_ports[k++].device, non_zeros_before_pos(m, r, q)) << r << "," << q;
    }
  }
  // Without this check, surplus output ports after the last nonzero entry would go unnoticed.
  EXPECT_EQ(k, reorder->number_of_output_ports());
  for (auto* row : *m) delete row;
  delete m;
}

TEST(SparseMatrix, WrapperAndItsOutputAtDebugZero) {
  vexa_test::Captured run = vexa_test::run_captured([] {
    debug = 0;
    int before = component_store().created;
    CComp* c = new CComp(NT_MATRIX, std::string("(1 2 0)(3 4 5)"));
    // The "@" divides the text printed during construction from the result; the checks below split
    // at its first occurrence.
    std::printf("@%s@%d", layout(*c).c_str(), component_store().created - before);
  });
  EXPECT_EQ(run.status, 0);
  std::string tail = run.out.substr(run.out.find('@'));
  // 3 fan-outs, 2 fan-ins, 3 direct sums, the reordering, 3 products and the wrapper; not the diagonal.
  EXPECT_EQ(tail, "@V in=0.0 0.1 0.2 dev=sub out=0.0 0.1@13");
  std::string text = run.out.substr(0, run.out.find('@'));
  // Joining three fan-outs takes two direct sums and joining two fan-ins takes one, hence three
  // messages.
  size_t sums = 0;
  for (size_t at = text.find("DIRECT SUM: Created:"); at != std::string::npos;
       at = text.find("DIRECT SUM: Created:", at + 1)) {
    ++sums;
  }
  EXPECT_EQ(sums, 3u);
  // The searched text is 26 characters long, so this holds when it is the very last thing printed
  // before the "@".
  EXPECT_EQ(text.rfind("returning from  ccomps.. \n"), text.size() - 26);
}

// One row of a few thousand columns nests one direct sum per column.
TEST(SparseMatrix, ManyColumnsBuildAndWalk) {
  vexa_test::Captured run = vexa_test::run_captured([] {
    debug = 0;
    std::string text = "(";
    // The values cycle through 1 to 7 and are never zero, so all 2000 columns contribute an entry
    // and, in a single row, the reordering is the identity.
    for (int q = 0; q < 2000; ++q) text += std::to_string(q % 7 + 1) + " ";
    text += ")";
    CComp* chain = quiet_chain(text);
    const CComp* reorder = stages_of(chain).reorder;
    bool ok = chain->number_of_input_ports() == 2000 && chain->number_of_output_ports() == 1 &&
              reorder->number_of_output_ports() == 2000 && reorder->out_ports[1999].device == 1999;
    // Four stages in sequence, entered at 1, end at 5. Both walks recurse into the nested sums, so
    // their depth grows with the number of columns.
    int end_stage = chain->assign_stages(1);
    chain->assign_levels(0);
    std::printf("@%d %d", ok ? 1 : 0, end_stage);
  });
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.out.substr(run.out.find('@')), "@1 5");
}

TEST(SparseMatrix, BadMatricesEndTheRun) {
  struct Case {
    std::string text;
    std::string what;
  };
  // Character, row and column numbers in the messages count from 1: the second "(" of "(1 2)(3 4"
  // is character 6. 1e40 exceeds the float range and is reported as inf, while 3e9 is a finite
  // float but exceeds the largest int.
  const std::vector<Case> cases = {
      {"", "M term with no rows: a matrix needs at least one row"},
      {"(1 2)(3)", "M term with row 2 of 1 entries: every row must have as many entries as row 1 (2)"},
      {"(1)(2 3)", "M term with row 2 of 2 entries: every row must have as many entries as row 1 (1)"},
      {"(0 0)(0 0)", "M term with no nonzero entry: a matrix needs at least one"},
      {"()", "M term with no nonzero entry: a matrix needs at least one"},
      {"(1 2", "M term with a row opened at character 1 and never closed: rows are written as (a b ...) one "
               "after another"},
      {"(1 2)(3 4", "M term with a row opened at character 6 and never closed: rows are written as (a b ...) "
                    "one after another"},
      {"(1 (2) 3)", "M term with a \"(\" at character 4 inside the row opened at character 1: rows are written "
                    "as (a b ...) one after another"},
      {"1 2) (3 4)", "M term with a \")\" at character 4 that closes no row: rows are written as (a b ...) one "
                     "after another"},
      {"(1e40 1)", "M term with value inf in row 1, column 1: values must be finite and fit an int"},
      {"(1 0)(0 3e9)", "M term with value 3e+09 in row 2, column 2: values must be finite and fit an int"},
      {"(1 nan)", "M term with value nan in row 1, column 2: values must be finite and fit an int"},
  };
  for (const Case& c : cases) {
    vexa_test::Captured run = vexa_test::run_captured([&] {
      debug = 0;
      new CComp(NT_MATRIX, c.text, 3);
    });
    EXPECT_EQ(run.status, 1) << c.text;
    EXPECT_EQ(run.out, "ERROR: " + c.what + ". Good bye.\n") << c.text;
    EXPECT_EQ(run.err, formula_error_detail(c.what, 3) + "\n") << c.text;
  }
}

// Matrices too large for a component are rejected after reading, before anything is built.
TEST(SparseMatrix, OversizedMatricesAreRejected) {
  // Each entry takes two characters, a "1" and the blank after it.
  auto rows_of_ones = [](int rows, int cols) {
    std::string row(2 * static_cast<size_t>(cols), ' ');
    for (size_t i = 0; i < row.size(); i += 2) row[i] = '1';
    std::string text;
    for (int r = 0; r < rows; ++r) text += "(" + row + ")";
    return text;
  };
  struct Case {
    std::string text;
    std::string what;
  };
  // The first matrix is one column over the limit. The second has an allowed 2097153 columns, but
  // its two rows together hold 4194306 nonzero entries, so just the total is too large.
  const std::vector<Case> cases = {
      {rows_of_ones(1, 4194305), "M term with 4194305 columns: at most 4194304 columns are allowed"},
      {rows_of_ones(2, 2097153), "M term with 4194306 nonzero entries: at most 4194304 are allowed"},
  };
  for (const Case& c : cases) {
    vexa_test::Captured run = vexa_test::run_captured([&] {
      debug = 0;
      new CComp(NT_MATRIX, c.text);
    });
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "ERROR: " + c.what + ". Good bye.\n");
    // With no position passed to the constructor, the expected detail is the one for position -1.
    EXPECT_EQ(run.err, formula_error_detail(c.what, -1) + "\n");
  }
}

}  // namespace
