// The pairing sessions: codes, tokens, the technician key check, the
// brute-force lockout, the lifetimes, and the durable copy in the Store.
//
// Each operation takes the decoded request and answers a status and a JSON
// object. One mutex guards the session table, the failure table and the
// Store, so that the database always holds what the table holds; nothing
// slower than a local SQLite commit happens under it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

#include "server/clock.hpp"
#include "server/config.hpp"
#include "server/metrics.hpp"
#include "server/store.hpp"
#include "service/wire.hpp"
#include "web/json.hpp"

namespace pairing {

struct Outcome {
  int status = 200;
  json::Value body;
  std::string result;  // "ok" or the error word, for the request counters
};

// Failed joins per client address before a lockout, the window they are
// counted in, and how long the lockout lasts.
inline constexpr int kMaxFailedJoins = 10;
inline constexpr std::chrono::minutes kFailureWindow{10};
inline constexpr std::chrono::minutes kLockout{10};

// Length limits of the texts the service keeps.
inline constexpr std::size_t kMaxPcBytes = 60;
inline constexpr std::size_t kMaxNameChars = 40;
inline constexpr std::size_t kMaxDeviceFieldBytes = 128;

// The longest prefix of at most maxBytes bytes that ends on a character boundary.
std::string cutBytes(std::string_view text, std::size_t maxBytes);
// The first maxChars UTF-8 characters.
std::string cutChars(std::string_view text, std::size_t maxChars);

using EventLog = std::function<void(const std::string&)>;

class Sessions {
 public:
  Sessions(const Config& config, Store& store, Clock& clock, Metrics& metrics, EventLog log);

  // Takes in what the Store holds; every session gets a fresh grace period.
  Error load();

  Outcome customerStart(const service::startRequest& request);
  Outcome customerPing(const service::customerPingRequest& request);
  Outcome customerEnd(const service::customerEndRequest& request);
  Outcome techJoin(const service::techJoinRequest& request, const std::string& clientAddress);
  Outcome techPing(const service::techRequest& request);
  Outcome techEnd(const service::techRequest& request);

  // Ends sessions whose side stopped pinging, forgets those ended long enough
  // ago, and drops stale failure records. Runs once a second.
  void sweep();

  std::map<std::string, std::int64_t> countByStatus();

 private:
  struct Live {
    StoredSession stored;
    Clock::TimePoint customerSeen{};
    Clock::TimePoint techSeen{};
    Clock::TimePoint endedAt{};
  };
  struct Failures {
    std::vector<Clock::TimePoint> times;  // within the window, oldest first
    Clock::TimePoint lockedUntil{};
  };
  using Table = std::unordered_map<std::string, Live>;

  enum class Side { customer, tech };

  // All of these need mu_ held.
  Table::iterator find(const std::string& code);
  // The session of `code` when `token` is that side's token; otherwise null,
  // with the refusal (404 "not_found" or 403 "bad_token") in `refusal`.
  Live* owned(const std::string& code, Side side, const std::string& token, Outcome& refusal);
  Outcome pingOutcome(const Live& live) const;
  bool expire(Table::iterator it);  // applies the lifetimes; false when the session is forgotten
  void end(Live& live, const char* reason);
  bool nonceCode(std::string& code);
  service::session view(const Live& live) const;
  bool lockedOut(const std::string& address, Clock::TimePoint now);
  void countFailure(const std::string& address, Clock::TimePoint now);
  void persist(const Live& live);

  const Config config_;
  Store& store_;
  Clock& clock_;
  Metrics& metrics_;
  EventLog log_;
  Digest techKeyDigest_{};

  std::mutex mu_;  // guards sessions_, failures_ and every call to store_
  Table sessions_;
  std::unordered_map<std::string, Failures> failures_;
};

}  // namespace pairing
