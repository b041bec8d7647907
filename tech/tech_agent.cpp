#include "tech/tech_agent.hpp"

namespace app {

// The technician session agent (join, follow, end, settings and history) is
// not built yet: the flavour installs no routes of its own and its hook has
// nothing to end.
ShutdownHook registerTech(web::Router&) {
  return [] {};
}

}  // namespace app
