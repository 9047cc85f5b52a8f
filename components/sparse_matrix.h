// The explicit matrix term: a sparse matrix-vector product over its nonzero entries.
#ifndef VEXA_COMPONENTS_SPARSE_MATRIX_H_
#define VEXA_COMPONENTS_SPARSE_MATRIX_H_

#include <string>
#include <vector>

class CComp;

using Matrix = std::vector<std::vector<float>*>;

/// Reads a matrix text, row by row; the caller owns the result and its rows.
Matrix* matrix_st_to_vector(std::string text);
/// Nonzero entries of row r.
int non_zeros_row(const Matrix* m, int r);
/// Nonzero entries of column q in rows 0 to k-1.
int non_zeros_col(const Matrix* m, int q, int k);
/// Rank of entry (r, q) in column-major order of the nonzero entries.
int non_zeros_before_pos(const Matrix* m, int r, int q);
/// Stride permutation of n positions with stride s.
CComp* create_perm_stride_comp(int n, int s);
/// The chain fan-out, reordering, scaling, fan-in for a matrix text; a bad text ends the run, naming
/// `position`, the term's place in the formula.
CComp* matrix_components(std::string text, int position);

#endif  // VEXA_COMPONENTS_SPARSE_MATRIX_H_
