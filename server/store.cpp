/*
 * Keeps the pairing sessions in one SQLite table, one row per code. open must succeed before any
 * other call: it creates the folder and an owner-only file, turns on WAL journaling, creates the
 * table if absent, and prepares the insert-or-replace and delete statements that save and remove
 * reuse. save writes every field of a StoredSession, so saving a code again replaces its row.
 * loadAll prepares its own query each time and hands each readable row to the callback.
 */
#include "server/store.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstring>

#include "platform/files.hpp"
#include "platform/paths.hpp"
#include "web/json.hpp"

namespace pairing {
namespace {

// With a null handle there is no connection to ask for a message; sqlite3_open_v2 leaves the
// handle null only when it could not allocate one.
std::string sqliteError(sqlite3* db, const char* what) {
  return std::string("sqlite ") + what + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
}

// The nullable columns match the optional fields (tech hash, device). IF NOT EXISTS keeps the rows
// of an existing file on every start.
const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS sessions (
  code TEXT PRIMARY KEY,
  status TEXT NOT NULL,
  customer_hash BLOB NOT NULL,
  tech_hash BLOB,
  pc TEXT NOT NULL,
  device TEXT,
  tech_name TEXT NOT NULL,
  joined_at INTEGER NOT NULL,
  end_reason TEXT NOT NULL
) WITHOUT ROWID;
)";

// A NULL column reads as an empty string. The length comes from sqlite3_column_bytes, called after
// the text so that it counts the converted bytes.
std::string columnText(sqlite3_stmt* statement, int column) {
  const auto* text = sqlite3_column_text(statement, column);
  return text ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(statement, column)) : "";
}

// Only a value of exactly 32 bytes is copied. NULL reports 0 bytes and gives false, which leaves
// the digest as it was.
bool columnDigest(sqlite3_stmt* statement, int column, Digest& digest) {
  if (sqlite3_column_bytes(statement, column) != static_cast<int>(digest.size())) return false;
  std::memcpy(digest.data(), sqlite3_column_blob(statement, column), digest.size());
  return true;
}

}  // namespace

// Statements are finalized before the connection closes. Finalizing a null statement does nothing,
// so a half-finished open is torn down as well.
Store::~Store() {
  sqlite3_finalize(save_);
  sqlite3_finalize(remove_);
  if (db_) sqlite3_close(db_);
}

Error Store::open(const std::string& dataDir) {
  if (Error error = platform::makeDirs(dataDir)) return "data folder " + dataDir + ": " + *error;
  const std::string path = platform::joinPath(dataDir, "pairing.db");
  // Created owner-only before SQLite opens it; its -wal and -shm files take
  // the same permissions.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return "open " + path + ": " + std::strerror(errno);
  ::close(fd);
  // Without SQLITE_OPEN_CREATE the file must already exist, which the step above ensures. NOMUTEX
  // drops the connection's own locking, so callers must serialise access.
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
    return sqliteError(db_, "open");
  // Waits up to 5000 ms for a lock held by another connection before a call fails as busy.
  sqlite3_busy_timeout(db_, 5000);
  // WAL with synchronous=NORMAL: a commit is in the log before the call
  // returns, so a killed process loses nothing; only a power cut may lose
  // the last commits.
  const char* setup = "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;";
  if (sqlite3_exec(db_, setup, nullptr, nullptr, nullptr) != SQLITE_OK) return sqliteError(db_, "setup");
  if (sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) return sqliteError(db_, "schema");
  if (sqlite3_prepare_v2(db_,
                         "INSERT OR REPLACE INTO sessions (code, status, customer_hash, tech_hash, pc, device, "
                         "tech_name, joined_at, end_reason) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                         -1, &save_, nullptr) != SQLITE_OK)
    return sqliteError(db_, "prepare");
  if (sqlite3_prepare_v2(db_, "DELETE FROM sessions WHERE code = ?1", -1, &remove_, nullptr) != SQLITE_OK)
    return sqliteError(db_, "prepare");
  return std::nullopt;
}

// SQLITE_TRANSIENT makes SQLite copy each value. This matters for the device JSON, whose string is
// destroyed at the end of its block, before the step runs.
Error Store::save(const StoredSession& s) {
  sqlite3_reset(save_);
  sqlite3_bind_text(save_, 1, s.code.data(), static_cast<int>(s.code.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(save_, 2, s.status.data(), static_cast<int>(s.status.size()), SQLITE_TRANSIENT);
  sqlite3_bind_blob(save_, 3, s.customerHash.data(), static_cast<int>(s.customerHash.size()), SQLITE_TRANSIENT);
  if (s.techHash)
    sqlite3_bind_blob(save_, 4, s.techHash->data(), static_cast<int>(s.techHash->size()), SQLITE_TRANSIENT);
  else
    sqlite3_bind_null(save_, 4);
  sqlite3_bind_text(save_, 5, s.pc.data(), static_cast<int>(s.pc.size()), SQLITE_TRANSIENT);
  if (s.device) {
    const std::string device = json::write(json::toValue(*s.device));
    sqlite3_bind_text(save_, 6, device.data(), static_cast<int>(device.size()), SQLITE_TRANSIENT);
  } else {
    sqlite3_bind_null(save_, 6);
  }
  sqlite3_bind_text(save_, 7, s.techName.data(), static_cast<int>(s.techName.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int64(save_, 8, s.joinedAt);
  sqlite3_bind_text(save_, 9, s.endReason.data(), static_cast<int>(s.endReason.size()), SQLITE_TRANSIENT);
  const int rc = sqlite3_step(save_);
  // Resetting and clearing after the step leaves no value bound for the next call.
  sqlite3_reset(save_);
  sqlite3_clear_bindings(save_);
  return rc == SQLITE_DONE ? Error() : sqliteError(db_, "save");
}

// Deleting a code that has no row still ends in SQLITE_DONE, so it is not an error.
Error Store::remove(const std::string& code) {
  sqlite3_reset(remove_);
  sqlite3_bind_text(remove_, 1, code.data(), static_cast<int>(code.size()), SQLITE_TRANSIENT);
  const int rc = sqlite3_step(remove_);
  sqlite3_reset(remove_);
  return rc == SQLITE_DONE ? Error() : sqliteError(db_, "remove");
}

Error Store::loadAll(const std::function<void(StoredSession&&)>& each) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_,
                         "SELECT code, status, customer_hash, tech_hash, pc, device, tech_name, joined_at, "
                         "end_reason FROM sessions",
                         -1, &statement, nullptr) != SQLITE_OK)
    return sqliteError(db_, "prepare");
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    StoredSession s;
    s.code = columnText(statement, 0);
    s.status = columnText(statement, 1);
    if (!columnDigest(statement, 2, s.customerHash)) continue;  // not a row this service wrote
    Digest tech{};
    // A tech hash that is NULL or not 32 bytes leaves techHash empty.
    if (columnDigest(statement, 3, tech)) s.techHash = tech;
    s.pc = columnText(statement, 4);
    if (sqlite3_column_type(statement, 5) != SQLITE_NULL) {
      detect::usbDevice device;
      // A device whose JSON no longer decodes is dropped, and the row is still loaded without it.
      if (!json::read(columnText(statement, 5), device)) s.device = device;
    }
    s.techName = columnText(statement, 6);
    s.joinedAt = sqlite3_column_int64(statement, 7);
    s.endReason = columnText(statement, 8);
    each(std::move(s));
  }
  // The statement is finalized whichever way the loop ended; rc then tells a complete read
  // (SQLITE_DONE) from a failed step.
  sqlite3_finalize(statement);
  return rc == SQLITE_DONE ? Error() : sqliteError(db_, "load");
}

}  // namespace pairing
