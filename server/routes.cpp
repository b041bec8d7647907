/*
 * Wires the service's paths to Sessions and Metrics on a web::Router. The six API paths share one
 * wrapper: it enforces POST, decodes the JSON body into the operation's request record, runs the
 * session call and counts the reply's result word. Handlers hold references to sessions and
 * metrics, so both must outlive the router.
 */
#include "server/routes.hpp"

#include "web/http_reply.hpp"

namespace pairing {
namespace {

// Error replies carry OK false plus the result word, which is the same word the metrics count.
json::Value errorBody(const char* word) { return json::toValue(service::okReply{.OK = false, .Error = word}); }

// Only spaces and tabs are removed, from each end.
std::string trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return std::string(text);
}

// Decodes the body into the operation's request record and runs it.
template <class Request, class Run>
web::Handler operation(Metrics& metrics, Operation op, Run run) {
  return [&metrics, op, run](web::Response& out, const web::Request& in) {
    // The method is checked before decoding, so a GET gets 405 with an Allow header whatever its
    // body holds.
    if (in.method != "POST") {
      out.setHeader("Allow", "POST");
      web::replyJSON(out, errorBody("method"), 405);
      metrics.countRequest(op, "method");
      return;
    }
    Request request;
    // A body that json::read cannot map onto Request gets 400, and the session code is never
    // reached.
    if (json::read(in.body, request)) {
      web::replyJSON(out, errorBody("bad_request"), 400);
      metrics.countRequest(op, "bad_request");
      return;
    }
    const Outcome outcome = run(request, in);
    web::replyJSON(out, outcome.body, outcome.status);
    metrics.countRequest(op, outcome.result);
  };
}

}  // namespace

std::string clientAddress(const web::Request& request, const std::string& trustedProxy) {
  // The header is believed only when the peer is exactly the configured proxy; from any other peer
  // it is ignored.
  if (trustedProxy.empty() || request.remoteAddress != trustedProxy) return request.remoteAddress;
  const std::string forwarded = request.header("X-Forwarded-For");
  const auto comma = forwarded.rfind(',');
  std::string last = trim(comma == std::string::npos ? forwarded : forwarded.substr(comma + 1));
  return last.empty() ? request.remoteAddress : last;
}

void refusalReply(web::Response& response, int status) {
  // 413 maps to too_large, while 400 and 431 both map to bad_request. These refusals are not
  // counted in the metrics.
  const char* word = status == 413 ? "too_large" : "bad_request";
  web::replyJSON(response, errorBody(word), status);
}

void installRoutes(web::Router& router, Sessions& sessions, Metrics& metrics, const Config& config) {
  using namespace service;
  router.handle("/api/customer/start",
                operation<startRequest>(metrics, Operation::customerStart,
                                        [&](const startRequest& r, const web::Request&) { return sessions.customerStart(r); }));
  router.handle("/api/customer/ping",
                operation<customerPingRequest>(metrics, Operation::customerPing, [&](const customerPingRequest& r, const web::Request&) {
                  return sessions.customerPing(r);
                }));
  router.handle("/api/customer/end",
                operation<customerEndRequest>(metrics, Operation::customerEnd, [&](const customerEndRequest& r, const web::Request&) {
                  return sessions.customerEnd(r);
                }));
  // Copied so that the join handler owns its string; this local is destroyed when installRoutes
  // returns.
  const std::string trustedProxy = config.trustedProxy;
  router.handle("/api/tech/join", operation<techJoinRequest>(metrics, Operation::techJoin,
                                                             [&sessions, trustedProxy](const techJoinRequest& r, const web::Request& in) {
                                                               return sessions.techJoin(r, clientAddress(in, trustedProxy));
                                                             }));
  router.handle("/api/tech/ping", operation<techRequest>(metrics, Operation::techPing, [&](const techRequest& r, const web::Request&) {
                  return sessions.techPing(r);
                }));
  router.handle("/api/tech/end", operation<techRequest>(metrics, Operation::techEnd, [&](const techRequest& r, const web::Request&) {
                  return sessions.techEnd(r);
                }));

  router.handle("/healthz", [](web::Response& out, const web::Request& in) {
    // Never touches sessions, and these requests are not counted.
    if (in.method != "GET" && in.method != "HEAD") return web::replyJSON(out, errorBody("method"), 405);
    web::replyJSON(out, json::Value{{"ok", true}});
  });
  router.handle("/metrics", [&sessions, &metrics](web::Response& out, const web::Request& in) {
    if (in.method != "GET") return web::replyJSON(out, errorBody("method"), 405);
    out.status = 200;
    out.setHeader("Content-Type", "text/plain; version=0.0.4; charset=utf-8");
    // countByStatus takes the sessions lock, so a scrape briefly waits behind session calls.
    out.body = metrics.render(sessions.countByStatus());
  });
  // Every other path.
  router.handle("/", [&metrics](web::Response& out, const web::Request&) {
    web::replyJSON(out, errorBody("not_found"), 404);
    metrics.countRequest(Operation::other, "not_found");
  });
}

}  // namespace pairing
