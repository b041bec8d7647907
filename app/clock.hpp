// The monotonic clock and the sleeps of the run loop and the agents, behind a
// seam so that tests can drive them without waiting out real minutes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace app {

using SteadyTime = std::chrono::steady_clock::time_point;
using Duration = std::chrono::steady_clock::duration;

// A signal that fires once and then stays fired.
class OneShotSignal {
 public:
  void fire();
  bool fired() const;
  // Waits in real time until fired or the time is up; true when fired.
  bool waitFor(Duration timeout);

 private:
  mutable std::mutex mutex_;  // guards fired_
  std::condition_variable changed_;
  bool fired_ = false;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual SteadyTime now() = 0;
  virtual void sleepFor(Duration duration) = 0;
  // Waits until the signal fires or the time is up; true when it fired.
  virtual bool waitFor(OneShotSignal& signal, Duration timeout) = 0;
};

// The process's real steady clock.
Clock& realClock();

}  // namespace app
