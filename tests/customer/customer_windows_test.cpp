// The customer tool's main flow with the Windows executable under Wine: code
// from the real pairing service, the phone from the stand-in powershell.exe,
// a technician joining, and the closing beacon ending the session.
#include <gtest/gtest.h>

#include "tests/customer/customer_fixture.hpp"

namespace customertest {
namespace {

TEST(CustomerWindows, PairsUnderWine) {
  const std::string exe = testsupport::windowsBuildDir() + "/ardentix-connect.exe";
  const std::string fakeBin = testsupport::windowsBuildDir() + "/fake-bin";
  if (!std::filesystem::exists(exe) || !std::filesystem::exists(fakeBin + "/powershell.exe")) {
    GTEST_SKIP() << exe << " or the stand-in powershell.exe is not built (make windows)";
  }
  TempDir serviceDir;
  PairingService service(serviceDir.file("data"), serviceDir.file("config.json"));
  ASSERT_FALSE(service.url.empty());

  auto env = testsupport::wineEnvironment();
  env["MARAVEL_NOBROWSER"] = "1";
  env["MARAVEL_SERVER"] = service.url;
  env["WINEPATH"] = testsupport::wineDrivePath(fakeBin);
  env["FAKE_PS_FIXTURE"] = testsupport::wineDrivePath(ARDENTIX_SOURCE_DIR "/tests/fixtures/powershell/qualcomm_edl_9008.json");
  // Allows 180 s for the page address, because the first start of the Wine prefix can be slow.
  CustomerTool tool(testsupport::wineCommand(exe), env, 180s);

  json::Value s = tool.waitFor([](const json::Value& v) { return waitingWithCode(v) && !v["device"].is_null(); },
                               "waiting with a code and the phone", 60s);
  const std::string code = s["code"];
  // The recorded enumeration must come through as a device whose mode begins with "EDL".
  EXPECT_EQ(s["device"]["mode"].get<std::string>().rfind("EDL", 0), 0u) << json::write(s);

  const json::Value joined = service.call("tech/join", {{"code", code}, {"key", techKey}, {"name", "Sami"}});
  ASSERT_EQ(joined["ok"], true) << json::write(joined);
  s = tool.waitFor([](const json::Value& v) { return v["status"] == "connected"; }, "connected");
  EXPECT_EQ(s["techName"], "Sami");

  // The closing beacon answers 204. The tool must then exit with status 0 within 30 s, and its
  // shutdown ends the session, which the technician's ping reports as "customer_ended".
  EXPECT_EQ(tool.post("/api/closing"), 204);
  EXPECT_EQ(tool.program->waitExit(30s), 0);
  const json::Value ping = service.call("tech/ping", {{"code", code}, {"techToken", joined["techToken"]}});
  EXPECT_EQ(ping["endReason"], "customer_ended");
}

}  // namespace
}  // namespace customertest
