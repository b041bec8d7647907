// Shared by the customer tool's process tests: the pairing service and the
// customer tool as child processes, and the page's view of the state.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "tests/support/child_program.hpp"
#include "tests/support/http_client.hpp"
#include "web/json.hpp"

namespace customertest {

using namespace std::chrono_literals;
using testsupport::ChildProgram;
using testsupport::TempDir;

// Written into the service's config and sent with every "tech/join", so the two must stay equal
// for joins to succeed.
inline const std::string techKey = "test-technician-key";

// A truthy result from json::parse counts as failure and yields a default Value. That value is not
// an object, so waitFor treats it like any other unmet condition and keeps polling.
inline json::Value parsed(const std::string& text) {
  json::Value value;
  if (json::parse(text, value)) return json::Value();
  return value;
}

// The pairing service, listening on a given port (0: any) with a data folder.
struct PairingService {
  // Port 0 lets the service pick a free port. A test that restarts the service passes the port it
  // got earlier, so the tool's saved server URL still reaches it.
  PairingService(const std::string& dataDir, const std::string& configPath, int port = 0) {
    std::ofstream(configPath) << json::write(json::Value{
        {"techKey", techKey}, {"listen", "127.0.0.1:" + std::to_string(port)}, {"dataDir", dataDir}});
    // The config file is left readable and writable by its owner only, before the service reads
    // it.
    std::filesystem::permissions(configPath, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    program = std::make_unique<ChildProgram>(
        std::vector<std::string>{ARDENTIX_BINARY_DIR "/ardentix-pairing", "--config", configPath},
        std::map<std::string, std::string>{});
    const auto line = program->readLine(20s);
    const std::string prefix = "listening on ";
    // The service's first output line must begin with "listening on ". Otherwise the failure is
    // recorded and url stays empty, which each test checks with ASSERT_FALSE before going on.
    if (!line || line->rfind(prefix, 0) != 0) {
      ADD_FAILURE() << "the pairing service did not start: " << line.value_or("<nothing>");
      return;
    }
    url = line->substr(prefix.size());
    hostPort = url.substr(std::string("http://").size());
  }

  // POSTs the JSON body to "/api/<path>". The HTTP status is written out only when a pointer is
  // given. The reply body goes through parsed, so an unreadable reply comes back as a default
  // Value.
  json::Value call(const std::string& path, const json::Value& body, int* status = nullptr) const {
    const auto reply = testsupport::httpRequest(hostPort, "POST", "/api/" + path, json::write(body),
                                                {{"Content-Type", "application/json"}});
    if (status) *status = reply.status;
    return parsed(reply.body);
  }

  std::unique_ptr<ChildProgram> program;
  std::string url;
  std::string hostPort;
};

// Builds the child's whole environment from these entries alone. Config and cache live under the
// test's own home folder, so runs share no saved state.
inline std::map<std::string, std::string> linuxEnvironment(const TempDir& home, const std::string& serverUrl,
                                                          const std::string& fixture) {
  const char* path = std::getenv("PATH");
  return {{"MARAVEL_NOBROWSER", "1"},
          {"MARAVEL_SERVER", serverUrl},
          {"HOME", home.path()},
          {"XDG_CONFIG_HOME", home.file("config")},
          {"XDG_CACHE_HOME", home.file("cache")},
          {"FAKE_PS_FIXTURE", ARDENTIX_SOURCE_DIR "/tests/fixtures/powershell/" + fixture},
          {"PATH", std::string(ARDENTIX_BINARY_DIR "/fake-bin:") + (path ? path : "/usr/bin")}};
}

struct CustomerTool {
  // The Linux tool with its own home folder and the stand-in PowerShell
  // printing the named fixture.
  CustomerTool(const TempDir& home, const std::string& serverUrl, const std::string& fixture)
      : CustomerTool({ARDENTIX_BINARY_DIR "/ardentix-connect"}, linuxEnvironment(home, serverUrl, fixture), 20s) {}

  CustomerTool(const std::vector<std::string>& command, const std::map<std::string, std::string>& env,
               std::chrono::seconds startLimit) {
    program = std::make_unique<ChildProgram>(command, env);
    const auto line = program->readLine(startLimit);
    // If the first line is missing or unreadable, address keeps its default value, and every later
    // request from this object goes to that address.
    if (!line || !testsupport::parsePageAddress(*line, address)) ADD_FAILURE() << "no page address";
  }

  json::Value state() const {
    return parsed(testsupport::httpRequest(address.hostPort, "GET", "/api/state", "", {{"X-K", address.key}}).body);
  }

  // Sends an empty POST with the key header and returns only the HTTP status.
  int post(const std::string& route) const {
    return testsupport::httpRequest(address.hostPort, "POST", route, "", {{"X-K", address.key}}).status;
  }

  // Polls "/api/state" (as the page does) until the condition holds.
  json::Value waitFor(const std::function<bool(const json::Value&)>& condition, const char* what,
                      std::chrono::seconds limit = 20s) const {
    // Checks every 200 ms, so the default 20 s allows about 100 polls.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    json::Value last;
    while (std::chrono::steady_clock::now() < deadline) {
      last = state();
      if (last.is_object() && condition(last)) return last;
      std::this_thread::sleep_for(200ms);
    }
    ADD_FAILURE() << "state never became " << what << "; last: " << json::write(last);
    // Returns the last state even after a timeout, so the caller's following EXPECTs still run and
    // report against it.
    return last;
  }

  std::unique_ptr<ChildProgram> program;
  testsupport::PageAddress address;
};

// True when the status is "waiting", the code is exactly 4 characters long and the tool reports
// itself online.
inline bool waitingWithCode(const json::Value& s) {
  return s["status"] == "waiting" && s["code"].get<std::string>().size() == 4 && s["online"] == true;
}

}  // namespace customertest
