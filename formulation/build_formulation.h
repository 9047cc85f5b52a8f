// Radix-2 FFT formulas written as text in the formula language.
#ifndef VEXA_FORMULATION_BUILD_FORMULATION_H_
#define VEXA_FORMULATION_BUILD_FORMULATION_H_

#include <string>
#include <vector>

/// 2 to the power k; 1 for k of 0 or below.
int power_of_two(int k);
/// Floor of log2 n; -1 for 0 and for negative n.
int floor_log2(int n);
/// Decimal text of 2 to the power k.
std::string power_of_two_text(int k);
/// "DFT_{n}", or "(DFT_{n}\otimes I_{m})" when m is not 1.
std::string dft_block(int n, int m);
/// Stride-s reading order of 0 ... n-1.
std::vector<int> stride_order(int n, int s);
/// That order as a permutation literal in cycle form ("[" n "]" when s does not divide n).
std::string stride_permutation_literal(int n, int s);

/// True when `type` names one of the five algorithms.
bool is_known_formulation_type(const std::string& type);
/// The formula of algorithm `type` for `size` points, or the empty text for an unknown type.
std::string build_formulation(const std::string& type, int size);
/// Cooley-Tukey formula for `size` points; writes its "Cooley Tukey st:" line.
std::string cooley_tukey(int size);
/// Gentleman-Sande formula for `size` points; writes its "GS st:" line.
std::string gentleman_sande(int size);
/// Stockham formula for `size` points; writes its "Stockham st:" line.
std::string stockham(int size);
/// Transposed Stockham formula for `size` points; writes its "Tranposed_Stockham st:" line.
std::string transposed_stockham(int size);
/// Pease formula for `size` points; writes its "Pease st:" line.
std::string pease(int size);

#endif  // VEXA_FORMULATION_BUILD_FORMULATION_H_
