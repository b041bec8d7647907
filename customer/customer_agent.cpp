#include "customer/customer_agent.hpp"

namespace app {

// The customer session agent (detection, pairing code, keep-alive) is not
// built yet: the flavour installs no routes of its own and its hook has
// nothing to end.
ShutdownHook registerCustomer(web::Router&) {
  return [] {};
}

}  // namespace app
