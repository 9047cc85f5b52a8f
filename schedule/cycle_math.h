// Cycle arithmetic of the scheduler. Figures are 64-bit and never wrap: a sum or product past the
// largest figure a schedule file holds becomes kCycleOverflow and stays so through later sums and
// maxima, and the scheduler refuses such a schedule instead of writing wrong cycles.
#ifndef VEXA_SCHEDULE_CYCLE_MATH_H_
#define VEXA_SCHEDULE_CYCLE_MATH_H_

#include <cstdint>
#include <limits>

/// Stands for a figure too large to be written; every real figure is below it.
constexpr int64_t kCycleOverflow = std::numeric_limits<int64_t>::max();
/// The largest cycle figure a schedule may have.
constexpr int64_t kLargestCycle = kCycleOverflow - 1;

/// a + b for figures of 0 or more, or kCycleOverflow when it does not fit.
inline int64_t add_cycles(int64_t a, int64_t b) {
  int64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) || sum == kCycleOverflow ? kCycleOverflow : sum;
}

/// a * b for figures of 0 or more, or kCycleOverflow when it does not fit.
inline int64_t multiply_cycles(int64_t a, int64_t b) {
  int64_t product = 0;
  return __builtin_mul_overflow(a, b, &product) || product == kCycleOverflow ? kCycleOverflow : product;
}

/// ceil(a / b) for a of 0 or more and b of 1 or more.
inline int64_t divide_up(int64_t a, int64_t b) { return a / b + (a % b != 0 ? 1 : 0); }

#endif  // VEXA_SCHEDULE_CYCLE_MATH_H_
