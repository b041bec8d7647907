// The service's HTTP face: the six operations under "/api/", GET /healthz
// and GET /metrics. Every reply, errors included, is a JSON object, except
// the metrics text.
#pragma once

#include <string>

#include "server/config.hpp"
#include "server/metrics.hpp"
#include "server/sessions.hpp"
#include "web/http_server.hpp"

namespace pairing {

void installRoutes(web::Router& router, Sessions& sessions, Metrics& metrics, const Config& config);

// The reply to a request that the server refused before any route saw it.
void refusalReply(web::Response& response, int status);

// The client's address: the peer, or the last X-Forwarded-For entry when the
// peer is the trusted reverse proxy.
std::string clientAddress(const web::Request& request, const std::string& trustedProxy);

}  // namespace pairing
