/*
 * Keeps every pairing session in a map from four-digit code to live state, guarded by one mutex,
 * and writes each change through to the Store. A customer start creates a waiting session, and a
 * technician join with the right key and code makes it connected. Either side ending the session,
 * or falling silent past its timeout, marks it ended; a waiting session whose customer goes silent
 * becomes dropped. Timeouts are applied lazily on every code lookup and also by sweep(), which
 * erases ended and dropped sessions after endedKeep. Only SHA-256 digests of tokens are kept, and
 * they are compared in constant time.
 */
#include "server/sessions.hpp"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <algorithm>

#include "platform/system.hpp"

namespace pairing {
namespace {

constexpr const char* kWaiting = "waiting";
constexpr const char* kConnected = "connected";
constexpr const char* kEnded = "ended";
// A waiting session whose customer left: forgotten at once for both sides
// (404, "bad_code"), but its code is not handed out again until the ended
// sessions' keep time has passed.
constexpr const char* kDropped = "dropped";

// Digests the exact bytes of text. Used for tokens and the technician key, so neither is stored or
// compared in clear.
Digest sha256(std::string_view text) {
  Digest digest{};
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
  return digest;
}

// CRYPTO_memcmp takes the same time wherever the digests differ, so timing does not show how much
// of a token matched.
bool sameDigest(const Digest& a, const Digest& b) { return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0; }

// 128 random bits as 32 lower-case hexadecimal digits.
Error newToken(std::string& token) {
  // On failure, token is left untouched. Each byte gives two digits, high nibble first: 0x3f gives
  // "3f".
  unsigned char bytes[16];
  if (Error error = platform::secureRandom(bytes, sizeof bytes)) return error;
  static constexpr char hex[] = "0123456789abcdef";
  token.clear();
  for (unsigned char byte : bytes) {
    token += hex[byte >> 4];
    token += hex[byte & 15];
  }
  return std::nullopt;
}

bool isCode(const std::string& code) {
  // Requires exactly four ASCII digits, so "123" or "12a4" is refused before any lookup.
  return code.size() == 4 && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Outcome failure(int status, const char* word) {
  // The result word also serves as the metrics result that the route wrapper counts.
  return {status, json::toValue(service::okReply{.OK = false, .Error = word}), word};
}

std::optional<detect::usbDevice> cutDevice(const std::optional<detect::usbDevice>& device) {
  // Each of the five fields is capped separately, and a missing device stays missing.
  if (!device) return std::nullopt;
  return detect::usbDevice{cutBytes(device->Name, kMaxDeviceFieldBytes), cutBytes(device->Brand, kMaxDeviceFieldBytes),
                           cutBytes(device->Mode, kMaxDeviceFieldBytes), cutBytes(device->VID, kMaxDeviceFieldBytes),
                           cutBytes(device->PID, kMaxDeviceFieldBytes)};
}

}  // namespace

std::string cutBytes(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  // The cut always lands on a UTF-8 boundary. With maxBytes 1, "é" (two bytes) gives "", because
  // text[1] is a continuation byte.
  std::size_t end = maxBytes;
  // Back off to the lead byte of the character that the cut falls into.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

// Counts characters by their lead bytes and skips continuation bytes. For "añb" with maxChars 2,
// the cut falls before "b" and keeps both bytes of "ñ".
std::string cutChars(std::string_view text, std::size_t maxChars) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars == maxChars) return std::string(text.substr(0, i));
    ++chars;
  }
  return std::string(text);
}

Sessions::Sessions(const Config& config, Store& store, Clock& clock, Metrics& metrics, EventLog log)
    : config_(config), store_(store), clock_(clock), metrics_(metrics), log_(std::move(log)) {
  // The key is digested once here. techJoin refuses before any comparison when no key is set.
  techKeyDigest_ = sha256(config_.techKey);
}

Error Sessions::load() {
  std::lock_guard lock(mu_);
  // Every loaded session gets fresh timers starting now. After a restart, each side therefore has
  // a full timeout to ping again, and ended sessions get a full keep time.
  const auto now = clock_.now();
  return store_.loadAll([&](StoredSession&& stored) {
    Live live;
    live.stored = std::move(stored);
    live.customerSeen = live.techSeen = live.endedAt = now;
    // Copied before the record is moved into the table.
    const std::string code = live.stored.code;
    sessions_[code] = std::move(live);
  });
}

void Sessions::persist(const Live& live) {
  // A store failure is only logged; the in-memory change stands and the caller still succeeds.
  if (Error error = store_.save(live.stored)) log_("store error for code " + live.stored.code + ": " + *error);
}

Sessions::Table::iterator Sessions::find(const std::string& code) {
  // Returns end for malformed codes, unknown codes, sessions that expire() erased and dropped
  // sessions, so callers cannot tell these cases apart.
  if (!isCode(code)) return sessions_.end();
  auto it = sessions_.find(code);
  if (it == sessions_.end() || !expire(it)) return sessions_.end();
  return it;
}

void Sessions::end(Live& live, const char* reason) {
  live.stored.status = kEnded;
  live.stored.endReason = reason;
  live.endedAt = clock_.now();
  persist(live);
  log_("ended code " + live.stored.code + " reason=" + reason);
}

bool Sessions::expire(Table::iterator it) {
  Live& live = it->second;
  const auto now = clock_.now();
  const auto customerLimit = std::chrono::seconds(config_.customerTimeout);
  const std::string& status = live.stored.status;
  // status refers into the record, so the checks below see any change made here. The customer
  // limit is checked before the technician's, so when both sides are silent the reason is
  // customer_left.
  if (status == kWaiting && now - live.customerSeen > customerLimit) {
    live.stored.status = kDropped;
    live.endedAt = now;
    persist(live);
    log_("expired code " + live.stored.code + " (customer left while waiting)");
  } else if (status == kConnected && now - live.customerSeen > customerLimit) {
    end(live, "customer_left");
  } else if (status == kConnected && now - live.techSeen > std::chrono::seconds(config_.techTimeout)) {
    end(live, "tech_left");
  }
  // A session changed just above has endedAt at or after now, so it survives this call. With
  // endedKeep 600, a session ended at time t is erased by the first lookup or sweep after t + 600
  // s.
  if ((status == kEnded || status == kDropped) && now - live.endedAt > std::chrono::seconds(config_.endedKeep)) {
    if (Error error = store_.remove(live.stored.code)) log_("store error for code " + live.stored.code + ": " + *error);
    log_("forgot code " + live.stored.code);
    sessions_.erase(it);
    return false;
  }
  // True means the session is still usable. A dropped session stays in the table only to keep its
  // code from being reused.
  return status != kDropped;
}

bool Sessions::nonceCode(std::string& code) {
  // Uniform over 0000..9999: 16-bit draws at or above 60000 are thrown away.
  auto taken = [&](unsigned value) {
    char text[5];
    std::snprintf(text, sizeof text, "%04u", value);
    // On success, code is left holding the free candidate.
    code = text;
    auto it = sessions_.find(code);
    if (it == sessions_.end()) return false;
    expire(it);  // a session past its keep time frees its code here
    // Checked again because expire() may have erased the entry. A dropped or ended session still
    // within its keep time holds its code.
    return sessions_.count(code) != 0;
  };
  for (int attempt = 0; attempt < 64; ++attempt) {
    std::uint16_t draw = 0;
    // A failing random source also yields false, which customerStart reports as busy.
    if (platform::secureRandom(&draw, sizeof draw)) return false;
    // 60000 is the largest multiple of 10000 below 65536, so each code is reached by exactly six
    // draw values.
    if (draw >= 60000) continue;
    if (!taken(draw % 10000)) return true;
  }
  // Nearly full: walk the whole range from a random place.
  std::uint16_t start = 0;
  if (platform::secureRandom(&start, sizeof start)) return false;
  // i takes 10000 steps modulo 10000, so every code is tried once. False means every code is held.
  for (unsigned i = 0; i < 10000; ++i)
    if (!taken((start + i) % 10000)) return true;
  return false;
}

service::session Sessions::view(const Live& live) const {
  // Exposes only public fields: no token digests and no end reason, which pingOutcome adds
  // separately.
  const auto& s = live.stored;
  return service::session{.Code = s.code,
                          .Status = s.status,
                          .Device = s.device,
                          .PC = s.pc,
                          .TechName = s.techName,
                          .JoinedAt = s.joinedAt};
}

Outcome Sessions::customerStart(const service::startRequest& request) {
  std::string token;
  // The token is drawn before the lock is taken, which keeps the random-source call out of the
  // critical section.
  if (newToken(token)) return failure(500, "server");
  std::lock_guard lock(mu_);
  Live live;
  if (!nonceCode(live.stored.code)) return failure(503, "busy");
  live.stored.status = kWaiting;
  live.stored.customerHash = sha256(token);
  live.stored.pc = cutBytes(request.PC, kMaxPcBytes);
  live.stored.device = cutDevice(request.Device);
  live.customerSeen = live.techSeen = clock_.now();
  // The session is saved before it enters the table, so a store failure leaves nothing in memory.
  if (Error error = store_.save(live.stored)) {
    log_("store error for a new code: " + *error);
    return failure(500, "server");
  }
  const std::string code = live.stored.code;
  sessions_[code] = std::move(live);
  log_("started code " + code);
  return {200, json::toValue(service::startReply{.OK = true, .Code = code, .Token = token, .Error = ""}), "ok"};
}

Sessions::Live* Sessions::owned(const std::string& code, Side side, const std::string& token, Outcome& refusal) {
  auto it = find(code);
  // A missing code gives 404 not_found, and a wrong token gives 403 bad_token. Ended sessions
  // within their keep time are still returned, so pings can read the end reason.
  if (it == sessions_.end()) {
    refusal = failure(404, "not_found");
    return nullptr;
  }
  Live& live = it->second;
  const Digest digest = sha256(token);
  // A waiting session has no technician digest, so no technician token can prove it.
  const bool proven = side == Side::customer
                          ? sameDigest(live.stored.customerHash, digest)
                          : live.stored.techHash && sameDigest(*live.stored.techHash, digest);
  if (!proven) {
    refusal = failure(403, "bad_token");
    return nullptr;
  }
  return &live;
}

Outcome Sessions::pingOutcome(const Live& live) const {
  const service::pingReply reply{
      .OK = true, .Error = "", .Session = view(live), .EndReason = live.stored.endReason};
  return {200, json::toValue(reply), "ok"};
}

Outcome Sessions::customerPing(const service::customerPingRequest& request) {
  std::lock_guard lock(mu_);
  Outcome refusal;
  Live* live = owned(request.Code, Side::customer, request.Token, refusal);
  if (!live) return refusal;
  // An ended session's timers are not refreshed, so it keeps ageing toward removal even while
  // pinged.
  if (live->stored.status != kEnded) {
    live->customerSeen = clock_.now();
    auto device = cutDevice(request.Device);
    // Written to the store only when the device report changes, not on every ping.
    if (device != live->stored.device) {
      live->stored.device = std::move(device);
      persist(*live);
    }
  }
  return pingOutcome(*live);
}

Outcome Sessions::customerEnd(const service::customerEndRequest& request) {
  std::lock_guard lock(mu_);
  Outcome refusal;
  Live* live = owned(request.Code, Side::customer, request.Token, refusal);
  if (!live) return refusal;
  // Ending twice succeeds and keeps the first reason.
  if (live->stored.status != kEnded) end(*live, "customer_ended");
  return {200, json::toValue(service::okReply{.OK = true, .Error = ""}), "ok"};
}

bool Sessions::lockedOut(const std::string& address, Clock::TimePoint now) {
  auto it = failures_.find(address);
  return it != failures_.end() && now < it->second.lockedUntil;
}

void Sessions::countFailure(const std::string& address, Clock::TimePoint now) {
  metrics_.countFailedJoin();
  Failures& record = failures_[address];
  // Failures older than kFailureWindow are dropped first, so only those inside the window count
  // toward kMaxFailedJoins.
  std::erase_if(record.times, [&](Clock::TimePoint t) { return now - t >= kFailureWindow; });
  record.times.push_back(now);
  if (static_cast<int>(record.times.size()) >= kMaxFailedJoins) {
    // Reaching the limit clears the history, so the address starts from zero once the lockout
    // ends.
    record.times.clear();
    record.lockedUntil = now + kLockout;
    metrics_.countLockout();
    log_("locked out " + address + " after " + std::to_string(kMaxFailedJoins) + " failed joins");
  }
}

Outcome Sessions::techJoin(const service::techJoinRequest& request, const std::string& clientAddress) {
  if (config_.techKey.empty()) return failure(503, "server_no_key");
  const Digest keyDigest = sha256(request.Key);
  std::string token;
  if (newToken(token)) return failure(500, "server");

  std::lock_guard lock(mu_);
  const auto now = clock_.now();
  // A locked-out address is refused before its key is checked, and these refusals are not counted
  // as failures.
  if (lockedOut(clientAddress, now)) return failure(429, "too_many");
  // The key is checked before the code, so a caller without the key learns nothing about which
  // codes exist.
  if (!sameDigest(keyDigest, techKeyDigest_)) {
    countFailure(clientAddress, now);
    return failure(403, "bad_key");
  }
  auto it = find(request.Code);
  // An unknown, dropped or ended code counts as a failure, just like a wrong key. A connected
  // session answers busy_session without counting a failure.
  if (it == sessions_.end() || it->second.stored.status == kEnded) {
    countFailure(clientAddress, now);
    return failure(404, "bad_code");
  }
  Live& live = it->second;
  if (live.stored.status == kConnected) return failure(409, "busy_session");

  // The change is built on a copy and committed only after the store accepts it, so a failed save
  // leaves the session waiting.
  StoredSession joined = live.stored;
  joined.status = kConnected;
  joined.techHash = sha256(token);
  joined.techName = cutChars(request.Name, kMaxNameChars);
  // Wall-clock milliseconds, because this time stamp goes to the tools; every timeout uses the
  // monotonic clock.
  joined.joinedAt = clock_.wallMs();
  if (Error error = store_.save(joined)) {
    log_("store error for code " + joined.code + ": " + *error);
    return failure(500, "server");
  }
  live.stored = std::move(joined);
  // The technician timeout starts counting from the join.
  live.techSeen = now;
  log_("joined code " + live.stored.code);
  const service::joinReply reply{.OK = true, .Error = "", .TechToken = token, .Session = view(live)};
  return {200, json::toValue(reply), "ok"};
}

Outcome Sessions::techPing(const service::techRequest& request) {
  std::lock_guard lock(mu_);
  Outcome refusal;
  Live* live = owned(request.Code, Side::tech, request.TechToken, refusal);
  if (!live) return refusal;
  if (live->stored.status != kEnded) live->techSeen = clock_.now();
  return pingOutcome(*live);
}

Outcome Sessions::techEnd(const service::techRequest& request) {
  std::lock_guard lock(mu_);
  Outcome refusal;
  Live* live = owned(request.Code, Side::tech, request.TechToken, refusal);
  if (!live) return refusal;
  // As in customerEnd, a repeated end succeeds and keeps the first reason.
  if (live->stored.status != kEnded) end(*live, "tech_ended");
  return {200, json::toValue(service::okReply{.OK = true, .Error = ""}), "ok"};
}

void Sessions::sweep() {
  std::lock_guard lock(mu_);
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    // next is taken first because expire() may erase the current entry, which invalidates only
    // that iterator.
    auto next = std::next(it);
    expire(it);
    it = next;
  }
  const auto now = clock_.now();
  std::erase_if(failures_, [&](const auto& entry) {
    const Failures& record = entry.second;
    // A record is removed once its lockout has passed and its last failure is outside the window,
    // so a locked address is never forgotten early.
    return now >= record.lockedUntil && (record.times.empty() || now - record.times.back() >= kFailureWindow);
  });
}

std::map<std::string, std::int64_t> Sessions::countByStatus() {
  // Seeded with zeros so all three gauges appear even when there are no sessions; dropped sessions
  // are never reported.
  std::map<std::string, std::int64_t> counts{{kWaiting, 0}, {kConnected, 0}, {kEnded, 0}};
  std::lock_guard lock(mu_);
  for (const auto& [code, live] : sessions_)
    if (live.stored.status != kDropped) ++counts[live.stored.status];
  return counts;
}

}  // namespace pairing
