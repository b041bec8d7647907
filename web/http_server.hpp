// A small HTTP/1.1 server on Boost.Beast, shared by the local UI server and the
// pairing service: exact-path routes plus a catch-all, any method (unknown ones
// included), keep-alive, one thread per connection so that a handler may block
// (for example on a call to the pairing service) without holding up others.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web/error.hpp"

namespace web {

struct Request {
  std::string method;         // as sent: "GET", "POST", also unknown words
  std::string path;           // percent-decoded path without the query
  std::string rawQuery;       // the text after "?", undecoded
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string remoteAddress;  // the peer's IP address

  // The first value of a header, matched without regard to letter case; empty when missing.
  std::string header(std::string_view name) const;
  // The first value of a query parameter, matched exactly and percent-decoded; empty when missing.
  std::string query(std::string_view name) const;
};

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // Replaces every earlier value of the header.
  void setHeader(std::string_view name, std::string value);
  void removeHeader(std::string_view name);
  std::string header(std::string_view name) const;
};

using Handler = std::function<void(Response&, const Request&)>;

// Routes requests by exact path; the route "/" also takes every path that no
// other route matches. Routes are installed before serving starts and are read
// without a lock afterwards.
class Router {
 public:
  void handle(std::string path, Handler handler);
  void dispatch(Response& response, const Request& request) const;

 private:
  std::map<std::string, Handler> routes_;
};

struct ServerOptions {
  // Time allowed to read a request head; nothing else is limited in time.
  std::chrono::milliseconds readHeaderTimeout{std::chrono::seconds(10)};
  std::size_t maxHeaderBytes = 16 * 1024;     // a larger head gets 431
  std::size_t maxBodyBytes = 1024 * 1024;     // a larger body gets 413
};

// A TCP listener, opened before serving so that the chosen port is known.
class Listener {
 public:
  Listener();
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // Opens host:port (port 0: the system chooses one).
  Error open(const std::string& host, unsigned short port);
  // "host:port" of the open listener.
  std::string address() const;
  unsigned short port() const;

 private:
  friend class HttpServer;
  struct State;
  std::unique_ptr<State> state_;
};

class HttpServer {
 public:
  HttpServer(const Router& router, ServerOptions options = {});
  // Accepts connections until the listener fails; each connection is served on
  // a thread of its own. Returns the error that ended accepting.
  Error serve(Listener& listener);

 private:
  const Router& router_;
  ServerOptions options_;
};

// Decodes %XX escapes; with plusAsSpace also "+" as a blank (query strings).
std::string percentDecode(std::string_view text, bool plusAsSpace);

}  // namespace web
