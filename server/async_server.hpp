// The pairing service's HTTP(S) server: Boost.Beast, asynchronous, on a small
// pool of threads, so that thousands of idle keep-alive connections cost no
// thread each. Plain HTTP, or HTTPS (OpenSSL) when given a certificate and a
// key. Requests go to a web::Router; handlers must not block.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "web/error.hpp"
#include "web/http_server.hpp"

namespace pairing {

struct AsyncServerOptions {
  std::size_t maxHeaderBytes = 16 * 1024;
  std::size_t maxBodyBytes = 64 * 1024;
  // Time to wait for and read one request (also the idle keep-alive limit),
  // and to write one reply.
  std::chrono::seconds readTimeout{60};
  std::chrono::seconds writeTimeout{30};
  unsigned threads = 0;  // 0: one per processor
  // Fills the reply to a request that the server refuses by itself (400 an
  // unreadable request, 413 a body over the limit, 431 a head over the limit).
  std::function<void(web::Response&, int status)> refusal;
};

class AsyncServer {
 public:
  AsyncServer(const web::Router& router, AsyncServerOptions options);
  ~AsyncServer();
  AsyncServer(const AsyncServer&) = delete;
  AsyncServer& operator=(const AsyncServer&) = delete;

  // Serve HTTPS with this PEM certificate chain and private key.
  Error useTls(const std::string& certFile, const std::string& keyFile);
  Error open(const std::string& host, unsigned short port);
  unsigned short port() const;
  // "http://host:port" or "https://host:port" (IPv6 hosts in brackets).
  std::string url() const;

  // Serves until stop(); runs the pool on the calling thread and more.
  void serve();
  void stop();

  struct State;  // defined in async_server.cpp, shared with its connections

 private:
  std::unique_ptr<State> state_;
};

}  // namespace pairing
