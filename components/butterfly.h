// The butterfly matrix: fan-outs, a fixed permutation and fan-ins.
#ifndef VEXA_COMPONENTS_BUTTERFLY_H_
#define VEXA_COMPONENTS_BUTTERFLY_H_

class CComp;

/// Largest butterfly size: its tensor-product layers hold 2n ports and copy about 11n elements.
constexpr long long kMaxButterflySize = 1 << 20;

/// The permutation of 2n positions that pairs copies of y and y + n/2.
CComp* create_buttmatrix_perm_comp(int n);
/// The chain U2 ⊗ I_n, the permutation, UT2 ⊗ I_n.
CComp* create_butterflymatrix_components(int n);

#endif  // VEXA_COMPONENTS_BUTTERFLY_H_
