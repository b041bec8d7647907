// The local UI server of the real executables, over real HTTP: the route and
// key table, the plain-text errors, the language file, the log file and the
// exit on the closing beacon.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>

#include "tests/support/child_program.hpp"
#include "tests/support/http_client.hpp"

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProgram;
using testsupport::httpRequest;
using testsupport::TempDir;

// The build supplies the binary folder; these are the customer and technician executables run
// below.
const std::string customerBin = ARDENTIX_BINARY_DIR "/ardentix-connect";
const std::string techBin = ARDENTIX_BINARY_DIR "/ardentix-connect-tech";

// One running tool in the no-browser mode, with its own home folder and a
// stand-in for xdg-open that records the address it was given.
struct RunningTool {
  // A script named xdg-open is written into a folder placed first on PATH, so any address the tool
  // opens lands in opened.txt instead of a browser. HOME and both XDG folders point inside the
  // temporary home, which puts the tool's data folder at dataDir(home).
  explicit RunningTool(const std::string& bin, const TempDir& home) {
    const std::string fakeBin = home.file("fake-bin");
    std::filesystem::create_directories(fakeBin);
    {
      std::ofstream script(fakeBin + "/xdg-open");
      script << "#!/bin/sh\nprintf '%s' \"$1\" > \"" << home.file("opened.txt") << "\"\n";
    }
    // owner_all includes execute permission; without it the shell cannot run the script and
    // nothing is recorded.
    std::filesystem::permissions(fakeBin + "/xdg-open", std::filesystem::perms::owner_all);
    // When PATH is unset, /usr/bin:/bin follows the script folder.
    const char* path = std::getenv("PATH");
    program = std::make_unique<ChildProgram>(
        std::vector<std::string>{bin},
        std::map<std::string, std::string>{{"MARAVEL_NOBROWSER", "1"},
                                           {"MARAVEL_SERVER", "http://127.0.0.1:9"},
                                           {"HOME", home.path()},
                                           {"XDG_CONFIG_HOME", home.file("config")},
                                           {"XDG_CACHE_HOME", home.file("cache")},
                                           {"PATH", fakeBin + ":" + (path ? path : "/usr/bin:/bin")}});
    // The tool's first output line carries its page address and key. A missing or unreadable line
    // is recorded as a failure, but construction goes on, so later requests in that test fail too.
    const auto line = program->readLine(20s);
    if (!line || !testsupport::parsePageAddress(*line, address)) {
      ADD_FAILURE() << "no page address on standard output: " << line.value_or("<nothing>");
    }
  }

  // Sends a request without a body to the tool's own host and port.
  testsupport::HttpReply get(const std::string& target,
                             const std::vector<std::pair<std::string, std::string>>& headers = {}) const {
    return httpRequest(address.hostPort, "GET", target, "", headers);
  }

  std::unique_ptr<ChildProgram> program;
  testsupport::PageAddress address;
};

// The tool keeps its files in this folder under XDG_CONFIG_HOME; the log and language tests read
// them there.
std::string dataDir(const TempDir& home) { return home.file("config") + "/ARDENTIX-Connect"; }

class LocalServer : public ::testing::Test {
 protected:
  // One tool process serves the whole suite, so state such as the stored language carries from one
  // test to the next. The tests therefore depend on running in their written order.
  static void SetUpTestSuite() {
    home_ = new TempDir();
    tool_ = new RunningTool(customerBin, *home_);
  }
  static void TearDownTestSuite() {
    // Order matters: the tool is deleted before the home folder its files live in.
    delete tool_;
    delete home_;
  }
  static TempDir* home_;
  static RunningTool* tool_;
};
TempDir* LocalServer::home_ = nullptr;
RunningTool* LocalServer::tool_ = nullptr;

TEST_F(LocalServer, RoutesAndKeyCheck) {
  const std::string key = tool_->address.key;
  // Same length as the real key, so a refusal tests its characters, not its length.
  const std::string wrong = std::string(key.size(), '0');
  struct Case {
    const char* name;
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    int status;
    std::string bodyStart;  // the reply body begins with this
    std::string contentType;
  };
  const std::string plain = "text/plain; charset=utf-8";
  const std::string json = "application/json; charset=utf-8";
  const std::string lang = R"({"lang":"en"})";
  // The table shows these rules. The page needs the key in the query. The API accepts it from
  // either the query or the X-K header, and one right copy is enough. Header names ignore letter
  // case but the key text does not. Static files and pages named directly need no key, and any
  // path trick gives 404.
  const Case cases[] = {
      {"page with the key", "GET", "/?k=" + key, {}, "", 200, "<!doctype html", "text/html; charset=utf-8"},
      {"page, key only in the header", "GET", "/", {{"X-K", key}}, "", 403, "forbidden\n", plain},
      {"page with a wrong key", "GET", "/?k=" + wrong, {}, "", 403, "forbidden\n", plain},
      {"page, any method", "DELETE", "/?k=" + key, {}, "", 200, "<!doctype html", "text/html; charset=utf-8"},
      {"info, header right and query wrong", "GET", "/api/info?k=" + wrong, {{"X-K", key}}, "", 200, "{", json},
      {"info, header wrong and query right", "GET", "/api/info?k=" + key, {{"X-K", wrong}}, "", 200, "{", json},
      {"info, header name in other case", "GET", "/api/info", {{"x-k", key}}, "", 200, "{", json},
      {"info without any key", "GET", "/api/info", {}, "", 403, "forbidden\n", plain},
      {"info, key in other letter case", "GET", "/api/info?k=" + std::string(key.size(), 'A'), {}, "", 403,
       "forbidden\n", plain},
      {"info, empty key", "GET", "/api/info?k=", {{"X-K", ""}}, "", 403, "forbidden\n", plain},
      {"info, unknown method", "BREW", "/api/info", {{"X-K", key}}, "", 200, "{", json},
      {"info with a trailing slash is a file", "GET", "/api/info/?k=" + key, {}, "", 404, "", plain},
      {"style sheet without a key", "GET", "/common.css", {}, "", 200, "", "text/css; charset=utf-8"},
      {"script without a key", "GET", "/i18n.js", {}, "", 200, "", "text/javascript; charset=utf-8"},
      {"typeface without a key", "GET", "/cairo-arabic.woff2", {}, "", 200, "wOF2", "font/woff2"},
      {"page by name, no key needed", "GET", "/customer.html", {}, "", 200, "<!doctype html",
       "text/html; charset=utf-8"},
      {"no such file", "GET", "/nothing.txt", {}, "", 404, "", plain},
      {"parent segment", "GET", "/../CMakeLists.txt", {}, "", 404, "", plain},
      {"encoded parent segment", "GET", "/%2e%2e/%2e%2e/etc/passwd", {}, "", 404, "", plain},
      {"encoded slash", "GET", "/%2fcommon.css", {}, "", 404, "", plain},
      {"doubled slash", "GET", "//common.css", {}, "", 404, "", plain},
      {"backslash", "GET", "/..%5cCMakeLists.txt", {}, "", 404, "", plain},
      {"dot segment", "GET", "/./common.css", {}, "", 404, "", plain},
      {"lang with GET", "GET", "/api/lang", {{"X-K", key}}, lang, 400, "bad\n", plain},
      {"lang outside the five", "POST", "/api/lang", {{"X-K", key}}, R"({"lang":"fr"})", 400, "bad lang\n", plain},
      {"lang in upper case", "POST", "/api/lang", {{"X-K", key}}, R"({"lang":"EN"})", 400, "bad lang\n", plain},
      {"lang not JSON", "POST", "/api/lang", {{"X-K", key}}, "lang=en", 400, "bad\n", plain},
      {"lang empty body", "POST", "/api/lang", {{"X-K", key}}, "", 400, "bad\n", plain},
      {"lang of the wrong type", "POST", "/api/lang", {{"X-K", key}}, R"({"lang":7})", 400, "bad\n", plain},
      {"lang without the key", "POST", "/api/lang", {}, lang, 403, "forbidden\n", plain},
      {"open, plain http", "POST", "/api/open", {{"X-K", key}}, R"({"url":"http://wa.me/1"})", 400, "bad url\n",
       plain},
      {"open, another host behind the site address", "POST", "/api/open", {{"X-K", key}},
       R"({"url":"https://ardentix-connect.example.evil.test/"})", 400, "bad url\n", plain},
      {"open, not JSON", "POST", "/api/open", {{"X-K", key}}, "https://wa.me/1", 400, "bad url\n", plain},
      {"open without the key", "POST", "/api/open", {}, R"({"url":"https://wa.me/1"})", 403, "forbidden\n", plain},
      {"closing without the key", "POST", "/api/closing", {}, "", 403, "forbidden\n", plain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto reply = httpRequest(tool_->address.hostPort, c.method, c.target, c.body, c.headers);
    EXPECT_EQ(reply.status, c.status);
    // Only the start of the body is compared, so an empty bodyStart accepts any body.
    EXPECT_EQ(reply.body.substr(0, c.bodyStart.size()), c.bodyStart);
    EXPECT_EQ(reply.header("content-type"), c.contentType);
    // Every error reply must carry nosniff, whatever its content type.
    if (c.status >= 400) {
      EXPECT_EQ(reply.header("x-content-type-options"), "nosniff");
    }
    // The keyed page and every JSON reply must not be cached; rfind at position 0 is a prefix
    // test.
    if ((c.target.rfind("/?k=", 0) == 0 && c.status == 200) || c.contentType == json) {
      EXPECT_EQ(reply.header("cache-control"), "no-store");
    }
  }
}

// Expects lang to be empty, so it must run before the language test stores one in the shared
// process. The members come out sorted by key.
TEST_F(LocalServer, InfoListsTheSettingsInKeyOrder) {
  const auto reply = tool_->get("/api/info", {{"X-K", tool_->address.key}});
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body,
            R"({"lang":"","mode":"customer","phone":"06 1234 5678","server":"http://127.0.0.1:9","version":"1.1.1",)"
            R"("whatsapp":"31612345678"})"
            "\n");
}

TEST_F(LocalServer, ChosenLanguageIsStoredAndReported) {
  const std::string key = tool_->address.key;
  // The member name in another letter case counts; text after the value is not read.
  const auto stored = httpRequest(tool_->address.hostPort, "POST", "/api/lang", R"({"LANG":"ar"} trailing)",
                                  {{"X-K", key}});
  ASSERT_EQ(stored.status, 200);
  EXPECT_EQ(stored.body, "{\"ok\":true}\n");
  EXPECT_EQ(testsupport::readText(dataDir(*home_) + "/lang.txt"), "ar");
  // Only the owner may read and write the stored language file.
  EXPECT_EQ(std::filesystem::status(dataDir(*home_) + "/lang.txt").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_NE(tool_->get("/api/info", {{"X-K", key}}).body.find(R"("lang":"ar")"), std::string::npos);

  // A JSON value that ends within the first 64 KiB decodes, whatever follows.
  const std::string padded = R"({"lang":"nl"})" + std::string(70 * 1024, ' ');
  // 70 KiB is 71680 bytes, past the 65536-byte cut, but the value closes at byte 13, so the
  // request succeeds and stores nl.
  EXPECT_EQ(httpRequest(tool_->address.hostPort, "POST", "/api/lang", padded, {{"X-K", key}}).status, 200);
  // One still open at the 64 KiB cut is refused, and nothing is stored.
  const std::string open = R"({"pad":")" + std::string(70 * 1024, 'x') + R"(","lang":"de"})";
  EXPECT_EQ(httpRequest(tool_->address.hostPort, "POST", "/api/lang", open, {{"X-K", key}}).status, 400);
  // Still nl from the padded request above, so the refused body changed nothing.
  EXPECT_EQ(testsupport::readText(dataDir(*home_) + "/lang.txt"), "nl");
}

TEST_F(LocalServer, OpenHandsAllowedAddressesToTheSystem) {
  const std::string key = tool_->address.key;
  const std::string opened = home_->file("opened.txt");
  struct Case {
    std::string method;
    std::string url;
  };
  // GET is accepted as well as POST, and a site address without a path is allowed.
  const Case cases[] = {
      {"POST", "https://wa.me/31612345678?text=1234%0Acode"},
      {"GET", "https://ardentix-connect.example/help"},
      {"POST", "https://ardentix-connect.example"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // Removing the record first means each case can only see its own address.
    std::filesystem::remove(opened);
    const auto reply =
        httpRequest(tool_->address.hostPort, c.method, "/api/open", R"({"url":")" + c.url + R"("})", {{"X-K", key}});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "{\"ok\":true}\n");
    std::optional<std::string> got;
    for (int i = 0; i < 100 && !got; ++i) {  // the handler does not wait for the started program
      std::this_thread::sleep_for(50ms);
      got = testsupport::readText(opened);
    }
    EXPECT_EQ(got, c.url);
  }
}

// bytes=5-14 is inclusive, so it gives 10 bytes from offset 5; bytes=-4 gives the last four; a
// start past the end gives 416. The file must be longer than 20 bytes for these ranges to fit.
TEST_F(LocalServer, ByteRangesOfStaticFiles) {
  const auto whole = tool_->get("/common.css");
  ASSERT_EQ(whole.status, 200);
  ASSERT_GT(whole.body.size(), 20u);
  const auto part = tool_->get("/common.css", {{"Range", "bytes=5-14"}});
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.body, whole.body.substr(5, 10));
  EXPECT_EQ(part.header("content-range"), "bytes 5-14/" + std::to_string(whole.body.size()));
  const auto tail = tool_->get("/common.css", {{"Range", "bytes=-4"}});
  EXPECT_EQ(tail.status, 206);
  EXPECT_EQ(tail.body, whole.body.substr(whole.body.size() - 4));
  const auto beyond = tool_->get("/common.css", {{"Range", "bytes=999999999-"}});
  EXPECT_EQ(beyond.status, 416);
}

TEST_F(LocalServer, BadHttpGetsAClearStatusAndTheServerKeepsServing) {
  const std::string& hostPort = tool_->address.hostPort;
  struct Case {
    const char* name;
    std::string bytes;
    std::string statusLine;
  };
  // Raw bytes skip the HTTP client. A 64 KiB header line is refused with 431, a declared
  // 5000000-byte body with 413 after only 1 KiB is sent, and a negative length with 400.
  const Case cases[] = {
      {"garbage", "this is not http\r\n\r\n", "HTTP/1.1 400"},
      {"huge head", "GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(64 * 1024, 'a') + "\r\n\r\n", "HTTP/1.1 431"},
      {"huge body", "POST /api/lang HTTP/1.1\r\nHost: x\r\nContent-Length: 5000000\r\n\r\n" + std::string(1024, '{'),
       "HTTP/1.1 413"},
      {"bad content length", "POST /api/lang HTTP/1.1\r\nHost: x\r\nContent-Length: -3\r\n\r\n", "HTTP/1.1 400"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string reply = testsupport::rawExchange(hostPort, c.bytes);
    EXPECT_EQ(reply.substr(0, c.statusLine.size()), c.statusLine);
  }
  // A client that opens a connection and sends half a head does not block others.
  std::thread slow([&] { testsupport::rawExchange(hostPort, "GET / HTTP/1.1\r\nHost:", 3s); });
  // Served while the slow connection is still open.
  EXPECT_EQ(tool_->get("/common.css").status, 200);
  slow.join();
  // After the slow client gives up, the keyed API still answers, so the earlier bad requests left
  // the server running.
  EXPECT_EQ(tool_->get("/api/info", {{"X-K", tool_->address.key}}).status, 200);
}

// After a customer run, stale text in the customer log is gone while the tech log is untouched.
// The key, sent in both the header and the query, never reaches the log.
TEST(LogFile, OneFilePerFlavourEmptiedAtStartWithoutTheKey) {
  TempDir home;
  const std::string dir = dataDir(home);
  std::filesystem::create_directories(dir);
  {
    std::ofstream(dir + "/ardentix-connect-customer.log") << "left over from an earlier run\n";
    std::ofstream(dir + "/ardentix-connect-tech.log") << "the technician's own log\n";
  }
  std::string key;
  {
    // The block destroys the tool before its log is read.
    RunningTool tool(customerBin, home);
    key = tool.address.key;
    EXPECT_EQ(tool.get("/api/info", {{"X-K", key}}).status, 200);
    // Both ways of giving the key are used, so either would show up if it were logged.
    EXPECT_EQ(tool.get("/api/info?k=" + key).status, 200);
  }
  const auto log = testsupport::readText(dir + "/ardentix-connect-customer.log");
  ASSERT_TRUE(log);
  EXPECT_EQ(log->find("left over"), std::string::npos);
  EXPECT_NE(log->find(" Ardentix Connect 1.1.1 (customer) server=http://127.0.0.1:9\n"), std::string::npos);
  EXPECT_NE(log->find(" UI at http://127.0.0.1:"), std::string::npos);
  EXPECT_EQ(log->find(key), std::string::npos);
  EXPECT_EQ(testsupport::readText(dir + "/ardentix-connect-tech.log"), "the technician's own log\n");

  // A tech run then empties only the tech log and reports mode tech.
  RunningTool tech(techBin, home);
  EXPECT_NE(tech.get("/api/info", {{"X-K", tech.address.key}}).body.find(R"("mode":"tech")"), std::string::npos);
  const auto techLog = testsupport::readText(dir + "/ardentix-connect-tech.log");
  ASSERT_TRUE(techLog);
  EXPECT_NE(techLog->find(" Ardentix Connect 1.1.1 (tech) server="), std::string::npos);
  EXPECT_EQ(techLog->find("the technician's own log"), std::string::npos);
  EXPECT_EQ(techLog->find(tech.address.key), std::string::npos);
}

// The page's closing beacon ends the process a little over 4 s later unless
// the page is heard from again (a reload).
TEST(ClosingBeacon, EndsTheProcessUnlessThePageComesBack) {
  TempDir home;
  RunningTool tool(customerBin, home);
  const std::string& key = tool.address.key;

  // The first beacon is answered with 204; a keyed request 2 s later counts as the page coming
  // back.
  ASSERT_EQ(httpRequest(tool.address.hostPort, "POST", "/api/closing?k=" + key).status, 204);
  std::this_thread::sleep_for(2s);
  ASSERT_EQ(tool.get("/api/info", {{"X-K", key}}).status, 200);  // the reloaded page
  // Still running about 7 s after the beacon shows that the closing was cancelled, not just
  // delayed.
  EXPECT_FALSE(tool.program->waitExit(5s)) << "a reload within 4 s must cancel the closing";

  const auto beacon = std::chrono::steady_clock::now();
  const auto reply = httpRequest(tool.address.hostPort, "POST", "/api/closing?k=" + key);
  EXPECT_EQ(reply.status, 204);
  EXPECT_EQ(reply.body, "");
  // Exit code 0 within 10 s, and more than 4 s after the second beacon.
  EXPECT_EQ(tool.program->waitExit(10s), 0);
  const auto after = std::chrono::steady_clock::now() - beacon;
  EXPECT_GT(after, 4s);

  const auto log = testsupport::readText(dataDir(home) + "/ardentix-connect-customer.log").value_or("");
  // The log must show the closing notice before the exit line.
  const auto closing = log.find("window is closing");
  const auto closed = log.find("window closed, exiting");
  EXPECT_NE(closing, std::string::npos);
  ASSERT_NE(closed, std::string::npos);
  EXPECT_LT(closing, closed);
  // Exactly one exit line, so the cancelled first closing logged none.
  EXPECT_EQ(log.find("window closed, exiting", closed + 1), std::string::npos);
}

}  // namespace
