// Durable sessions: one SQLite database (WAL) in the data folder. Every
// change of a session is written before its reply goes out, so a killed
// service starts again with every code and token it handed out. Tokens are
// kept only as SHA-256 digests. Keep-alive times are not stored.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "detect/usb_device.hpp"
#include "web/error.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace pairing {

using Digest = std::array<unsigned char, 32>;

struct StoredSession {
  std::string code;
  std::string status;  // "waiting", "connected", "ended", or "dropped" (a waiting session whose customer left)
  Digest customerHash{};
  std::optional<Digest> techHash;
  std::string pc;
  std::optional<detect::usbDevice> device;
  std::string techName;
  std::int64_t joinedAt = 0;
  std::string endReason;
};

// Not safe for concurrent use; its owner serialises the calls.
class Store {
 public:
  Store() = default;
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Opens (and creates) <dataDir>/pairing.db, owner-only.
  Error open(const std::string& dataDir);
  Error save(const StoredSession& session);
  Error remove(const std::string& code);
  Error loadAll(const std::function<void(StoredSession&&)>& each);

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* save_ = nullptr;
  sqlite3_stmt* remove_ = nullptr;
};

}  // namespace pairing
