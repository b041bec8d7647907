#include "tech/tech_agent.hpp"

namespace tech {

// The technician session agent (join, follow, end, settings and history) is
// not built yet: the flavour installs no routes of its own and its hook has
// nothing to end.
app::ShutdownHook registerTech(web::Router&) {
  return [] {};
}

}  // namespace tech
