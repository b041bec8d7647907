/*
 * Builds each operation's address and sends one POST through a single shared HTTPS client, then
 * copies the status, the body and the cut flag back to the caller.
 */
#include "service/call_server.hpp"

#include "app/settings.hpp"

namespace service {

// A function-local static is built once, thread-safely, on the first call.
platform::HttpsClient& serviceClient() {
  static platform::HttpsClient client(platform::HttpsClientOptions{
      .timeout = std::chrono::seconds(12), .maxRedirects = 10, .maxBodyBytes = 1024 * 1024});
  return client;
}

std::string operationURL(std::string_view server, std::string_view path) {
  while (!server.empty() && server.back() == '/') server.remove_suffix(1);
  std::string url(server);
  url += "/api/";
  url += path;
  return url;
}

CallResult exchange(std::string_view path, const std::string& encodedBody, std::string* replyBody, bool* cut) {
  const app::Settings& settings = app::settings();
  platform::HttpsRequest request{
      .url = operationURL(settings.server, path),
      .headers = {{"Content-Type", "application/json"}, {"User-Agent", "ARDENTIX-Connect/" + settings.version}},
      .body = encodedBody,
  };
  platform::HttpsReply reply;
  CallResult result;
  result.error = serviceClient().post(request, reply);
  // Copied even when post failed; it stays 0 if no reply came.
  result.status = reply.status;
  if (replyBody) *replyBody = std::move(reply.body);
  if (cut) *cut = reply.cut;
  return result;
}

}  // namespace service
