// The pairing service over HTTP, in-process with a manual clock: every
// operation, every error word, the lockout, the lifetimes and the code rules.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include "platform/https_client.hpp"
#include "server/async_server.hpp"
#include "server/routes.hpp"
#include "server/sessions.hpp"
#include "server/store.hpp"

namespace pairing {
namespace {

using namespace std::chrono_literals;

// The full device object a customer reports. The join reply is compared against it whole, so all
// five members must come back unchanged.
const json::Value kDevice = {{"name", "Galaxy S21"}, {"brand", "Samsung"}, {"mode", "ADB"}, {"vid", "04E8"}, {"pid", "6860"}};

// body holds the parsed JSON, or the reply text as a JSON string when it is not JSON.
struct Reply {
  int status = 0;
  json::Value body;
};

// Runs the whole service in-process: a Store in a fresh temporary directory, Sessions driven by
// the manual clock with its log lines captured, the routes, and a two-thread AsyncServer on a free
// port, served from its own thread. clock is declared before the private members, so it exists
// before sessions_ is given it.
class Service {
 public:
  explicit Service(Config config) : config_(std::move(config)) {
    // The atomic serial plus the process id gives every Service in every test process its own
    // directory.
    static std::atomic<int> serial{0};
    dir_ = std::filesystem::temp_directory_path() /
           ("pairing-test-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    std::filesystem::remove_all(dir_);
    // open returns false on success, as do server_->open and client_.post below.
    EXPECT_FALSE(store_.open(dir_.string()));
    // The log sink can run on the server's threads, so log_ is touched only under logMu_.
    sessions_ = std::make_unique<Sessions>(config_, store_, clock, metrics_, [this](const std::string& line) {
      std::lock_guard lock(logMu_);
      log_ += line + "\n";
    });
    installRoutes(router_, *sessions_, metrics_, config_);
    server_ = std::make_unique<AsyncServer>(router_, AsyncServerOptions{.threads = 2, .refusal = refusalReply});
    EXPECT_FALSE(server_->open("127.0.0.1", 0));
    thread_ = std::thread([this] { server_->serve(); });
  }
  // The serving thread is stopped and joined before any member is destroyed. The members then go
  // in reverse order, sessions_ before store_, metrics_ and clock.
  ~Service() {
    server_->stop();
    thread_.join();
    std::filesystem::remove_all(dir_);
  }

  Reply call(const std::string& path, const json::Value& body, const std::string& method = "POST",
             std::vector<std::pair<std::string, std::string>> headers = {}) {
    return raw(path, json::write(body), method, std::move(headers));
  }
  Reply raw(const std::string& path, const std::string& body, const std::string& method = "POST",
            std::vector<std::pair<std::string, std::string>> headers = {}) {
    Reply reply;
    // Any other method goes through plain(), which sends no body and none of the given headers.
    if (method != "POST") return plain(method, path);
    platform::HttpsReply out;
    // Added after the caller's headers, so every POST is labeled JSON.
    headers.emplace_back("Content-Type", "application/json");
    EXPECT_FALSE(client_.post({.url = server_->url() + path, .headers = headers, .body = body}, out)) << path;
    reply.status = out.status;
    // parse returns true on failure. Non-JSON text, such as the /metrics output, is kept as a JSON
    // string so tests can read it.
    if (json::parse(out.body, reply.body)) reply.body = out.body;  // not JSON: kept as text
    return reply;
  }

  // A request without a body in any method, over a plain socket.
  Reply plain(const std::string& method, const std::string& path) {
    namespace net = boost::asio;
    net::io_context context;
    net::ip::tcp::socket socket(context);
    socket.connect({net::ip::make_address("127.0.0.1"), server_->port()});
    // Connection: close makes the server end the connection after its reply, which is what ends
    // the read loop below.
    net::write(socket, net::buffer(method + " " + path + " HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n"));
    std::string text;
    boost::system::error_code ec;
    char buffer[4096];
    // Keeps reading while bytes arrive or no error is reported. End of file sets ec with no bytes
    // and stops the loop.
    for (std::size_t n; (n = socket.read_some(net::buffer(buffer), ec)) > 0 || !ec;) text.append(buffer, n);
    Reply reply;
    // The status code sits at characters 9 to 11 of the status line, so "HTTP/1.1 405 ..." gives
    // 405.
    reply.status = std::atoi(text.substr(9, 3).c_str());
    const std::string body = text.substr(text.find("\r\n\r\n") + 4);
    if (json::parse(body, reply.body)) reply.body = body;
    return reply;
  }

  // A started session: {code, token}.
  std::pair<std::string, std::string> start(const json::Value& device = nullptr, const std::string& pc = "PC-1") {
    const Reply r = call("/api/customer/start", {{"device", device}, {"pc", pc}});
    EXPECT_EQ(r.status, 200);
    // value() yields "" when the reply lacks code or token, so a failed start shows up as an empty
    // code.
    return {r.body.value("code", ""), r.body.value("token", "")};
  }
  Reply join(const std::string& code, const std::string& key = "tech-key", const std::string& name = "Ali",
             std::vector<std::pair<std::string, std::string>> headers = {}) {
    return call("/api/tech/join", {{"code", code}, {"key", key}, {"name", name}}, "POST", std::move(headers));
  }
  Reply customerPing(const std::string& code, const std::string& token, const json::Value& device = nullptr) {
    return call("/api/customer/ping", {{"code", code}, {"device", device}, {"token", token}});
  }
  Reply techPing(const std::string& code, const std::string& techToken) {
    return call("/api/tech/ping", {{"code", code}, {"techToken", techToken}});
  }
  // Only this moves time. sweep runs right after, so expiries measured on the advanced clock are
  // applied before the next request.
  void passes(std::chrono::milliseconds time) {
    clock.advance(time);
    sessions_->sweep();
  }
  std::string log() {
    std::lock_guard lock(logMu_);
    return log_;
  }
  Sessions& sessions() { return *sessions_; }
  ManualClock clock;

 private:
  Config config_;
  std::filesystem::path dir_;
  Store store_;
  Metrics metrics_;
  std::unique_ptr<Sessions> sessions_;
  web::Router router_;
  std::unique_ptr<AsyncServer> server_;
  std::thread thread_;
  platform::HttpsClient client_{{.timeout = 5s}};
  std::mutex logMu_;
  std::string log_;
};

// Only techKey is set; every other setting keeps Config's defaults.
Config testConfig() {
  Config config;
  config.techKey = "tech-key";
  return config;
}

TEST(PairingService, OneSessionFromStartToTechEnd) {
  Service s(testConfig());
  auto [code, token] = s.start(nullptr, "SHOP-PC");
  // Codes are four digits, and both tokens are 32 characters long.
  ASSERT_EQ(code.size(), 4u);
  EXPECT_TRUE(std::all_of(code.begin(), code.end(), ::isdigit));
  EXPECT_EQ(token.size(), 32u);

  Reply r = s.customerPing(code, token, kDevice);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body["ok"], true);
  EXPECT_EQ(r.body["session"]["status"], "waiting");
  EXPECT_EQ(r.body["session"]["pc"], "SHOP-PC");
  EXPECT_EQ(r.body["endReason"], "");

  r = s.join(code, "tech-key", "Ali");
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body["ok"], true);
  const std::string techToken = r.body["techToken"];
  EXPECT_EQ(techToken.size(), 32u);
  EXPECT_NE(techToken, token);
  EXPECT_EQ(r.body["session"]["status"], "connected");
  EXPECT_EQ(r.body["session"]["techName"], "Ali");
  // The clock has not moved, so joinedAt equals its current wall time in milliseconds.
  EXPECT_EQ(r.body["session"]["joinedAt"], s.clock.wallMs());
  EXPECT_EQ(r.body["session"]["device"], kDevice);

  r = s.customerPing(code, token, nullptr);  // the phone was unplugged
  EXPECT_EQ(r.body["session"]["status"], "connected");
  EXPECT_EQ(r.body["session"]["techName"], "Ali");
  r = s.techPing(code, techToken);
  EXPECT_EQ(r.status, 200);
  // The device follows the latest customer ping: the null sent above replaced kDevice.
  EXPECT_TRUE(r.body["session"]["device"].is_null());
  EXPECT_EQ(r.body["session"]["pc"], "SHOP-PC");

  r = s.call("/api/tech/end", {{"code", code}, {"techToken", techToken}});
  EXPECT_EQ(r.status, 200);
  // Ending replies with only ok and error, and no session.
  EXPECT_EQ(r.body, json::Value::parse(R"({"ok":true,"error":""})"));
  // Both sides keep getting status 200, with the ended state and the same reason.
  for (const Reply& after : {s.customerPing(code, token), s.techPing(code, techToken)}) {
    EXPECT_EQ(after.status, 200);
    EXPECT_EQ(after.body["session"]["status"], "ended");
    EXPECT_EQ(after.body["endReason"], "tech_ended");
  }
  const std::string log = s.log();
  EXPECT_NE(log.find("started code " + code), std::string::npos);
  EXPECT_NE(log.find("joined code " + code), std::string::npos);
  EXPECT_NE(log.find("ended code " + code + " reason=tech_ended"), std::string::npos);
  // Tokens and the key must never reach the captured log, not even through the start, join and end
  // lines.
  for (const std::string& secret : {token, techToken, std::string("tech-key")})
    EXPECT_EQ(log.find(secret), std::string::npos) << "a secret reached the log";
}

TEST(PairingService, CustomerEndIsSeenByTheTechnician) {
  Service s(testConfig());
  auto [code, token] = s.start();
  const std::string techToken = s.join(code).body["techToken"];
  EXPECT_EQ(s.call("/api/customer/end", {{"code", code}, {"token", token}}).status, 200);
  const Reply r = s.techPing(code, techToken);
  EXPECT_EQ(r.body["session"]["status"], "ended");
  EXPECT_EQ(r.body["endReason"], "customer_ended");
  EXPECT_EQ(s.join(code).body["error"], "bad_code") << "an ended session takes no technician";
}

TEST(PairingService, ErrorWords) {
  Service s(testConfig());
  auto [code, token] = s.start();
  auto [busyCode, busyToken] = s.start();
  const std::string techToken = s.join(busyCode).body["techToken"];
  // Any code other than the live one: "0001" if the started code happens to be "0000", otherwise
  // "0000". The assertion rules out that it is the busy session's code.
  const std::string unknown = code == "0000" ? "0001" : "0000";
  ASSERT_NE(unknown, busyCode);

  // Each row is checked for its status and for a body that is exactly {ok:false, error:word}.
  struct Row {
    const char* what;
    std::string path;
    json::Value body;
    int status;
    const char* word;
  } rows[] = {
      {"wrong key", "/api/tech/join", {{"code", code}, {"key", "nope"}, {"name", "x"}}, 403, "bad_key"},
      {"unknown code", "/api/tech/join", {{"code", unknown}, {"key", "tech-key"}, {"name", "x"}}, 404, "bad_code"},
      {"not a code", "/api/tech/join", {{"code", "12a4"}, {"key", "tech-key"}, {"name", "x"}}, 404, "bad_code"},
      {"second technician", "/api/tech/join", {{"code", busyCode}, {"key", "tech-key"}, {"name", "x"}}, 409, "busy_session"},
      {"customer ping, unknown code", "/api/customer/ping", {{"code", unknown}, {"device", nullptr}, {"token", token}}, 404, "not_found"},
      {"customer ping, wrong token", "/api/customer/ping", {{"code", code}, {"device", kDevice}, {"token", busyToken}}, 403, "bad_token"},
      {"customer end, wrong token", "/api/customer/end", {{"code", code}, {"token", "x"}}, 403, "bad_token"},
      {"tech ping, wrong token", "/api/tech/ping", {{"code", busyCode}, {"techToken", busyToken}}, 403, "bad_token"},
      {"tech ping, nobody joined", "/api/tech/ping", {{"code", code}, {"techToken", ""}}, 403, "bad_token"},
      {"tech end, wrong token", "/api/tech/end", {{"code", busyCode}, {"techToken", "x"}}, 403, "bad_token"},
      {"wrong member type", "/api/customer/start", {{"device", 5}, {"pc", "x"}}, 400, "bad_request"},
      {"unknown path", "/api/customer/restart", json::Value::object(), 404, "not_found"},
  };
  for (const Row& row : rows) {
    const Reply r = s.call(row.path, row.body);
    EXPECT_EQ(r.status, row.status) << row.what;
    EXPECT_EQ(r.body, json::Value({{"ok", false}, {"error", row.word}})) << row.what;
  }
  EXPECT_EQ(s.raw("/api/customer/start", "{not json").body["error"], "bad_request");
  // A body of over 70 KiB is refused with 413 and the word too_large.
  const Reply tooLarge = s.raw("/api/customer/start", R"({"pc":")" + std::string(70 * 1024, 'x') + R"("})");
  EXPECT_EQ(tooLarge.status, 413);
  EXPECT_EQ(tooLarge.body["error"], "too_large");

  // A wrong token changed nothing: the session still runs with its own token.
  Reply r = s.customerPing(code, token);
  EXPECT_EQ(r.body["session"]["status"], "waiting");
  // The device is still null, so the wrong-token ping that carried kDevice was refused without
  // storing it.
  EXPECT_TRUE(r.body["session"]["device"].is_null());
  r = s.techPing(busyCode, techToken);
  EXPECT_EQ(r.body["session"]["status"], "connected");
}

TEST(PairingService, WrongMethodsAndOperations) {
  Service s(testConfig());
  // GET goes through plain(), so the nullptr body is never sent. A POST-only route answers 405
  // with the word method.
  Reply r = s.call("/api/customer/start", nullptr, "GET");
  EXPECT_EQ(r.status, 405);
  EXPECT_EQ(r.body["error"], "method");
  r = s.call("/healthz", nullptr, "GET");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body["ok"], true);

  auto [code, token] = s.start();
  // A join with a wrong key. It counts as bad_key and as one failed join in the metrics below.
  s.join("9999", "wrong");
  r = s.call("/metrics", nullptr, "GET");
  ASSERT_EQ(r.status, 200);
  const std::string text = r.body.is_string() ? r.body.get<std::string>() : std::string();
  // waiting is 1 and connected is 0 because the only session was never joined. The start result
  // method 1 comes from the GET above.
  for (const char* line : {"pairing_sessions{status=\"waiting\"} 1", "pairing_sessions{status=\"connected\"} 0",
                           "pairing_requests_total{operation=\"customer/start\",result=\"ok\"} 1",
                           "pairing_requests_total{operation=\"tech/join\",result=\"bad_key\"} 1",
                           "pairing_requests_total{operation=\"customer/start\",result=\"method\"} 1",
                           "pairing_failed_joins_total 1", "pairing_lockouts_total 0"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

TEST(PairingService, NoTechnicianKeyConfigured) {
  Service s(Config{});
  auto [code, token] = s.start();
  // Without a configured key no join succeeds, not even one with an empty key, and the word is
  // server_no_key, not bad_key.
  for (const char* key : {"", "anything"}) {
    const Reply r = s.join(code, key);
    EXPECT_EQ(r.body, json::Value({{"ok", false}, {"error", "server_no_key"}}));
  }
}

TEST(PairingService, TenFailedJoinsLockTheAddressOutForTenMinutes) {
  Config config = testConfig();
  config.trustedProxy = "127.0.0.1";
  Service s(config);
  auto [code, token] = s.start();
  const std::vector<std::pair<std::string, std::string>> attacker = {{"X-Forwarded-For", "203.0.113.9, 10.0.0.7"}};
  const std::vector<std::pair<std::string, std::string>> other = {{"X-Forwarded-For", "10.0.0.8"}};
  for (int i = 0; i < 10; ++i) {
    // Even attempts use an unknown code with the right key, odd ones the right code with a wrong
    // key. That is five of each, and both kinds count toward the ten.
    const Reply r = i % 2 ? s.join(code, "wrong", "x", attacker) : s.join("0000" == code ? "0001" : "0000", "tech-key", "x", attacker);
    EXPECT_NE(r.body["error"], "too_many") << "attempt " << i + 1;
  }
  EXPECT_EQ(s.join(code, "tech-key", "x", attacker).body["error"], "too_many") << "even with the right key and code";
  // The last forwarded address counts, only because the peer is the trusted proxy.
  Reply r = s.join(code, "tech-key", "Other", other);
  EXPECT_EQ(r.body["ok"], true) << r.body;

  // Nine minutes in, the lockout still holds. A fresh session is started because the first one was
  // already joined by Other.
  s.passes(9min);
  auto [code2, token2] = s.start();
  EXPECT_EQ(s.join(code2, "tech-key", "x", attacker).body["error"], "too_many");
  // 61 s more makes ten minutes and one second since the tenth failure, so the lockout is over.
  s.passes(61s);
  auto [code3, token3] = s.start();
  r = s.join(code3, "tech-key", "x", attacker);
  EXPECT_EQ(r.body["ok"], true) << "the lockout lasts ten minutes: " << r.body;
}

TEST(PairingService, ForwardedForIsIgnoredWithoutATrustedProxy) {
  Service s(testConfig());
  auto [code, token] = s.start();
  for (int i = 0; i < 10; ++i)
    s.join(code, "wrong", "x", {{"X-Forwarded-For", "198.51.100." + std::to_string(i)}});
  EXPECT_EQ(s.join(code, "tech-key", "x", {{"X-Forwarded-For", "198.51.100.200"}}).body["error"], "too_many");
}

TEST(PairingService, Lifetimes) {
  Service s(testConfig());
  // A waiting session whose customer stops pinging is dropped.
  auto [waiting, waitingToken] = s.start();
  // A connected session whose customer stops: customer_left for the technician.
  auto [left, leftToken] = s.start();
  const std::string leftTech = s.join(left).body["techToken"];
  // A connected session whose technician stops: tech_left for the customer.
  auto [gone, goneToken] = s.start();
  const std::string goneTech = s.join(gone).body["techToken"];

  // At 20 s only left's technician and gone's customer ping. A side silent for 31 s then ends its
  // session, and a side silent for 11 s does not.
  s.passes(20s);
  s.techPing(left, leftTech);
  s.customerPing(gone, goneToken);
  s.passes(11s);  // 31 s since the start, 11 s since the last pings
  // A waiting session that times out is dropped at once: its code is unknown to pings and joins.
  EXPECT_EQ(s.customerPing(waiting, waitingToken).status, 404);
  EXPECT_EQ(s.join(waiting).body["error"], "bad_code");

  Reply r = s.techPing(left, leftTech);
  EXPECT_EQ(r.body["session"]["status"], "ended");
  EXPECT_EQ(r.body["endReason"], "customer_left");
  r = s.customerPing(gone, goneToken);
  EXPECT_EQ(r.body["session"]["status"], "ended");
  EXPECT_EQ(r.body["endReason"], "tech_left");
  EXPECT_NE(s.log().find("ended code " + gone + " reason=tech_left"), std::string::npos);

  // Ended sessions answer for ten minutes, then their codes are forgotten.
  s.passes(9min);
  // Nine minutes after ending, the reason is still served.
  EXPECT_EQ(s.customerPing(gone, goneToken).body["endReason"], "tech_left");
  s.passes(61s);
  // Ten minutes and one second after ending, both codes give 404, and the log shows them
  // forgotten.
  EXPECT_EQ(s.customerPing(gone, goneToken).status, 404);
  EXPECT_EQ(s.techPing(left, leftTech).status, 404);
  EXPECT_NE(s.log().find("forgot code " + gone), std::string::npos);
}

// 8 threads × 60 starts give 480 codes, all distinct and none empty, while the server answers on
// two threads.
TEST(PairingService, ConcurrentStartsNeverShareACode) {
  Service s(testConfig());
  std::mutex mu;
  std::multiset<std::string> codes;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 60; ++i) {
        const std::string code = s.start().first;
        std::lock_guard lock(mu);
        codes.insert(code);
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(codes.size(), 480u);
  EXPECT_EQ(std::set<std::string>(codes.begin(), codes.end()).size(), 480u);
  EXPECT_EQ(codes.count(""), 0u);
}

TEST(PairingService, FullCodeSpaceAnswersBusy) {
  Service s(testConfig());
  std::set<std::string> codes;
  for (int i = 0; i < 10000; ++i) {
    // customerStart is called directly, filling all 10000 four-digit codes, 0000 to 9999, without
    // HTTP round trips. The next start over HTTP then gets 503 busy.
    const Outcome o = s.sessions().customerStart({});
    ASSERT_EQ(o.status, 200);
    codes.insert(o.body["code"].get<std::string>());
  }
  EXPECT_EQ(codes.size(), 10000u);
  const Reply r = s.call("/api/customer/start", {{"device", nullptr}, {"pc", ""}});
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(r.body, json::Value({{"ok", false}, {"error", "busy"}}));
  // Codes of dropped sessions come free only after the keep time.
  s.passes(31s);
  // At 31 s the unpinged sessions are dropped, but their codes stay taken.
  EXPECT_EQ(s.sessions().customerStart({}).status, 503);
  s.passes(601s);
  // 601 s later, past the ten-minute keep time, a code is free again.
  EXPECT_EQ(s.sessions().customerStart({}).status, 200);
}

TEST(PairingService, TextsAreCutOnCharacterBoundaries) {
  struct {
    std::string in;
    std::size_t limit;
    bool chars;
    std::string out;
  } rows[] = {
      {"abc", 3, false, "abc"},
      {"abcd", 3, false, "abc"},
      {"ab\xC3\xA9", 3, false, "ab"},            // é would be cut in half
      {"\xE2\x82\xAC\xE2\x82\xAC", 4, false, "\xE2\x82\xAC"},
      {"\xD8\xB9\xD9\x84\xD9\x8A", 2, true, "\xD8\xB9\xD9\x84"},  // Arabic letters count as one each
      {"abc", 5, true, "abc"},
  };
  // cutBytes keeps at most limit bytes and cutChars at most limit characters, and neither splits a
  // UTF-8 sequence. Two three-byte sequences cut to 4 bytes keep one, so 3 bytes.
  for (const auto& row : rows)
    EXPECT_EQ(row.chars ? cutChars(row.in, row.limit) : cutBytes(row.in, row.limit), row.out) << row.in;

  Service s(testConfig());
  std::string pc;
  for (int i = 0; i < 40; ++i) pc += "\xC3\xA9";  // 80 bytes
  // The session's texts come back cut on character boundaries: 300 ASCII bytes of device name
  // become 128, the 80-byte pc becomes 60, and 50 two-byte letters of techName become 80 bytes.
  auto [code, token] = s.start({{"name", std::string(300, 'n')}, {"brand", "B"}, {"mode", "M"}, {"vid", "1"}, {"pid", "2"}}, pc);
  std::string name;
  for (int i = 0; i < 50; ++i) name += "\xD8\xB9";
  const Reply r = s.join(code, "tech-key", name);
  EXPECT_EQ(r.body["session"]["pc"].get<std::string>().size(), 60u);
  EXPECT_EQ(r.body["session"]["techName"].get<std::string>().size(), 80u);  // 40 two-byte letters
  EXPECT_EQ(r.body["session"]["device"]["name"].get<std::string>().size(), 128u);
}

}  // namespace
}  // namespace pairing
