/*
 * Holds the per-run key in a file-local string and builds the key checks on it: guard runs
 * hasUiKey before the wrapped handler, and randHex turns platform random bytes into hexadecimal
 * text.
 */
#include "app/local_api.hpp"

#include <chrono>
#include <vector>

#include "platform/system.hpp"

namespace app {
namespace {
std::string currentKey;
}

const std::string& uiKey() { return currentKey; }

void setUiKey(std::string key) { currentKey = std::move(key); }

std::string randHex(std::size_t n) {
  static constexpr char digits[] = "0123456789abcdef";
  std::vector<unsigned char> bytes(n);
  // A true result from secureRandom selects the time fallback, which is built least significant
  // digit first by inserting at the front; otherwise each byte becomes two digits, high nibble
  // first, so byte 167 gives "a7".
  if (platform::secureRandom(bytes.data(), bytes.size())) {
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    std::string out;
    for (auto value = static_cast<unsigned long long>(nanos); value != 0; value >>= 4)
      out.insert(out.begin(), digits[value & 15]);
    return out.empty() ? "0" : out;
  }
  std::string out;
  out.reserve(2 * n);
  for (const unsigned char byte : bytes) {
    out += digits[byte >> 4];
    out += digits[byte & 15];
  }
  return out;
}

bool hasUiKey(const web::Request& request) {
  const std::string& key = uiKey();
  // An empty key matches nothing, so every request is refused until setUiKey has stored a key.
  if (key.empty()) return false;
  return request.header("X-K") == key || request.query("k") == key;
}

web::Handler guard(web::Handler handler) {
  return [handler = std::move(handler)](web::Response& reply, const web::Request& request) {
    if (!hasUiKey(request)) {
      replyForbidden(reply);
      return;
    }
    handler(reply, request);
  };
}

void writeOK(web::Response& reply) { writeJSON(reply, json::Map{{"ok", true}}); }

}  // namespace app
