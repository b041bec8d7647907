// The customer tool end to end: the real executable in the no-browser mode,
// the real pairing service on 127.0.0.1 and a stand-in powershell.exe that
// prints a recorded USB enumeration.
#include <gtest/gtest.h>
#include <signal.h>

#include "tests/customer/customer_fixture.hpp"

namespace customertest {
namespace {

class CustomerProcess : public ::testing::Test {
 protected:
  TempDir home_;
  TempDir serviceDir_;
};

TEST_F(CustomerProcess, PairsWithATechnicianAndEndsThroughTheBeacon) {
  PairingService service(serviceDir_.file("data"), serviceDir_.file("config.json"));
  ASSERT_FALSE(service.url.empty());
  CustomerTool tool(home_, service.url, "samsung_mtp_modem_adb.json");

  json::Value s = tool.waitFor([](const json::Value& v) { return waitingWithCode(v) && !v["device"].is_null(); },
                   "waiting with a code and the phone");
  const std::string code = s["code"];
  EXPECT_EQ(s["device"]["brand"], "Samsung");
  EXPECT_EQ(s["techName"], "");

  const json::Value joined = service.call("tech/join", {{"code", code}, {"key", techKey}, {"name", "Sami"}});
  ASSERT_EQ(joined["ok"], true) << json::write(joined);
  const std::string techToken = joined["techToken"];

  s = tool.waitFor([](const json::Value& v) { return v["status"] == "connected"; }, "connected");
  EXPECT_EQ(s["techName"], "Sami");
  EXPECT_GT(s["joinedAt"].get<std::int64_t>(), 0);
  EXPECT_EQ(s["code"], code);
  // The keep-alives carry the phone to the technician's side.
  const json::Value seen = service.call("tech/ping", {{"code", code}, {"techToken", techToken}});
  EXPECT_EQ(seen.value("/session/device/brand"_json_pointer, std::string()), "Samsung") << json::write(seen);

  // The window goes away: the beacon, then silence. The shutdown hook ends
  // the session at the service, which the technician learns from his ping.
  EXPECT_EQ(tool.post("/api/closing"), 204);
  EXPECT_EQ(tool.program->waitExit(15s), 0);
  const json::Value ping = service.call("tech/ping", {{"code", code}, {"techToken", techToken}});
  EXPECT_EQ(ping["session"]["status"], "ended");
  EXPECT_EQ(ping["endReason"], "customer_ended");
}

TEST_F(CustomerProcess, NewCodeAndEndInEachStatus) {
  PairingService service(serviceDir_.file("data"), serviceDir_.file("config.json"));
  ASSERT_FALSE(service.url.empty());
  CustomerTool tool(home_, service.url, "nothing_plugged.json");

  std::string code = tool.waitFor(waitingWithCode, "waiting")["code"];
  EXPECT_TRUE(tool.state()["device"].is_null());

  // New code while waiting: the old session ends at the service, a new code comes.
  ASSERT_EQ(tool.post("/api/new"), 200);
  json::Value s = tool.waitFor([&](const json::Value& v) { return waitingWithCode(v) && v["code"] != code; },
                               "waiting with another code");
  const json::Value oldJoin = service.call("tech/join", {{"code", code}, {"key", techKey}, {"name", "Sami"}});
  EXPECT_EQ(oldJoin["ok"], false);
  code = s["code"];

  // New code while connected.
  ASSERT_EQ(service.call("tech/join", {{"code", code}, {"key", techKey}, {"name", "Sami"}})["ok"], true);
  tool.waitFor([](const json::Value& v) { return v["status"] == "connected"; }, "connected");
  ASSERT_EQ(tool.post("/api/new"), 200);
  code = tool.waitFor([&](const json::Value& v) { return waitingWithCode(v) && v["code"] != code; },
                      "waiting after connected")["code"];

  // End with a code: ended here and at the service.
  ASSERT_EQ(tool.post("/api/end"), 200);
  s = tool.state();
  EXPECT_EQ(s["status"], "ended");
  EXPECT_EQ(s["endReason"], "customer_ended");
  EXPECT_EQ(service.call("tech/join", {{"code", code}, {"key", techKey}, {"name", "Sami"}})["ok"], false);
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(tool.state()["status"], "ended");  // no new code without asking

  // New code while ended.
  ASSERT_EQ(tool.post("/api/new"), 200);
  tool.waitFor([&](const json::Value& v) { return waitingWithCode(v) && v["code"] != code; }, "waiting again");

  // A GET changes nothing.
  EXPECT_EQ(testsupport::httpRequest(tool.address.hostPort, "GET", "/api/end", "", {{"X-K", tool.address.key}}).status,
            405);
  EXPECT_EQ(tool.state()["status"], "waiting");
}

TEST_F(CustomerProcess, EndBeforeACodeMakesNoSession) {
  // No service at all: the tool stays "starting" and offline.
  CustomerTool tool(home_, "http://127.0.0.1:9", "nothing_plugged.json");
  std::this_thread::sleep_for(1s);
  json::Value s = tool.state();
  EXPECT_EQ(s["status"], "starting");
  EXPECT_EQ(s["online"], false);
  ASSERT_EQ(tool.post("/api/end"), 200);
  s = tool.state();
  EXPECT_EQ(s["status"], "ended");
  EXPECT_EQ(s["endReason"], "customer_ended");
  EXPECT_EQ(s["code"], "");
}

TEST_F(CustomerProcess, SurvivesAServiceRestartAndALostCode) {
  std::string port;
  std::string code;
  auto tool = std::unique_ptr<CustomerTool>();
  {
    PairingService service(serviceDir_.file("data"), serviceDir_.file("config.json"));
    ASSERT_FALSE(service.url.empty());
    port = service.hostPort.substr(service.hostPort.rfind(':') + 1);
    tool = std::make_unique<CustomerTool>(home_, service.url, "xiaomi_fastboot.json");
    code = tool->waitFor(waitingWithCode, "waiting")["code"];
    service.program->sendSignal(SIGKILL);
    ASSERT_TRUE(service.program->waitExit(5s));
  }
  tool->waitFor([](const json::Value& v) { return v["online"] == false; }, "offline");
  EXPECT_EQ(tool->state()["code"], code);

  {
    // The same service (same data folder, same port) comes back: same code.
    PairingService again(serviceDir_.file("data"), serviceDir_.file("config.json"), std::stoi(port));
    ASSERT_FALSE(again.url.empty());
    json::Value s = tool->waitFor([](const json::Value& v) { return v["online"] == true; }, "online again");
    EXPECT_EQ(s["code"], code);
    EXPECT_EQ(s["status"], "waiting");
    again.program->sendSignal(SIGKILL);
    ASSERT_TRUE(again.program->waitExit(5s));
  }

  // A service that has never heard of the code: the tool gets a new one.
  TempDir otherData;
  PairingService fresh(otherData.file("data"), otherData.file("config.json"), std::stoi(port));
  ASSERT_FALSE(fresh.url.empty());
  tool->waitFor([&](const json::Value& v) { return waitingWithCode(v) && v["code"] != code; }, "a new code");
}

}  // namespace
}  // namespace customertest
