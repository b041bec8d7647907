/*
 * A mutex-guarded flag with a condition variable makes the one-shot signal; the real clock sleeps
 * the calling thread and waits on that signal in real time.
 */
#include "app/clock.hpp"

#include <thread>

namespace app {

void OneShotSignal::fire() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    fired_ = true;
  }
  changed_.notify_all();
}

bool OneShotSignal::fired() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fired_;
}

bool OneShotSignal::waitFor(Duration timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate returns at once when the signal has already fired and ignores spurious wake-ups;
  // wait_for's result is the predicate's final value.
  return changed_.wait_for(lock, timeout, [this] { return fired_; });
}

namespace {

class RealClock final : public Clock {
 public:
  SteadyTime now() override { return std::chrono::steady_clock::now(); }
  void sleepFor(Duration duration) override { std::this_thread::sleep_for(duration); }
  bool waitFor(OneShotSignal& signal, Duration timeout) override { return signal.waitFor(timeout); }
};

}  // namespace

Clock& realClock() {
  static RealClock clock;
  return clock;
}

}  // namespace app
