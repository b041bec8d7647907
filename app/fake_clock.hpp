// A clock for tests: time moves only when the code under test sleeps or
// waits, and scheduled actions (a page contact, a closing beacon, the browser
// ending) happen at their planned instants on the way.
#pragma once

#include <functional>
#include <map>

#include "app/clock.hpp"

namespace app {

class FakeClock final : public Clock {
 public:
  SteadyTime now() override { return now_; }

  void sleepFor(Duration duration) override { advanceTo(now_ + duration); }

  bool waitFor(OneShotSignal& signal, Duration timeout) override {
    const SteadyTime end = now_ + timeout;
    while (!signal.fired()) {
      auto next = actions_.begin();
      if (next == actions_.end() || next->first > end) break;
      advanceTo(next->first);
    }
    if (signal.fired()) return true;
    advanceTo(end);
    return signal.fired();
  }

  // Runs the action when the fake time reaches start + offset.
  void at(Duration offset, std::function<void()> action) { actions_.emplace(start_ + offset, std::move(action)); }

  Duration elapsed() const { return now_ - start_; }

 private:
  void advanceTo(SteadyTime target) {
    while (!actions_.empty() && actions_.begin()->first <= target) {
      auto node = actions_.extract(actions_.begin());
      now_ = node.key();
      node.mapped()();
    }
    now_ = target;
  }

  SteadyTime start_ = SteadyTime{} + std::chrono::hours(1);
  SteadyTime now_ = start_;
  std::multimap<SteadyTime, std::function<void()>> actions_;
};

}  // namespace app
