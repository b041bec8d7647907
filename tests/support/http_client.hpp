// Process-test support: a plain HTTP/1.1 client for the loopback servers of
// the tools and the pairing service.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct HttpReply {
  int status = 0;  // 0: no reply (connection failed or closed)
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string header(const std::string& lowerName) const;
};

// One request on a new connection to host:port. `target` is sent as it is.
HttpReply httpRequest(const std::string& hostPort, const std::string& method, const std::string& target,
                      const std::string& body = "", const std::vector<std::pair<std::string, std::string>>& headers = {});

// Sends raw bytes and returns everything the server wrote until it closed the
// connection or the time ran out.
std::string rawExchange(const std::string& hostPort, const std::string& bytes,
                        std::chrono::milliseconds timeout = std::chrono::seconds(5));

// The parts of a page address "http://HOST:PORT/?k=KEY".
struct PageAddress {
  std::string hostPort;
  std::string key;
};
bool parsePageAddress(const std::string& address, PageAddress& out);

}  // namespace testsupport
