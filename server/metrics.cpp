/*
 * Turns the counters for each operation and result into Prometheus text exposition. countRequest
 * maps a result word to its slot in kResults and bumps one relaxed atomic, so serving threads
 * never wait on each other. render reads each counter separately, so a scrape is not one
 * consistent snapshot.
 */
#include "server/metrics.hpp"

namespace pairing {
namespace {

// Indexed by Operation, so the names must stay in the same order as the enum.
constexpr std::array<std::string_view, static_cast<std::size_t>(Operation::count)> kOperationNames = {
    "customer/start", "customer/ping", "customer/end", "tech/join", "tech/ping", "tech/end", "other"};

}  // namespace

void Metrics::countRequest(Operation operation, std::string_view result) {
  // A word not found in kResults counts under the last slot, "other"; for example "weird" lands
  // there.
  std::size_t index = kResults.size() - 1;  // "other"
  for (std::size_t i = 0; i < kResults.size(); ++i)
    if (kResults[i] == result) index = i;
  requests_[static_cast<std::size_t>(operation)][index].fetch_add(1, std::memory_order_relaxed);
}

std::string Metrics::render(const std::map<std::string, std::int64_t>& sessionsByStatus) const {
  std::string out;
  out += "# HELP pairing_sessions Sessions held by the service, by status.\n";
  out += "# TYPE pairing_sessions gauge\n";
  for (const auto& [status, count] : sessionsByStatus)
    out += "pairing_sessions{status=\"" + status + "\"} " + std::to_string(count) + "\n";
  out += "# HELP pairing_requests_total Requests by operation and result.\n";
  out += "# TYPE pairing_requests_total counter\n";
  for (std::size_t op = 0; op < kOps; ++op)
    for (std::size_t r = 0; r < kResults.size(); ++r) {
      const auto value = requests_[op][r].load(std::memory_order_relaxed);
      // Pairs that were never counted are left out rather than printed as zero.
      if (value == 0) continue;
      out += "pairing_requests_total{operation=\"" + std::string(kOperationNames[op]) + "\",result=\"" +
             std::string(kResults[r]) + "\"} " + std::to_string(value) + "\n";
    }
  out += "# HELP pairing_failed_joins_total Technician joins refused for a wrong key or code.\n";
  out += "# TYPE pairing_failed_joins_total counter\n";
  out += "pairing_failed_joins_total " + std::to_string(failedJoins_.load()) + "\n";
  out += "# HELP pairing_lockouts_total Client addresses locked out after too many failed joins.\n";
  out += "# TYPE pairing_lockouts_total counter\n";
  out += "pairing_lockouts_total " + std::to_string(lockouts_.load()) + "\n";
  return out;
}

}  // namespace pairing
