/*
 * Tests the customer agent without threads or network by calling detectionPass and sessionPass by
 * hand against FakeService. FakeService replays scripted start and ping answers in order and
 * records every start, ping and end request. Each test checks the returned pause, the calls made
 * and the snapshot afterwards. Tables cover which start and keep-alive results count as success,
 * and a ping's during hook simulates a page request arriving while a call is in flight.
 */
#include "customer/customer_agent.hpp"

#include <gtest/gtest.h>

#include "app/fake_clock.hpp"
#include "app/local_api.hpp"
#include "web/json.hpp"

namespace customer {
namespace {

using namespace std::chrono_literals;
using service::CallResult;

// A fixed device value; tests only compare it by equality with what the start and ping ports
// receive.
const usbDevice phone{"Galaxy S23", "Samsung", "MTP", "04E8", "6860"};

// Stands in for the pairing service: each call takes the next scripted
// answer and is recorded.
struct FakeService {
  struct StartAnswer {
    CallResult result;
    service::startReply reply;
  };
  struct PingAnswer {
    CallResult result;
    service::pingReply reply;
    std::function<void()> during;  // runs while the call is "in flight"
  };
  std::vector<StartAnswer> starts;
  std::vector<PingAnswer> pings;
  std::vector<service::startRequest> startCalls;
  std::vector<service::customerPingRequest> pingCalls;
  std::vector<service::customerEndRequest> endCalls;
  std::optional<usbDevice> detected;
  std::string host = "SHOP-PC";
  app::FakeClock clock;

  CustomerPorts ports() {
    CustomerPorts p;
    p.detectPhone = [this] { return detected; };
    p.start = [this](const service::startRequest& request, service::startReply& reply) {
      startCalls.push_back(request);
      // An unscripted call fails the test but still returns an error result, so the agent sees a
      // failed call rather than undefined data.
      EXPECT_FALSE(starts.empty()) << "unexpected customer/start";
      if (starts.empty()) return CallResult{0, std::string("no answer")};
      // Answers are taken from the front, so pushes made before each pass script the calls in
      // order.
      StartAnswer answer = starts.front();
      starts.erase(starts.begin());
      reply = answer.reply;
      return answer.result;
    };
    p.ping = [this](const service::customerPingRequest& request, service::pingReply& reply) {
      pingCalls.push_back(request);
      EXPECT_FALSE(pings.empty()) << "unexpected customer/ping";
      if (pings.empty()) return CallResult{0, std::string("no answer")};
      PingAnswer answer = pings.front();
      pings.erase(pings.begin());
      // during runs before the reply is handed back, while sessionPass holds no lock, so it can
      // call the handlers as a page request would mid-call.
      if (answer.during) answer.during();
      reply = answer.reply;
      return answer.result;
    };
    p.end = [this](const service::customerEndRequest& request) { endCalls.push_back(request); };
    p.hostName = [this] { return host; };
    // A fixed wall clock makes the now field of the snapshot comparable in the JSON check.
    p.wallClockMillis = [] { return std::int64_t{1765000000000}; };
    p.clock = &clock;
    return p;
  }
};

// A successful start reply whose token is "tok-" followed by the code, so tests can check the
// token echoed in ping and end calls.
service::startReply started(const std::string& code) { return {true, code, "tok-" + code, ""}; }

service::pingReply session(const std::string& status, const std::string& techName = "", std::int64_t joinedAt = 0,
                           const std::string& endReason = "") {
  service::pingReply reply;
  reply.OK = true;
  reply.Session.Status = status;
  reply.Session.TechName = techName;
  reply.Session.JoinedAt = joinedAt;
  reply.EndReason = endReason;
  return reply;
}

// Builds a request carrying only a method; the default is the one handleNew and handleEnd accept.
web::Request post(const std::string& method = "POST") {
  web::Request request;
  request.method = method;
  return request;
}

// Brings a fresh agent to "waiting" with the code 1234.
void startWith1234(FakeService& fake, CustomerAgent& agent) {
  fake.starts.push_back({{200, std::nullopt}, started("1234")});
  // 0s confirms the start succeeded and that the first keep-alive is due at once.
  ASSERT_EQ(agent.sessionPass(), 0s);
  ASSERT_EQ(agent.snapshot().Code, "1234");
}

TEST(CustomerAgent, StartsEmptyAndGetsACodeWithTheDeviceAndPcName) {
  FakeService fake;
  fake.detected = phone;
  CustomerAgent agent(fake.ports());
  StateView view = agent.snapshot();
  EXPECT_EQ(view.Status, "starting");
  EXPECT_FALSE(view.Online);
  EXPECT_EQ(view.Code, "");
  EXPECT_EQ(view.Device, std::nullopt);
  // Pins StateView's JSON key names and order, with device written as null and now taken from the
  // fixed clock.
  EXPECT_EQ(json::write(json::toValue(view)),
            R"({"code":"","status":"starting","techName":"","joinedAt":0,"endReason":"","online":false,)"
            R"("device":null,"now":1765000000000})");

  EXPECT_EQ(agent.detectionPass(), 3s);
  fake.starts.push_back({{200, std::nullopt}, started("4821")});
  EXPECT_EQ(agent.sessionPass(), 0s);  // the first keep-alive follows at once
  ASSERT_EQ(fake.startCalls.size(), 1u);
  EXPECT_EQ(fake.startCalls[0].Device, phone);
  EXPECT_EQ(fake.startCalls[0].PC, "SHOP-PC");
  view = agent.snapshot();
  EXPECT_EQ(view.Status, "waiting");
  EXPECT_EQ(view.Code, "4821");
  EXPECT_TRUE(view.Online);
  EXPECT_EQ(view.Device, phone);

  fake.pings.push_back({{200, std::nullopt}, session("connected", "Sami", 1765000001234)});
  EXPECT_EQ(agent.sessionPass(), 2s);
  ASSERT_EQ(fake.pingCalls.size(), 1u);
  EXPECT_EQ(fake.pingCalls[0].Code, "4821");
  EXPECT_EQ(fake.pingCalls[0].Token, "tok-4821");
  EXPECT_EQ(fake.pingCalls[0].Device, phone);
  view = agent.snapshot();
  EXPECT_EQ(view.Status, "connected");
  EXPECT_EQ(view.TechName, "Sami");
  EXPECT_EQ(view.JoinedAt, 1765000001234);
}

TEST(CustomerAgent, StartCountsOnlyAFourByteCodeWithOkAnd200) {
  struct Case {
    const char* name;
    CallResult result;
    service::startReply reply;
    bool success;
  };
  // Only the first case meets every condition. Each other case fails at least one of them: code
  // length, OK, a status other than 200, or a call error even with status 200.
  const Case cases[] = {
      {"accepted", {200, std::nullopt}, started("0007"), true},
      {"three digits", {200, std::nullopt}, started("123"), false},
      {"five digits", {200, std::nullopt}, started("12345"), false},
      {"ok false", {200, std::nullopt}, {false, "1234", "t", "busy"}, false},
      {"status 503", {503, std::nullopt}, {false, "", "", "busy"}, false},
      {"status 201", {201, std::nullopt}, started("1234"), false},
      {"no reply", {0, std::string("connection refused")}, {}, false},
      {"bad reply", {200, std::string("bad server reply")}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeService fake;
    CustomerAgent agent(fake.ports());
    fake.starts.push_back({c.result, c.reply});
    // A failure waits 3 s before the next start; a success continues at once.
    EXPECT_EQ(agent.sessionPass(), c.success ? 0s : 3s);
    const StateView view = agent.snapshot();
    EXPECT_EQ(view.Online, c.success);
    EXPECT_EQ(view.Status, c.success ? "waiting" : "starting");
    EXPECT_EQ(view.Code, c.success ? c.reply.Code : "");
  }
}

TEST(CustomerAgent, KeepAliveResultsAreAppliedByTheTable) {
  struct Case {
    const char* name;
    CallResult result;
    service::pingReply reply;
    bool online;
    std::string code;
    std::string status;
    std::string techName;
  };
  service::pingReply notOk = session("connected", "Sami");
  notOk.OK = false;
  // Each case begins from a session already "connected" under the first technician name. The table
  // shows which fields the second ping changes: failures keep code, status and techName and drop
  // only online, while a clean 404 clears the code but keeps techName.
  const Case cases[] = {
      {"accepted", {200, std::nullopt}, session("connected", "Sami", 5), true, "1234", "connected", "Sami"},
      {"ended by the technician", {200, std::nullopt}, session("ended", "Sami", 5, "tech_ended"), true, "1234",
       "ended", "Sami"},
      {"unknown code", {404, std::nullopt}, {}, true, "", "starting", "Ada"},
      // A 404 whose body did not decode is an error, not a 404: the code stays.
      {"404 with an empty body", {404, std::string("bad server reply")}, {}, false, "1234", "connected", "Ada"},
      {"no reply", {0, std::string("timeout")}, {}, false, "1234", "connected", "Ada"},
      {"server error", {500, std::nullopt}, {}, false, "1234", "connected", "Ada"},
      {"ok false", {200, std::nullopt}, notOk, false, "1234", "connected", "Ada"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeService fake;
    CustomerAgent agent(fake.ports());
    startWith1234(fake, agent);
    fake.pings.push_back({{200, std::nullopt}, session("connected", "Ada", 7)});
    agent.sessionPass();
    fake.pings.push_back({c.result, c.reply});
    EXPECT_EQ(agent.sessionPass(), 2s);  // also after a 404
    const StateView view = agent.snapshot();
    EXPECT_EQ(view.Online, c.online);
    EXPECT_EQ(view.Code, c.code);
    EXPECT_EQ(view.Status, c.status);
    EXPECT_EQ(view.TechName, c.techName);
  }
}

TEST(CustomerAgent, NewCodeEndsTheOldSessionOnlyWhileItIsLive) {
  // The end call is made only while the session is live; after "ended" the reset still happens but
  // the service is not told again.
  for (const std::string status : {"waiting", "connected", "ended"}) {
    SCOPED_TRACE(status);
    FakeService fake;
    CustomerAgent agent(fake.ports());
    startWith1234(fake, agent);
    fake.pings.push_back({{200, std::nullopt}, session(status, "Sami", 9, status == "ended" ? "tech_ended" : "")});
    agent.sessionPass();

    web::Response reply;
    agent.handleNew(reply, post());
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "{\"ok\":true}\n");
    EXPECT_EQ(agent.sessionPass(), 0s);
    if (status == "ended") {
      EXPECT_TRUE(fake.endCalls.empty());
    } else {
      ASSERT_EQ(fake.endCalls.size(), 1u);
      EXPECT_EQ(fake.endCalls[0].Code, "1234");
      EXPECT_EQ(fake.endCalls[0].Token, "tok-1234");
    }
    StateView view = agent.snapshot();
    EXPECT_EQ(view.Status, "starting");
    EXPECT_EQ(view.Code, "");
    EXPECT_EQ(view.TechName, "");
    EXPECT_EQ(view.JoinedAt, 0);
    EXPECT_EQ(view.EndReason, "");
    // online survives the reset, which clears only the session fields.
    EXPECT_TRUE(view.Online);

    fake.starts.push_back({{200, std::nullopt}, started("5678")});
    agent.sessionPass();
    EXPECT_EQ(agent.snapshot().Code, "5678");
  }
}

TEST(CustomerAgent, KeepAliveInFlightWhenANewCodeIsAskedForIsDropped) {
  FakeService fake;
  CustomerAgent agent(fake.ports());
  startWith1234(fake, agent);
  web::Response ignored;
  // The new-code request lands between the ping being sent and its reply being applied, so the
  // reply must be discarded.
  fake.pings.push_back({{200, std::nullopt}, session("connected", "Sami", 9), [&] { agent.handleNew(ignored, post()); }});
  EXPECT_EQ(agent.sessionPass(), 0s);  // the reset follows at once
  // Still "waiting" with no technician name: the connected reply was dropped by the recheck of the
  // code and the reset flag.
  EXPECT_EQ(agent.snapshot().Status, "waiting");
  EXPECT_EQ(agent.snapshot().TechName, "");
  // The second pass performs the reset and ends the old code once.
  EXPECT_EQ(agent.sessionPass(), 0s);
  EXPECT_EQ(fake.endCalls.size(), 1u);
  EXPECT_EQ(agent.snapshot().Status, "starting");
}

TEST(CustomerAgent, EndWithoutACodeMakesNoCallAndIdlesUntilNew) {
  FakeService fake;
  CustomerAgent agent(fake.ports());
  web::Response reply;
  agent.handleEnd(reply, post());
  EXPECT_EQ(reply.body, "{\"ok\":true}\n");
  EXPECT_TRUE(fake.endCalls.empty());
  EXPECT_EQ(agent.snapshot().Status, "ended");
  EXPECT_EQ(agent.snapshot().EndReason, "customer_ended");
  EXPECT_EQ(agent.sessionPass(), 1s);  // no start, no ping
  EXPECT_TRUE(fake.startCalls.empty());
  agent.shutdown();
  EXPECT_TRUE(fake.endCalls.empty());

  // handleNew lifts the ended idle: the first pass resets, the second gets the new code.
  agent.handleNew(reply, post());
  agent.sessionPass();
  fake.starts.push_back({{200, std::nullopt}, started("2468")});
  agent.sessionPass();
  EXPECT_EQ(agent.snapshot().Code, "2468");
}

TEST(CustomerAgent, EndOfALiveSessionCallsTheServiceOnce) {
  FakeService fake;
  CustomerAgent agent(fake.ports());
  startWith1234(fake, agent);
  web::Response reply;
  agent.handleEnd(reply, post());
  ASSERT_EQ(fake.endCalls.size(), 1u);
  EXPECT_EQ(fake.endCalls[0].Code, "1234");
  EXPECT_EQ(agent.snapshot().Status, "ended");
  agent.handleEnd(reply, post());  // already ended: nothing more to tell the service
  agent.shutdown();
  EXPECT_EQ(fake.endCalls.size(), 1u);
}

TEST(CustomerAgent, ShutdownEndsALiveSessionOnly) {
  FakeService fake;
  CustomerAgent agent(fake.ports());
  agent.shutdown();  // no code yet
  EXPECT_TRUE(fake.endCalls.empty());
  startWith1234(fake, agent);
  agent.shutdown();
  ASSERT_EQ(fake.endCalls.size(), 1u);
  EXPECT_EQ(fake.endCalls[0].Token, "tok-1234");
  EXPECT_EQ(agent.snapshot().Status, "waiting");  // the state is left as it was
}

TEST(CustomerAgent, OtherMethodsOnNewAndEndChangeNothing) {
  FakeService fake;
  CustomerAgent agent(fake.ports());
  startWith1234(fake, agent);
  // Lower-case "post" is rejected too, because the method check compares exactly.
  for (const std::string method : {"GET", "PUT", "post"}) {
    SCOPED_TRACE(method);
    web::Response reply;
    agent.handleEnd(reply, post(method));
    EXPECT_EQ(reply.status, 405);
    EXPECT_EQ(reply.body, "method\n");
    web::Response other;
    agent.handleNew(other, post(method));
    EXPECT_EQ(other.status, 405);
  }
  EXPECT_EQ(agent.snapshot().Status, "waiting");
  EXPECT_TRUE(fake.endCalls.empty());
  fake.pings.push_back({{200, std::nullopt}, session("waiting")});
  // 2s rather than 0s shows that the rejected requests left no reset flag behind.
  EXPECT_EQ(agent.sessionPass(), 2s);  // no reset was asked for
}

TEST(CustomerAgent, LongHostNameIsCutTo60BytesAndStillSentAsValidJson) {
  FakeService fake;
  // 59 ASCII bytes then a two-byte character, so the 60-byte cut keeps only the character's first
  // byte.
  fake.host = std::string(59, 'a') + "\xC3\xA9" + "tail";  // the cut falls inside "é"
  CustomerAgent agent(fake.ports());
  EXPECT_EQ(agent.pc().size(), 60u);
  const std::string body = json::write(json::toValue(service::startRequest{std::nullopt, agent.pc()}));
  // The lone leading byte comes out as the three-byte encoding of U+FFFD.
  EXPECT_EQ(body, R"({"device":null,"pc":")" + std::string(59, 'a') + "\xEF\xBF\xBD\"}");
  json::Value parsed;
  // json::parse returns an error value, so false here means the written body parses back.
  EXPECT_FALSE(json::parse(body, parsed));
}

}  // namespace
}  // namespace customer
