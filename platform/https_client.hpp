// The outbound HTTPS client: one POST, one reply. Implemented with libcurl on
// Linux (https_client_posix.cpp) and WinHTTP on Windows (https_client_win.cpp).
//
// Both implementations hold one overall time limit per exchange (connecting,
// redirects, sending, reading the body), follow at most `maxRedirects`
// redirects (never from https to plain http), accept gzip with transparent
// decompression, verify server certificates against the system's trusted
// roots, reuse idle connections and use the proxy a user of the system
// expects. One client may be used from several threads at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "web/error.hpp"

namespace platform {

struct HttpsClientOptions {
  std::chrono::milliseconds timeout{std::chrono::seconds(12)};
  int maxRedirects = 10;
  std::size_t maxBodyBytes = 1024 * 1024;
};

struct HttpsRequest {
  std::string url;
  // Header lines set on the request besides the client's own standard ones
  // (host, content length, accepted encodings).
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

struct HttpsReply {
  int status = 0;      // HTTP status of the final reply; 0 when none arrived
  std::string body;    // at most maxBodyBytes, decompressed
  bool cut = false;    // the body went on beyond maxBodyBytes and was left unread
};

class HttpsClient {
 public:
  explicit HttpsClient(HttpsClientOptions options = {});
  ~HttpsClient();
  HttpsClient(const HttpsClient&) = delete;
  HttpsClient& operator=(const HttpsClient&) = delete;

  // POSTs the request and reads the reply into `reply`. An error with status 0
  // means that no reply arrived (bad address, transport failure, time-out,
  // failed redirect); an error with a status means the reply came but its
  // body could not be read. A body cut at maxBodyBytes is not an error.
  Error post(const HttpsRequest& request, HttpsReply& reply);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
