// How long each phase of a run took, in the order the phases ran, for the run's report.
#ifndef VEXA_UTIL_PHASE_TIMES_H_
#define VEXA_UTIL_PHASE_TIMES_H_

#include <chrono>
#include <string>
#include <vector>

/// The phases of one run and their wall-clock seconds; owned by the run and handed down the steps.
struct PhaseTimes {
  struct Phase {
    std::string name;
    double seconds = 0;
  };
  /// When the run began.
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::vector<Phase> phases;

  /// Seconds since the run began.
  double elapsed() const;
};

/// Times one phase, from its making to end() or its destruction, and adds it to `times` (nothing
/// when `times` is null).
class PhaseTimer {
 public:
  PhaseTimer(PhaseTimes* times, std::string name);
  ~PhaseTimer() { end(); }
  PhaseTimer(const PhaseTimer&) = delete;
  PhaseTimer& operator=(const PhaseTimer&) = delete;
  /// Ends the phase now; later calls do nothing.
  void end();

 private:
  PhaseTimes* times_;
  std::string name_;
  std::chrono::steady_clock::time_point begun_;
};

#endif  // VEXA_UTIL_PHASE_TIMES_H_
