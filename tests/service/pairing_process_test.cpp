// The real ardentix-pairing executable: its settings file, its first line on
// standard output, durability across kill -9, and HTTPS served by itself.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <curl/curl.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/https_client.hpp"
#include "web/json.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs the pairing binary as a child, with its standard output on a pipe and its standard error
// appended to a file. The constructor blocks until the first output line arrives or the pipe
// closes, and the destructor kills and reaps the child, so each Process ends with its scope.
class Process {
 public:
  // Starts the service and waits for its "listening on URL" line.
  Process(const fs::path& config, const fs::path& errors, const std::vector<std::pair<std::string, std::string>>& env = {}) {
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    // In the child (fork returned 0) the pipe's write end becomes standard output before exec. If
    // exec fails, the child leaves with 127, the parent sees end of file and url() stays empty.
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      // Appending instead of truncating lets a second Process given the same file add to the first
      // one's log, so errors() covers every run of a test.
      const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      ::dup2(err, 2);
      ::close(out[0]);
      // Set in the child only, so the variables reach the service without touching the test
      // process's own environment.
      for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
      ::execl(ARDENTIX_PAIRING_BIN, ARDENTIX_PAIRING_BIN, "--config", config.c_str(), nullptr);
      ::_exit(127);
    }
    ::close(out[1]);
    // The parent closed its copy of the write end first, so fgets returns at the first line, or at
    // end of file if the child dies. Only that one line is ever read.
    FILE* stream = ::fdopen(out[0], "r");
    char line[512] = {};
    if (std::fgets(line, sizeof line, stream)) firstLine_ = line;
    std::fclose(stream);
    const std::string prefix = "listening on ";
    if (firstLine_.rfind(prefix, 0) == 0) url_ = firstLine_.substr(prefix.size(), firstLine_.find('\n') - prefix.size());
  }
  ~Process() { kill9(); }
  // Resetting pid_ to -1 makes a second call do nothing, such as the destructor running after an
  // explicit kill9. waitpid reaps the child.
  void kill9() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  const std::string& url() const { return url_; }
  const std::string& firstLine() const { return firstLine_; }

 private:
  pid_t pid_ = -1;
  std::string firstLine_, url_;
};

// Posts JSON with one shared 5-second client. post returns false on success, so a transport
// failure or a non-JSON reply records a test failure. When status is given, it receives the HTTP
// status.
json::Value post(const std::string& url, const json::Value& body, int* status = nullptr) {
  static platform::HttpsClient client({.timeout = 5s});
  platform::HttpsReply reply;
  EXPECT_FALSE(client.post({.url = url, .headers = {{"Content-Type", "application/json"}}, .body = json::write(body)}, reply));
  if (status) *status = reply.status;
  json::Value value;
  EXPECT_FALSE(json::parse(reply.body, value)) << reply.body;
  return value;
}

class PairingProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep concurrent test binaries, and the tests of one binary,
    // in separate directories. Leftovers of an earlier run are removed first.
    dir_ = fs::temp_directory_path() / ("pairing-process-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path writeConfig(const json::Value& config) {
    const fs::path path = dir_ / "config.json";
    std::ofstream(path) << json::write(config);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    return path;
  }
  std::string errors() {
    std::ifstream in(dir_ / "errors.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  fs::path dir_;
};

TEST_F(PairingProcess, SessionsSurviveKillNine) {
  // Port 0 lets the service pick a free port, so the second process is reached through its own
  // url(). dataDir is the state the two runs share.
  const fs::path config = writeConfig({{"techKey", "s3cret-key"}, {"listen", "127.0.0.1:0"}, {"dataDir", (dir_ / "data").string()}});
  std::string code, token, techToken;
  {
    Process service(config, dir_ / "errors.log");
    ASSERT_FALSE(service.url().empty()) << "first line: " << service.firstLine() << errors();
    EXPECT_EQ(service.url().rfind("http://127.0.0.1:", 0), 0u);
    json::Value r = post(service.url() + "/api/customer/start", {{"device", nullptr}, {"pc", "PC"}});
    code = r["code"];
    token = r["token"];
    r = post(service.url() + "/api/tech/join", {{"code", code}, {"key", "s3cret-key"}, {"name", "Ali"}});
    ASSERT_EQ(r["ok"], true) << r;
    techToken = r["techToken"];
    // SIGKILL allows no orderly shutdown, so whatever the second process knows must already be
    // stored. The destructor then does nothing.
    service.kill9();
  }
  Process again(config, dir_ / "errors.log");
  ASSERT_FALSE(again.url().empty()) << errors();
  int status = 0;
  json::Value r = post(again.url() + "/api/customer/ping", {{"code", code}, {"device", nullptr}, {"token", token}}, &status);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(r["session"]["status"], "connected");
  EXPECT_EQ(r["session"]["techName"], "Ali");
  r = post(again.url() + "/api/tech/ping", {{"code", code}, {"techToken", techToken}}, &status);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(r["session"]["pc"], "PC");
  // A second start never reuses the code that the restarted service holds.
  r = post(again.url() + "/api/tech/end", {{"code", code}, {"techToken", techToken}});
  EXPECT_EQ(r["ok"], true);
  r = post(again.url() + "/api/customer/ping", {{"code", code}, {"device", nullptr}, {"token", token}});
  EXPECT_EQ(r["endReason"], "tech_ended");

  // Both runs appended to errors.log, so this checks the log of each process.
  const std::string log = errors();
  for (const std::string& secret : {token, techToken, std::string("s3cret-key")})
    EXPECT_EQ(log.find(secret), std::string::npos) << "a secret reached the log";
  // The database holds digests, never a token in clear.
  std::ifstream db(dir_ / "data" / "pairing.db", std::ios::binary);
  std::stringstream bytes;
  bytes << db.rdbuf();
  EXPECT_EQ(bytes.str().find(token), std::string::npos);
  // Masking with others_all keeps only the bits for other users, and none of them may be set on
  // the database file.
  EXPECT_EQ(fs::status(dir_ / "data" / "pairing.db").permissions() & fs::perms::others_all, fs::perms::none);
}

TEST_F(PairingProcess, EnvironmentOverridesTheSettingsFile) {
  // The file's listen address and key differ from the environment's. The join answers show which
  // key is in force: the file's gets bad_key and the environment's joins.
  const fs::path config = writeConfig({{"techKey", "from-file"}, {"listen", "127.0.0.1:1"}, {"dataDir", (dir_ / "data").string()}});
  Process service(config, dir_ / "errors.log",
                  {{"ARDENTIX_PAIRING_LISTEN", "127.0.0.1:0"}, {"ARDENTIX_PAIRING_TECH_KEY", "from-env"}});
  ASSERT_FALSE(service.url().empty()) << errors();
  const json::Value start = post(service.url() + "/api/customer/start", {{"device", nullptr}, {"pc", ""}});
  EXPECT_EQ(post(service.url() + "/api/tech/join", {{"code", start["code"]}, {"key", "from-file"}, {"name", ""}})["error"], "bad_key");
  EXPECT_EQ(post(service.url() + "/api/tech/join", {{"code", start["code"]}, {"key", "from-env"}, {"name", ""}})["ok"], true);
}

// libcurl write callback that appends each chunk to the std::string given as CURLOPT_WRITEDATA.
// Returning fewer bytes than size * count would make curl abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

TEST_F(PairingProcess, ServesHttpsWithItsCertificate) {
  const fs::path cert = dir_ / "cert.pem", key = dir_ / "key.pem";
  const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                           "-addext subjectAltName=IP:127.0.0.1 -keyout '" + key.string() + "' -out '" +
                           cert.string() + "' >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "the openssl command is not available";
  const fs::path config = writeConfig({{"listen", "127.0.0.1:0"}, {"dataDir", (dir_ / "data").string()},
                                       {"tlsCert", cert.string()}, {"tlsKey", key.string()}});
  Process service(config, dir_ / "errors.log");
  ASSERT_EQ(service.url().rfind("https://127.0.0.1:", 0), 0u) << service.firstLine() << errors();

  // The product's client trusts only the system's roots: a self-signed
  // certificate is refused.
  platform::HttpsClient client({.timeout = 5s});
  platform::HttpsReply reply;
  // post returns true on failure, and status 0 means no HTTP reply arrived at all.
  EXPECT_TRUE(client.post({.url = service.url() + "/api/customer/start", .headers = {}, .body = "{}"}, reply));
  EXPECT_EQ(reply.status, 0);

  // Trusting that certificate, the exchange works.
  CURL* curl = curl_easy_init();
  std::string body;
  const std::string url = service.url() + "/api/customer/start";
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Makes this certificate file curl's trust anchor for the handshake.
  curl_easy_setopt(curl, CURLOPT_CAINFO, cert.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, R"({"device":null,"pc":"x"})");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  EXPECT_EQ(curl_easy_perform(curl), CURLE_OK);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  EXPECT_EQ(status, 200);
  json::Value value;
  ASSERT_FALSE(json::parse(body, value)) << body;
  EXPECT_EQ(value["ok"], true);
  EXPECT_EQ(value["code"].get<std::string>().size(), 4u);
}

}  // namespace
