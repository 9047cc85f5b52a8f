// A step's failure as a value: what the run writes before it ends, and the status it ends with.
// The steps of the way from formula to graph return a Result; one place prints the failure and ends
// the run.
#ifndef VEXA_UTIL_FAILURE_H_
#define VEXA_UTIL_FAILURE_H_

#include <cassert>
#include <string>
#include <utility>
#include <variant>

/// Why a step gave up: the line for standard output, the detail line for standard error (empty: none)
/// and the exit status.
struct Failure {
  std::string out;
  std::string detail;
  int status = 1;
};

/// The value of a step, or the failure that stopped it.
template <class T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  Result(Failure failure) : value_(std::move(failure)) {}

  bool ok() const { return value_.index() == 0; }
  explicit operator bool() const { return ok(); }
  /// The value; only when ok().
  T& operator*() {
    assert(ok() && "a failed step has no value");
    return std::get<0>(value_);
  }
  const T& operator*() const {
    assert(ok() && "a failed step has no value");
    return std::get<0>(value_);
  }
  T* operator->() { return &**this; }
  const T* operator->() const { return &**this; }
  /// The failure; only when !ok().
  const Failure& failure() const {
    assert(!ok() && "a step that succeeded has no failure");
    return std::get<1>(value_);
  }

 private:
  std::variant<T, Failure> value_;
};

/// A step that returns nothing but may fail.
struct Done {};
using Status = Result<Done>;
inline Status done() { return Done{}; }

#endif  // VEXA_UTIL_FAILURE_H_
