#include "components/sparse_matrix.h"

#include <cstdio>

#include "components/ccomp.h"
#include "components/component_checks.h"
#include "components/leaves.h"
#include "util/console.h"
#include "expression/eq_node.h"
#include "util/string_funcs.h"
#include "util/trace.h"

// Rejects parentheses that do not pair up: a row opened inside a row, a ")" that closes
// no row, and a row never closed (which would leave the reader without an end).
void check_matrix_text(const std::string& text, int position) {
  long long open_at = -1;
  for (size_t i = 0; i < text.size(); ++i) {
    long long pos = static_cast<long long>(i) + 1;
    if (text[i] == '(') {
      if (open_at >= 0) {
        reject_term(format("M term with a \"(\" at character %lld inside the row opened at character %lld: "
                           "rows are written as (a b ...) one after another",
                           pos, open_at), position);
      }
      open_at = pos;
    } else if (text[i] == ')') {
      if (open_at < 0) {
        reject_term(format("M term with a \")\" at character %lld that closes no row: rows are written as "
                           "(a b ...) one after another",
                           pos), position);
      }
      open_at = -1;
    }
  }
  if (open_at >= 0) {
    reject_term(format("M term with a row opened at character %lld and never closed: rows are written as "
                       "(a b ...) one after another",
                       open_at), position);
  }
}

// Rejects a matrix that gives no sound network: no rows, ragged rows, values without an
// int index, no nonzero entry, or more rows, columns or nonzero entries than a component holds.
void check_matrix(const Matrix& m, int position) {
  if (m.empty()) reject_term("M term with no rows: a matrix needs at least one row", position);
  long long rows = static_cast<long long>(m.size());
  long long cols = static_cast<long long>(m[0]->size());
  if (rows > kMaxComponentPorts) {
    reject_term(format("M term with %lld rows: at most %lld rows are allowed", rows, kMaxComponentPorts), position);
  }
  if (cols > kMaxComponentPorts) {
    reject_term(format("M term with %lld columns: at most %lld columns are allowed", cols, kMaxComponentPorts), position);
  }
  long long nonzeros = 0;
  for (long long r = 0; r < rows; ++r) {
    const std::vector<float>& row = *m[static_cast<size_t>(r)];
    long long len = static_cast<long long>(row.size());
    if (len != cols) {
      reject_term(format("M term with row %lld of %lld entries: every row must have as many entries as row 1 "
                         "(%lld)",
                         r + 1, len, cols), position);
    }
    for (long long q = 0; q < cols; ++q) {
      float value = row[static_cast<size_t>(q)];
      if (!fits_index(value)) {
        reject_term(format("M term with value %g in row %lld, column %lld: values must be finite and fit an int",
                           static_cast<double>(value), r + 1, q + 1), position);
      }
      if (value != 0.0f) ++nonzeros;
    }
  }
  if (nonzeros == 0) reject_term("M term with no nonzero entry: a matrix needs at least one", position);
  if (nonzeros > kMaxComponentPorts) {
    reject_term(format("M term with %lld nonzero entries: at most %lld are allowed", nonzeros,
                       kMaxComponentPorts), position);
  }
}

namespace {

void pause_when_tracing() {
  if (tracing()) pause_for_input();
}

}  // namespace

Matrix* matrix_st_to_vector(std::string text) {
  auto* m = new Matrix();
  // `from` marks the start of the text not read yet, so each row costs only its own length.
  size_t from = 0;
  long long p1 = 0;
  while (from < text.size() && p1 >= 0) {
    size_t open = text.find('(', from);
    size_t start = open == std::string::npos ? from : open + 1;
    size_t close = text.find(')', start);
    p1 = open == std::string::npos ? -1 : static_cast<long long>(open - from);
    long long p2 = close == std::string::npos ? -1 : static_cast<long long>(close - from);
    trace_format("pos1=%lld, pos2=%lld\n", p1, p2);
    size_t end = close == std::string::npos ? text.size() : close;
    m->push_back(row_st_to_v(text.substr(start, end - start)));
    // A row without its ")" is the last one: nothing is left to read after it.
    from = close == std::string::npos ? text.size() : close + 1;
    open = text.find('(', from);
    p1 = open == std::string::npos ? -1 : static_cast<long long>(open - from);
  }
  if (tracing()) {
    std::printf("String matrix was converted to vector:\n");
    for (const std::vector<float>* row : *m) {
      for (float f : *row) std::printf("%f\t", f);
      std::printf("\n");
    }
    std::printf("The size of this matrix is: %d\n", static_cast<int>(m->size()));
  }
  return m;
}

int non_zeros_row(const Matrix* m, int r) {
  trace_format("Veryfing the number of nonzero elements in row:%d\n", r);
  int count = 0;
  for (float f : *(*m)[static_cast<size_t>(r)]) count += f != 0.0f;
  return count;
}

int non_zeros_col(const Matrix* m, int q, int k) {
  int count = 0;
  for (int r = 0; r < k; ++r) {
    const std::vector<float>& row = *(*m)[static_cast<size_t>(r)];
    if (static_cast<size_t>(q) < row.size() && row[static_cast<size_t>(q)] != 0.0f) ++count;
  }
  return count;
}

int non_zeros_before_pos(const Matrix* m, int r, int q) {
  trace_format("Non zeros before pos (%d,%d)\n", r, q);
  int rows = static_cast<int>(m->size());
  int rank = 0;
  for (int c = 0; c < q; ++c) rank += non_zeros_col(m, c, rows);
  if (r != 0) rank += non_zeros_col(m, q, r);
  return rank;
}

CComp* create_perm_stride_comp(int n, int s) {
  CComp* c = new CComp();
  c->in_ports.resize(static_cast<size_t>(n));
  c->out_ports.resize(static_cast<size_t>(n));
  c->devices.assign(static_cast<size_t>(n), Device(DEV_PERM, 1));
  c->set_inport_std();
  if (s > 0) {
    int block = n / s;
    for (int i = 0; i < s; ++i) {
      for (int j = 0; j < block; ++j) c->out_ports[i * block + j].set(i + j * s, 0);
    }
  }
  c->vert = true;
  return c;
}

namespace {

// Frees a matrix and its rows on every way out, also when a check rejects it half way.
struct Matrix_Owner {
  Matrix* matrix;
  ~Matrix_Owner() {
    for (std::vector<float>* row : *matrix) delete row;
    delete matrix;
  }
};

}  // namespace

CComp* matrix_components(std::string text, int position) {
  check_matrix_text(text, position);
  Matrix* m = matrix_st_to_vector(text);
  Matrix_Owner owner{m};
  check_matrix(*m, position);
  int rows = static_cast<int>(m->size());
  int cols = static_cast<int>((*m)[0]->size());

  // Nonzero counts of every column and row in one pass, and where each column starts in
  // the column-major list of nonzero entries.
  std::vector<int> col_count(static_cast<size_t>(cols), 0), row_count(static_cast<size_t>(rows), 0);
  for (int r = 0; r < rows; ++r) {
    for (int q = 0; q < cols; ++q) {
      if ((*(*m)[r])[q] != 0.0f) {
        ++col_count[q];
        ++row_count[r];
      }
    }
  }
  std::vector<int> col_start(static_cast<size_t>(cols), 0);
  int total = 0;
  for (int q = 0; q < cols; ++q) {
    col_start[q] = total;
    total += col_count[q];
  }

  // Fan-out stage, column 0 first: direct_sum places its argument on the first ports.
  CComp* fan_out = nullptr;
  for (int q = cols - 1; q >= 0; --q) {
    trace_format("\n\ncreating [%d] nonzero %d\n", q, col_count[q]);
    CComp* unit = new CComp(NT_U, col_count[q], position);
    fan_out = fan_out == nullptr ? unit : fan_out->direct_sum(unit);
  }

  // Fan-in stage, row 0 first.
  CComp* fan_in = nullptr;
  for (int r = rows - 1; r >= 0; --r) {
    if (tracing()) {
      std::printf("Veryfing the number of nonzero elements in row:%d\n", r);
      std::printf("\n\ncreating [%d] nonzero %d\n", r, row_count[r]);
    }
    CComp* unit = new CComp(NT_UT, row_count[r], position);
    fan_in = fan_in == nullptr ? unit : fan_in->direct_sum(unit);
  }
  trace_format("This is the initial component: \n");

  // The nonzero values in row-major order scale the reordered copies.
  trace_format("matrix has size %d\n", rows);
  std::vector<float> values;
  values.reserve(static_cast<size_t>(total));
  for (int r = 0; r < rows; ++r) {
    trace_format("row vector  has size %d\n", cols);
    for (float f : *(*m)[r]) {
      if (f == 0.0f) continue;
      values.push_back(f);
      trace_format("pushed:%f\n", f);
    }
  }
  trace_format("Finished creating the nz vector, size %d\n", static_cast<int>(values.size()));
  CComp* scaling = new CComp(NT_TWIDDLE, &values, position);

  CComp* reorder = create_perm_stride_comp(total, 1);
  if (tracing()) {
    std::printf("total_nz: %d\n", total);
    std::printf("The size of the perm matrix is: %d\n", reorder->number_of_output_ports());
  }
  pause_when_tracing();

  // Output k of the reordering takes the copy of the k-th nonzero entry in row-major order,
  // which the fan-outs left at its column-major rank.
  std::vector<int> seen_in_col(static_cast<size_t>(cols), 0);
  int k = 0;
  for (int r = 0; r < rows; ++r) {
    trace_format("Row %d has size:%d\n", r, cols);
    for (int q = 0; q < cols; ++q) {
      float f = (*(*m)[r])[q];
      trace_format("[%d][%d]:%f\n", r, q, f);
      if (f == 0.0f) continue;
      int rank = col_start[q] + seen_in_col[q]++;
      if (tracing()) {
        std::printf("Non zeros before pos (%d,%d)\n", r, q);
        std::printf("\t\t\t\tsetting port #%d to point to %d\n", k, rank);
      }
      reorder->out_ports[k++].set(rank, 0);
    }
    pause_when_tracing();
  }
  if (tracing()) {
    for (int j = 0; j < reorder->number_of_output_ports(); ++j) {
      std::printf("Port[%d] points to %d\n", j, reorder->out_ports[j].device);
    }
  }

  CComp* result = fan_out->mult(reorder)->mult(scaling)->mult(fan_in);
  trace_format("end of matrix_compo\n");
  pause_when_tracing();
  return result;
}
