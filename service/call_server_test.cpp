/*
 * Runs callServer and its helpers against a local edge test server that records the last request
 * it received and answers each test path in a prepared way. Before each test the fixture points
 * the settings at that server and clears its record, so lastSeen reflects only the current test.
 * The tests cover address joining, request encoding, headers, the shared case table, redirects,
 * failures and concurrent use. The time-limit test builds its own client with a short limit.
 */
#include "service/call_server.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/settings.hpp"
#include "service/wire.hpp"
#include "tests/service/edge_server.hpp"

namespace service {
namespace {

class CallServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The User-Agent check below expects this version after the slash.
    app::settings().version = "9.8.7";
    app::settings().server = edge::Server::instance().base();
    edge::Server::instance().forget();
  }
  static json::Value pingBody() {
    return json::toValue(json::Map{{"code", "1234"}, {"device", nullptr}, {"token", "t0k"}});
  }
};

// Any number of trailing slashes collapses to one before "api", and a path that is already part of
// the server base is kept.
TEST(OperationURL, KeepsOneSlashBeforeApi) {
  for (const char* server : {"https://pair.example", "https://pair.example/", "https://pair.example//"})
    EXPECT_EQ(operationURL(server, "customer/ping"), "https://pair.example/api/customer/ping") << server;
  EXPECT_EQ(operationURL("http://h:8/base/", "tech/end"), "http://h:8/base/api/tech/end");
}

// Members come out in the order the fields functions visit them, and an absent device is written
// as null rather than left out.
TEST(WireRecords, RequestsWriteEveryMemberInKeyOrder) {
  EXPECT_EQ(json::write(json::toValue(customerPingRequest{.Code = "1234", .Device = std::nullopt, .Token = "t0k"})),
            edge::kRequestBody);
  EXPECT_EQ(json::write(json::toValue(startRequest{.Device = usbDevice{"G", "Samsung", "ADB", "04E8", "6860"}, .PC = ""})),
            R"({"device":{"name":"G","brand":"Samsung","mode":"ADB","vid":"04E8","pid":"6860"},"pc":""})");
  EXPECT_EQ(json::write(json::toValue(techJoinRequest{"0042", "k", ""})), R"({"code":"0042","key":"k","name":""})");
  EXPECT_EQ(json::write(json::toValue(techRequest{"0042", "tt"})), R"({"code":"0042","techToken":"tt"})");
}

TEST_F(CallServerTest, SendsOnePostWithTheTwoHeaders) {
  // Each suffix also checks the slash trimming on the wire, through the path the server saw.
  for (const char* suffix : {"", "/", "//"}) {
    app::settings().server = edge::Server::instance().base() + suffix;
    pingReply reply;
    const CallResult result = callServer("echo", pingBody(), &reply);
    EXPECT_EQ(result.status, 200) << suffix;
    EXPECT_FALSE(result.error) << errorText(result.error);
    const edge::Seen seen = edge::Server::instance().lastSeen();
    EXPECT_EQ(seen.path, "/api/echo") << suffix;
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.body, edge::kRequestBody);
    EXPECT_EQ(seen.contentType, "application/json");
    EXPECT_EQ(seen.userAgent, "ARDENTIX-Connect/9.8.7");
    EXPECT_NE(seen.acceptEncoding.find("gzip"), std::string::npos);
    // Only these five header names may appear. The gzip in Accept-Encoding comes from the client,
    // not from the request built in exchange.
    for (const std::string& name : seen.headerNames)
      EXPECT_TRUE(name == "Host" || name == "Content-Type" || name == "User-Agent" || name == "Content-Length" ||
                  name == "Accept-Encoding")
          << "unexpected header " << name;
    // The reply is decoded whole, the device included.
    EXPECT_TRUE(reply.OK);
    ASSERT_TRUE(reply.Session.Device.has_value());
    EXPECT_EQ(reply.Session.Device->VID, "04E8");
    // 1700000000123 is beyond the 32-bit range, so this checks that joinedAt decodes as a 64-bit
    // integer.
    EXPECT_EQ(reply.Session.JoinedAt, 1700000000123);
  }
}

TEST_F(CallServerTest, EdgeCasesOfTheTable) {
  for (const edge::Case& c : edge::cases()) {
    SCOPED_TRACE(std::string(c.path) + (c.withReply ? " with reply" : " without reply"));
    pingReply reply;
    reply.EndReason = "stale";  // must not survive: the record is zeroed first
    const CallResult result = c.withReply ? callServer(c.path, pingBody(), &reply) : callServer(c.path, pingBody());
    EXPECT_EQ(result.status, c.status);
    // "*" means any error, a non-empty text means exactly that message, and an empty text means no
    // error at all.
    if (std::string(c.error) == "*") {
      EXPECT_TRUE(result.error);
    } else if (*c.error) {
      EXPECT_EQ(errorText(result.error), c.error);
    } else {
      EXPECT_FALSE(result.error) << errorText(result.error);
    }
    if (c.withReply) {
      EXPECT_EQ(reply.OK, c.ok);
      EXPECT_EQ(reply.EndReason, c.endReason);
    }
  }
}

// A 307 repeats the POST with its body; a 302 is followed as a GET.
TEST_F(CallServerTest, RedirectsRepeatThePostOr302MakesItAGet) {
  pingReply reply;
  EXPECT_EQ(callServer("redirect307", pingBody(), &reply).status, 200);
  EXPECT_EQ(edge::Server::instance().lastSeen().method, "POST");
  EXPECT_EQ(edge::Server::instance().lastSeen().body, edge::kRequestBody);
  EXPECT_EQ(callServer("redirect302", pingBody(), &reply).status, 200);
  EXPECT_EQ(edge::Server::instance().lastSeen().method, "GET");
}

TEST_F(CallServerTest, ErrorRepliesFillTheRecord) {
  okReply reply;
  // A body that decodes under status 500 is not an error: the status carries the failure and the
  // record is still filled.
  const CallResult result = callServer("fail500", pingBody(), &reply);
  EXPECT_EQ(result.status, 500);
  EXPECT_FALSE(result.error);
  EXPECT_FALSE(reply.OK);
  EXPECT_EQ(reply.Error, "server");

  pingReply ping;
  ASSERT_FALSE(callServer("nulldevice", pingBody(), &ping).error);
  EXPECT_FALSE(ping.Session.Device.has_value());
  EXPECT_EQ(ping.Session.TechName, "Ali");
}

// A closed port, a host name with a space and an unsupported scheme each fail before any reply, so
// the status stays 0.
TEST_F(CallServerTest, UnreachableAddressGivesStatusZero) {
  for (const std::string& server : {edge::Server::instance().closedBase(), std::string("http://bad host/"),
                                   std::string("ftp://127.0.0.1/")}) {
    app::settings().server = server;
    pingReply reply;
    const CallResult result = callServer("echo", pingBody(), &reply);
    EXPECT_EQ(result.status, 0) << server;
    EXPECT_TRUE(result.error) << server;
  }
}

// The overall limit covers waiting for the head and reading the body. The
// limit is shortened here; serviceClient() holds the same rule at 12 s.
TEST(HttpsClient, OverallLimitEndsSilentAndStallingReplies) {
  platform::HttpsClient client({.timeout = std::chrono::milliseconds(400)});
  struct {
    std::string base;
    int status;
  } table[] = {{edge::Server::instance().silentBase(), 0}, {edge::Server::instance().stallingBase(), 200}};
  for (const auto& row : table) {
    platform::HttpsReply reply;
    const auto started = std::chrono::steady_clock::now();
    const Error error = client.post({.url = row.base + "/api/x", .headers = {}, .body = "{}"}, reply);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_TRUE(error) << row.base;
    EXPECT_EQ(reply.status, row.status) << row.base;
    // The exchange waited for the limit (curl may end it a hair early) ...
    EXPECT_GE(took, std::chrono::milliseconds(300));
    EXPECT_LT(took, std::chrono::seconds(5)) << "the limit did not end the exchange";
  }
}

TEST(HttpsClient, ConcurrentExchangesShareOneClient) {
  app::settings().server = edge::Server::instance().base();
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  // 8 threads of 20 calls each must give 160 successes through the one shared client.
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20; ++i) {
        pingReply reply;
        const CallResult result = callServer("echo", json::Map{{"code", "1"}}, &reply);
        if (result.status == 200 && !result.error && reply.OK) ++good;
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(good.load(), 160);
}

}  // namespace
}  // namespace service
