// ardentix-pairing: the pairing service that both flavours of the tool talk
// to. Started as `ardentix-pairing --config FILE`; prints "listening on URL"
// once it accepts connections. Event lines go to standard error.
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "app/log.hpp"
#include "server/async_server.hpp"
#include "server/config.hpp"
#include "server/routes.hpp"
#include "server/sessions.hpp"
#include "server/store.hpp"

namespace {

// Event lines go to standard error in the program's one log format.
void logLine(const std::string& message) { app::writeLogLine(message); }

int usage() {
  std::fprintf(stderr, "usage: ardentix-pairing --config FILE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string configPath;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--config") == 0 && i + 1 < argc) {
      configPath = argv[++i];
    } else if (std::strncmp(argv[i], "--config=", 9) == 0) {
      configPath = argv[i] + 9;
    } else {
      return usage();
    }
  }

  pairing::Config config;
  if (Error error = pairing::loadConfig(configPath, config)) {
    logLine("config: " + *error);
    return 1;
  }
  pairing::Store store;
  if (Error error = store.open(config.dataDir)) {
    logLine(*error);
    return 1;
  }
  pairing::SystemClock clock;
  pairing::Metrics metrics;
  pairing::Sessions sessions(config, store, clock, metrics, logLine);
  if (Error error = sessions.load()) {
    logLine("loading sessions: " + *error);
    return 1;
  }

  web::Router router;
  pairing::installRoutes(router, sessions, metrics, config);
  pairing::AsyncServer server(router, {.refusal = pairing::refusalReply});
  if (!config.tlsCert.empty()) {
    if (Error error = server.useTls(config.tlsCert, config.tlsKey)) {
      logLine(*error);
      return 1;
    }
  }
  std::string host;
  unsigned short port = 0;
  pairing::splitListen(config.listen, host, port);
  if (Error error = server.open(host, port)) {
    logLine(*error);
    return 1;
  }

  std::thread([&sessions] {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      sessions.sweep();
    }
  }).detach();

  logLine(std::string("technician key ") + (config.techKey.empty() ? "not set: every join answers server_no_key"
                                                                    : "set"));
  std::printf("listening on %s\n", server.url().c_str());
  std::fflush(stdout);
  server.serve();
  return 0;
}
