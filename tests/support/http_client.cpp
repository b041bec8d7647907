/*
 * Blocking Boost.Beast helpers for tests. Each call resolves host:port, opens a fresh TCP
 * connection and returns an empty result on any failure instead of throwing. httpRequest sends one
 * HTTP/1.1 request with Connection: close and parses a single response into HttpReply. rawExchange
 * writes bytes and collects everything until close or error. parsePageAddress splits a page
 * address into host:port and key.
 */
#include "tests/support/http_client.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cctype>

namespace testsupport {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

bool splitHostPort(const std::string& hostPort, std::string& host, std::string& port) {
  const auto colon = hostPort.rfind(':');
  if (colon == std::string::npos) return false;
  host = hostPort.substr(0, colon);
  port = hostPort.substr(colon + 1);
  return true;
}

std::string lower(std::string text) {
  // The cast to unsigned char keeps negative char values out of tolower, where they are undefined.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::string HttpReply::header(const std::string& lowerName) const {
  const auto it = headers.find(lowerName);
  return it == headers.end() ? std::string() : it->second;
}

HttpReply httpRequest(const std::string& hostPort, const std::string& method, const std::string& target,
                      const std::string& body, const std::vector<std::pair<std::string, std::string>>& headers) {
  HttpReply reply;
  std::string host, port;
  // status stays 0 on every early return.
  if (!splitHostPort(hostPort, host, port)) return reply;
  asio::io_context io;
  beast::tcp_stream stream(io);
  beast::error_code error;
  tcp::resolver resolver(io);
  const auto endpoints = resolver.resolve(host, port, error);
  if (error) return reply;
  stream.expires_after(std::chrono::seconds(20));
  stream.connect(endpoints, error);
  if (error) return reply;

  http::request<http::string_body> request;
  request.method_string(method);
  request.target(target);
  request.version(11);
  request.set(http::field::host, hostPort);
  request.set(http::field::connection, "close");
  // Caller headers are set last, so they replace Host or Connection when the name matches.
  for (const auto& [name, value] : headers) request.set(name, value);
  request.body() = body;
  // prepare_payload sets Content-Length, even to 0 for an empty POST or PUT; a GET without a body
  // gets no length.
  if (!body.empty() || method == "POST" || method == "PUT") request.prepare_payload();
  http::write(stream, request, error);
  if (error) return reply;

  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // A body over 64 MiB makes the read fail, which leaves status 0.
  parser.body_limit(64 * 1024 * 1024);
  http::read(stream, buffer, parser, error);
  if (error) return reply;
  const auto& response = parser.get();
  reply.status = static_cast<int>(response.result_int());
  // When a header name repeats, only the last value is kept.
  for (const auto& field : response) reply.headers[lower(std::string(field.name_string()))] = std::string(field.value());
  reply.body = response.body();
  return reply;
}

std::string rawExchange(const std::string& hostPort, const std::string& bytes, std::chrono::milliseconds timeout) {
  std::string host, port;
  if (!splitHostPort(hostPort, host, port)) return {};
  asio::io_context io;
  beast::tcp_stream stream(io);
  beast::error_code error;
  tcp::resolver resolver(io);
  const auto endpoints = resolver.resolve(host, port, error);
  if (error) return {};
  stream.expires_after(timeout);
  stream.connect(endpoints, error);
  if (error) return {};
  asio::write(stream, asio::buffer(bytes), error);
  std::string received;
  char chunk[4096];
  for (;;) {
    const std::size_t n = stream.read_some(asio::buffer(chunk), error);
    // Bytes read are kept before the error check; any error, end of stream included, ends the
    // loop.
    received.append(chunk, n);
    if (error) break;
  }
  return received;
}

bool parsePageAddress(const std::string& address, PageAddress& out) {
  const std::string scheme = "http://";
  const auto keyAt = address.find("/?k=");
  if (address.rfind(scheme, 0) != 0 || keyAt == std::string::npos) return false;
  out.hostPort = address.substr(scheme.size(), keyAt - scheme.size());
  out.key = address.substr(keyAt + 4);
  // out is written before this check, so it can be partly filled when false is returned.
  return !out.hostPort.empty() && !out.key.empty();
}

}  // namespace testsupport
