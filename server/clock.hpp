// The service's time: a monotonic clock for every duration (keep-alives,
// lockouts, how long an ended session is kept) and the wall clock for the
// join time stamp that crosses to the tools. Tests drive a ManualClock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace pairing {

class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~Clock() = default;
  virtual TimePoint now() = 0;
  // Milliseconds since the Unix epoch.
  virtual std::int64_t wallMs() = 0;
};

class SystemClock final : public Clock {
 public:
  TimePoint now() override { return std::chrono::steady_clock::now(); }
  std::int64_t wallMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
};

// A clock that moves only when told; safe to read from serving threads.
class ManualClock final : public Clock {
 public:
  TimePoint now() override { return TimePoint(std::chrono::milliseconds(offsetMs_.load())); }
  std::int64_t wallMs() override { return 1'700'000'000'000 + offsetMs_.load(); }
  void advance(std::chrono::milliseconds by) { offsetMs_ += by.count(); }

 private:
  std::atomic<std::int64_t> offsetMs_{1'000'000};
};

}  // namespace pairing
