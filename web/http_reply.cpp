/*
 * Fills a Response in place with status, headers and body, either as a JSON reply or as a
 * plain-text error.
 */
#include "web/http_reply.hpp"

namespace web {

void replyJSON(Response& response, const json::Value& value, int status) {
  response.status = status;
  response.setHeader("Content-Type", "application/json; charset=utf-8");
  response.setHeader("Cache-Control", "no-store");
  response.body = json::write(value) + "\n";
}

void replyPlainError(Response& response, int status, std::string_view message) {
  response.status = status;
  // The length is removed so that a Content-Length from an earlier reply cannot disagree with the
  // new body.
  response.removeHeader("Content-Length");
  response.setHeader("Content-Type", "text/plain; charset=utf-8");
  response.setHeader("X-Content-Type-Options", "nosniff");
  response.body = std::string(message) + "\n";
}

}  // namespace web
