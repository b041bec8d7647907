// The two reply forms used by every handler: a JSON object, or a short
// plain-text error.
#pragma once

#include <string_view>

#include "web/http_server.hpp"
#include "web/json.hpp"

namespace web {

// Status, "application/json; charset=utf-8", "no-store", compact JSON and one line feed.
void replyJSON(Response& response, const json::Value& value, int status = 200);

// Status, "text/plain; charset=utf-8", "nosniff", the message and one line feed;
// nothing of an earlier reply body or length survives.
void replyPlainError(Response& response, int status, std::string_view message);

}  // namespace web
