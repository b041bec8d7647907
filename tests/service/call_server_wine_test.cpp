// The Windows client (WinHTTP) held to the same table as the Linux one: the
// Windows build's service_probe.exe runs under Wine against the edge server.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "tests/service/edge_server.hpp"
#include "web/json.hpp"

namespace {

std::string windowsDir() {
  const char* dir = std::getenv("ARDENTIX_WINDOWS_DIR");
  return dir && *dir ? dir : ARDENTIX_DEFAULT_WINDOWS_DIR;
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// Runs the probe under Wine and returns its JSON lines by path (and "!" for
// calls without a reply record).
std::map<std::string, json::Value> runProbe(const std::string& probe, const std::string& server,
                                            const std::vector<std::string>& calls) {
  // The Wine prefix that the test suite shares (created once, under the
  // ctest resource lock "wine").
  const char* prefix = std::getenv("WINEPREFIX");
  std::string command = "WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' WINEPREFIX=" +
                        quoted(prefix && *prefix ? prefix : ARDENTIX_BINARY_DIR "/wine-prefix") +
                        " timeout 300 /usr/lib/wine/wine64 " + quoted(probe) + " " + quoted(server) + " 4.5.6";
  for (const std::string& call : calls) command += " " + quoted(call);
  command += " 2>/dev/null";
  std::map<std::string, json::Value> lines;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return lines;
  char buffer[1 << 16];
  while (std::fgets(buffer, sizeof buffer, pipe)) {
    json::Value line;
    std::string text(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (json::parse(text, line) || !line.is_object()) continue;  // Wine's own chatter
    const std::string key = line["path"].get<std::string>() + (line["withReply"].get<bool>() ? "" : "!");
    lines[key] = line;
  }
  pclose(pipe);
  return lines;
}

class WindowsClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    probe_ = windowsDir() + "/service_probe.exe";
    if (!std::filesystem::exists(probe_))
      GTEST_SKIP() << "no Windows build: " << probe_ << " is missing (build build/windows first, or set "
                   << "ARDENTIX_WINDOWS_DIR)";
    if (!std::filesystem::exists("/usr/lib/wine/wine64")) GTEST_SKIP() << "Wine is not installed";
  }
  std::string probe_;
};

TEST_F(WindowsClientTest, EdgeCasesOfTheTable) {
  auto& server = edge::Server::instance();
  server.forget();
  std::vector<std::string> calls;
  for (const edge::Case& c : edge::cases()) calls.push_back(std::string(c.path) + (c.withReply ? "" : "!"));
  // Trailing slashes on the server address still give one "/" before "api/".
  const auto lines = runProbe(probe_, server.base() + "//", calls);
  ASSERT_FALSE(lines.empty()) << "the probe printed nothing under Wine";

  for (const edge::Case& c : edge::cases()) {
    const std::string key = std::string(c.path) + (c.withReply ? "" : "!");
    SCOPED_TRACE(key);
    const auto found = lines.find(key);
    ASSERT_NE(found, lines.end());
    const json::Value& line = found->second;
    EXPECT_EQ(line["status"].get<int>(), c.status);
    if (std::string(c.error) == "*") {
      EXPECT_TRUE(line["error"].is_string());
    } else if (*c.error) {
      EXPECT_EQ(line["error"], c.error);
    } else {
      EXPECT_TRUE(line["error"].is_null()) << line["error"];
    }
    if (c.withReply) {
      EXPECT_EQ(line["reply"]["ok"].get<bool>(), c.ok);
      EXPECT_EQ(line["reply"]["endReason"], c.endReason);
    }
  }
  EXPECT_TRUE(lines.at("nulldevice")["reply"]["session"]["device"].is_null());
  EXPECT_EQ(lines.at("echo")["reply"]["session"]["device"]["vid"], "04E8");

  // What the last call to "/api/echo" (through the 302 redirect, as a GET)
  // and the ones before it carried.
  const edge::Seen seen = server.lastSeen();
  EXPECT_EQ(seen.path, "/api/echo");
  EXPECT_EQ(seen.userAgent, "ARDENTIX-Connect/4.5.6");
  EXPECT_EQ(seen.contentType, "application/json");
}

TEST_F(WindowsClientTest, SendsTheBodyAndHeadersExactly) {
  auto& server = edge::Server::instance();
  const auto lines = runProbe(probe_, server.base(), {"echo"});
  ASSERT_EQ(lines.count("echo"), 1u);
  const edge::Seen seen = server.lastSeen();
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.body, edge::kRequestBody);
  EXPECT_EQ(seen.userAgent, "ARDENTIX-Connect/4.5.6");
  EXPECT_EQ(seen.contentType, "application/json");
}

TEST_F(WindowsClientTest, UnreachableAddressGivesStatusZero) {
  const auto lines = runProbe(probe_, edge::Server::instance().closedBase(), {"echo"});
  ASSERT_EQ(lines.count("echo"), 1u);
  EXPECT_EQ(lines.at("echo")["status"].get<int>(), 0);
  EXPECT_TRUE(lines.at("echo")["error"].is_string());
}

}  // namespace
