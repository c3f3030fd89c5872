#pragma once
// A time limit for waits that may be resumed after a signal or a partial result: each retry
// asks how much of the limit is left instead of starting the full time-out again.

#include <algorithm>
#include <chrono>

namespace platform {

class Deadline {
 public:
  using Clock = std::chrono::steady_clock;

  // A negative time-out never runs out.
  explicit Deadline(int timeoutMs)
      : forever_(timeoutMs < 0), at_(Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0))) {}

  // What poll() takes: -1 without a limit, else the milliseconds left, 0 once run out.
  int remainingMs() const {
    if (forever_) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(at_ - Clock::now()).count();
    return static_cast<int>(std::max<decltype(left)>(left, 0));
  }
  bool expired() const { return !forever_ && Clock::now() >= at_; }

 private:
  bool forever_;
  Clock::time_point at_;
};

}  // namespace platform
