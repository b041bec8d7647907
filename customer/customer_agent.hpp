// The customer flavour: its routes, its background tasks and its shutdown hook.
#pragma once

#include "app/flavour.hpp"
#include "web/http_server.hpp"

namespace app {

ShutdownHook registerCustomer(web::Router& router);

}  // namespace app
