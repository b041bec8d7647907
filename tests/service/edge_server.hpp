// A small HTTP server on 127.0.0.1 that plays the pairing service's edge
// cases for the callServer tests (Linux client in-process, Windows client
// under Wine). It lives until the test process ends.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "web/http_reply.hpp"
#include "web/http_server.hpp"
#include "web/json.hpp"

namespace edge {

inline constexpr std::size_t kMiB = 1024 * 1024;

// What the server saw of the last request to "/api/echo".
struct Seen {
  std::string method, path, body, contentType, userAgent, acceptEncoding;
  std::vector<std::string> headerNames;
};

class Server {
 public:
  static Server& instance() {
    static Server* server = new Server();  // serving threads outlive every test
    return *server;
  }

  std::string base() const { return "http://" + listener_.address(); }
  // An address where nothing listens.
  std::string closedBase() const { return "http://127.0.0.1:" + std::to_string(closedPort_); }
  // Answers the head and part of a body, then goes silent.
  std::string stallingBase() const { return "http://127.0.0.1:" + std::to_string(stallPort_); }
  // Accepts connections and never answers.
  std::string silentBase() const { return "http://127.0.0.1:" + std::to_string(silentPort_); }

  Seen lastSeen() {
    std::lock_guard lock(mu_);
    return seen_;
  }
  void forget() {
    std::lock_guard lock(mu_);
    seen_ = {};
  }

 private:
  Server() {
    router_.handle("/api/echo", [this](web::Response& out, const web::Request& in) {
      {
        std::lock_guard lock(mu_);
        seen_ = {in.method, in.path, in.body, in.header("Content-Type"), in.header("User-Agent"),
                 in.header("Accept-Encoding"), {}};
        for (const auto& header : in.headers) seen_.headerNames.push_back(header.first);
      }
      web::replyJSON(out, json::Value::parse(
                              R"({"ok":true,"error":"","endReason":"echo","session":{"code":"1234","status":"waiting",)"
                              R"("device":{"name":"Galaxy","brand":"Samsung","mode":"ADB","vid":"04E8","pid":"6860"},)"
                              R"("pc":"PC-1","techName":"","joinedAt":1700000000123}})"));
    });
    router_.handle("/api/empty404", [](web::Response& out, const web::Request&) { out.status = 404; });
    router_.handle("/api/fail500", [](web::Response& out, const web::Request&) {
      web::replyJSON(out, json::Value::parse(R"({"ok":false,"error":"server"})"), 500);
    });
    router_.handle("/api/null", [](web::Response& out, const web::Request&) { out.body = "null"; });
    router_.handle("/api/nulldevice", [](web::Response& out, const web::Request&) {
      out.body = R"({"ok":true,"session":{"code":"4321","status":"connected","device":null,"techName":"Ali"}})";
    });
    router_.handle("/api/wrongtype", [](web::Response& out, const web::Request&) { out.body = R"({"ok":"yes"})"; });
    // Valid JSON, but longer than the 1 MiB the client reads.
    router_.handle("/api/big", [](web::Response& out, const web::Request&) {
      out.body = R"({"ok":true,"endReason":")" + std::string(kMiB, 'x') + R"("})";
    });
    // Exactly 1 MiB of valid JSON: read whole, not cut.
    router_.handle("/api/exact", [](web::Response& out, const web::Request&) {
      out.body = R"({"ok":true,"endReason":"exact"})";
      out.body.append(kMiB - out.body.size(), ' ');
    });
    router_.handle("/api/gzip", [](web::Response& out, const web::Request& in) {
      static const unsigned char packed[] = {
          0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x03, 0xab, 0x56, 0xca, 0xcf, 0x56, 0xb2, 0x2a,
          0x29, 0x2a, 0x4d, 0xd5, 0x51, 0x4a, 0xcd, 0x4b, 0x09, 0x4a, 0x4d, 0x2c, 0xce, 0xcf, 0x53, 0xb2, 0x52,
          0x4a, 0xaf, 0xca, 0x2c, 0x50, 0xaa, 0x05, 0x00, 0x1c, 0x78, 0xfb, 0x45, 0x1e, 0x00, 0x00, 0x00};
      // A client that does not announce gzip gets the same object uncompressed,
      // as from any server (Wine's WinHTTP cannot decompress).
      if (in.header("Accept-Encoding").find("gzip") == std::string::npos) {
        out.body = R"({"ok":true,"endReason":"gzip"})";
        return;
      }
      out.setHeader("Content-Encoding", "gzip");
      out.body.assign(reinterpret_cast<const char*>(packed), sizeof packed);
    });
    router_.handle("/api/redirect307", [](web::Response& out, const web::Request&) {
      out.status = 307;
      out.setHeader("Location", "/api/echo");
      out.body = "{}";
    });
    router_.handle("/api/redirect302", [](web::Response& out, const web::Request&) {
      out.status = 302;
      out.setHeader("Location", "echo");  // relative to the current path
      out.body = "{}";
    });
    router_.handle("/api/loop", [](web::Response& out, const web::Request&) {
      out.status = 307;
      out.setHeader("Location", "/api/loop");
      out.body = "{}";
    });
    listener_.open("127.0.0.1", 0);
    std::thread([this] { web::HttpServer(router_).serve(listener_); }).detach();

    {
      web::Listener probe;  // opened and closed again: nothing listens there afterwards
      probe.open("127.0.0.1", 0);
      closedPort_ = probe.port();
    }
    stallPort_ = rawServer([](boost::asio::ip::tcp::socket& socket) {
      const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"ok\"";
      boost::asio::write(socket, boost::asio::buffer(head));
    });
    silentPort_ = rawServer([](boost::asio::ip::tcp::socket&) {});
  }

  // Serves each connection with `act`, then holds it open, silent, until the
  // peer goes away.
  unsigned short rawServer(std::function<void(boost::asio::ip::tcp::socket&)> act) {
    namespace net = boost::asio;
    auto context = std::make_shared<net::io_context>();
    auto acceptor = std::make_shared<net::ip::tcp::acceptor>(
        *context, net::ip::tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
    const unsigned short port = acceptor->local_endpoint().port();
    std::thread([context, acceptor, act] {
      for (;;) {
        auto socket = std::make_shared<net::ip::tcp::socket>(*context);
        boost::system::error_code ec;
        acceptor->accept(*socket, ec);
        if (ec) return;
        std::thread([socket, act] {
          boost::system::error_code ignored;
          act(*socket);
          char sink[4096];
          while (socket->read_some(net::buffer(sink), ignored) > 0) {
          }
        }).detach();
      }
    }).detach();
    return port;
  }

  web::Router router_;
  web::Listener listener_;
  unsigned short closedPort_ = 0, stallPort_ = 0, silentPort_ = 0;
  std::mutex mu_;  // guards seen_
  Seen seen_;
};

// The table both clients are held to: calling `path` (with a pingReply to
// fill, or without one) yields `status` and `error` ("" none, "*" any error).
struct Case {
  const char* path;
  bool withReply;
  int status;
  const char* error;
  bool ok;                // the decoded reply's `ok`
  const char* endReason;  // the decoded reply's `endReason`
};

inline const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      {"echo", true, 200, "", true, "echo"},
      {"empty404", true, 404, "bad server reply", false, ""},
      {"empty404", false, 404, "", false, ""},
      {"fail500", true, 500, "", false, ""},
      {"null", true, 200, "", false, ""},
      {"nulldevice", true, 200, "", true, ""},
      {"wrongtype", true, 200, "bad server reply", false, ""},
      {"big", true, 200, "bad server reply", false, ""},
      {"big", false, 200, "", false, ""},
      {"exact", true, 200, "", true, "exact"},
      {"gzip", true, 200, "", true, "gzip"},
      {"redirect307", true, 200, "", true, "echo"},
      {"redirect302", true, 200, "", true, "echo"},
      {"loop", true, 0, "*", false, ""},
  };
  return table;
}

// The request body every case sends: a customer keep-alive without a device.
inline const char* kRequestBody = R"({"code":"1234","device":null,"token":"t0k"})";

}  // namespace edge
