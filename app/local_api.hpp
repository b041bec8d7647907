// The rules every local API route shares: the key check, the JSON reply, the
// request reader and the plain-text refusals.
#pragma once

#include <string>
#include <string_view>

#include "web/http_reply.hpp"
#include "web/http_server.hpp"
#include "web/json.hpp"

namespace app {

// The per-run key: 32 lower-case hexadecimal digits, set once at start-up.
const std::string& uiKey();
void setUiKey(std::string key);

// n random bytes as 2n lower-case hexadecimal digits; if the random source
// fails, the current time in nanoseconds as hexadecimal.
std::string randHex(std::size_t n);

// True when the header "X-K" or else the query parameter "k" equals the key.
bool hasUiKey(const web::Request& request);

// Wraps a handler so that it runs only for requests that carry the key;
// others get 403 "forbidden".
web::Handler guard(web::Handler handler);

// 200 with the compact JSON text of the value and a line feed.
template <class T>
void writeJSON(web::Response& reply, const T& value) {
  web::replyJSON(reply, json::toValue(value));
}

// Decodes the first JSON value within the first 64 KiB of the body.
template <class T>
Error readJSON(const web::Request& request, T& target) {
  constexpr std::size_t limit = 64 * 1024;
  const std::string_view body(request.body.data(), std::min(request.body.size(), limit));
  return json::readFirst(body, target);
}

// The plain-text refusals of the local API.
inline void replyForbidden(web::Response& reply) { web::replyPlainError(reply, 403, "forbidden"); }
inline void replyBad(web::Response& reply) { web::replyPlainError(reply, 400, "bad"); }
inline void replyMethod(web::Response& reply) { web::replyPlainError(reply, 405, "method"); }

// The acknowledgement {"ok":true}.
void writeOK(web::Response& reply);

}  // namespace app
