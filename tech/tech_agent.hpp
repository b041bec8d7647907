// The technician flavour: its routes, its background task and its shutdown hook.
#pragma once

#include "app/flavour.hpp"
#include "web/http_server.hpp"

namespace tech {

app::ShutdownHook registerTech(web::Router& router);

}  // namespace tech
