// Counters for GET /metrics (Prometheus text format). Lock-free: bumped on
// every request by every serving thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace pairing {

// The operations a request can be counted under.
enum class Operation { customerStart, customerPing, customerEnd, techJoin, techPing, techEnd, other, count };

// Every result word a reply can carry; "ok" for success.
inline constexpr std::array<std::string_view, 14> kResults = {
    "ok",       "bad_request", "not_found",     "bad_token", "bad_code", "bad_key", "too_many",
    "busy_session", "server_no_key", "busy", "server", "too_large", "method", "other"};

class Metrics {
 public:
  void countRequest(Operation operation, std::string_view result);
  void countFailedJoin() { failedJoins_.fetch_add(1, std::memory_order_relaxed); }
  void countLockout() { lockouts_.fetch_add(1, std::memory_order_relaxed); }

  // The exposition text; sessionsByStatus comes from the session table.
  std::string render(const std::map<std::string, std::int64_t>& sessionsByStatus) const;

 private:
  static constexpr std::size_t kOps = static_cast<std::size_t>(Operation::count);
  std::array<std::array<std::atomic<std::uint64_t>, kResults.size()>, kOps> requests_{};
  std::atomic<std::uint64_t> failedJoins_{0};
  std::atomic<std::uint64_t> lockouts_{0};
};

}  // namespace pairing
