// The routes that both flavours share: the page, the static files,
// "/api/info", "/api/lang", "/api/open" and "/api/closing".
#pragma once

#include "web/http_server.hpp"

namespace app {

// Installs "/", "/api/info", "/api/lang", "/api/open" and "/api/closing", in
// this order, for the flavour named by settings().mode.
void installSharedRoutes(web::Router& router);

// WhatsApp's click-to-chat prefix, accepted by "/api/open".
inline constexpr std::string_view chatPrefix = "https://wa.me/";

}  // namespace app
