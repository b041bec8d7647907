// service_probe: calls the pairing service through callServer once per
// argument and prints each result as one JSON line, so that the Windows
// client can be tested under Wine against a test server on Linux.
//
//   service_probe.exe SERVER VERSION PATH[!] ...
//
// Every call sends {"code":"1234","device":null,"token":"t0k"}; a PATH ending
// in "!" is called without a reply record, the others fill a pingReply.
#include <cstdio>
#include <string>

#include "app/settings.hpp"
#include "service/call_server.hpp"
#include "service/wire.hpp"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: service_probe SERVER VERSION PATH[!] ...\n");
    return 2;
  }
  app::settings().server = argv[1];
  app::settings().version = argv[2];
  const service::customerPingRequest body{.Code = "1234", .Device = std::nullopt, .Token = "t0k"};
  for (int i = 3; i < argc; ++i) {
    std::string path = argv[i];
    const bool withReply = !path.empty() && path.back() != '!';
    if (!withReply) path.pop_back();
    service::pingReply reply;
    const service::CallResult result =
        withReply ? service::callServer(path, body, &reply) : service::callServer(path, body);
    const json::Value line = {
        {"path", path},
        {"withReply", withReply},
        {"status", result.status},
        {"error", result.error ? json::Value(*result.error) : json::Value(nullptr)},
        {"reply", withReply ? json::toValue(reply) : json::Value(nullptr)},
    };
    std::printf("%s\n", json::write(line).c_str());
    std::fflush(stdout);
  }
  return 0;
}
