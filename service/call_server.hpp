// callServer: the one exchange with the pairing service. One POST of a JSON
// object to <server>/api/<path>, one JSON object back. It does not retry, log
// or interpret the reply beyond decoding it; each caller decides what a status
// code means.
#pragma once

#include <string>
#include <string_view>

#include "platform/https_client.hpp"
#include "web/error.hpp"
#include "web/json.hpp"

namespace service {

struct CallResult {
  int status = 0;  // HTTP status of the reply; 0 when no reply arrived
  Error error;     // none on success
};

// The one process-wide client: 12 s per exchange, at most 10 redirects, reply
// bodies read up to 1 MiB. Made on first use; safe for concurrent calls.
platform::HttpsClient& serviceClient();

// The address of an operation: `server` without its trailing slashes, then
// "/api/", then `path`.
std::string operationURL(std::string_view server, std::string_view path);

// Sends the encoded body to the operation at the server address in force
// (app::settings().server, read anew on each call) and returns the status and
// the raw reply body. Used by callServer; exposed for the templates below.
CallResult exchange(std::string_view path, const std::string& encodedBody, std::string* replyBody, bool* cut);

// The message of a reply that came but could not be decoded.
inline constexpr const char* badServerReply = "bad server reply";

// One exchange; `reply`, when given, is zeroed first and then filled from the reply
// body whatever the status code. A body that does not decode into it (empty,
// not JSON, a member of the wrong type, cut at 1 MiB) gives (status, "bad
// server reply"). Without `reply` the body is read and discarded.
template <class Body, class Reply>
CallResult callServer(std::string_view path, const Body& body, Reply* reply) {
  if (reply) *reply = Reply{};
  const std::string encoded = json::write(json::toValue(body));
  std::string replyBody;
  bool cut = false;
  CallResult result = exchange(path, encoded, reply ? &replyBody : nullptr, &cut);
  if (result.error || !reply) return result;
  if (cut || json::read(replyBody, *reply)) {
    *reply = Reply{};
    result.error = badServerReply;
  }
  return result;
}

template <class Body>
CallResult callServer(std::string_view path, const Body& body) {
  return callServer<Body, json::Value>(path, body, nullptr);
}

}  // namespace service
