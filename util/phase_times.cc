/*
 * Measures phases with the steady clock, which changes to the system time do not move, and appends
 * each to the run's list when it ends.
 */
#include "util/phase_times.h"

#include <utility>

namespace {

double seconds_between(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

}  // namespace

double PhaseTimes::elapsed() const { return seconds_between(start, std::chrono::steady_clock::now()); }

PhaseTimer::PhaseTimer(PhaseTimes* times, std::string name)
    : times_(times), name_(std::move(name)), begun_(std::chrono::steady_clock::now()) {}

void PhaseTimer::end() {
  if (times_ == nullptr) return;
  times_->phases.push_back({std::move(name_), seconds_between(begun_, std::chrono::steady_clock::now())});
  // Null marks the phase as recorded, so the destructor adds nothing after an explicit end().
  times_ = nullptr;
}
