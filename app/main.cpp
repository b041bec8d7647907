// Entry point of one flavour: the build compiles this file once per
// executable, each time with the settings header of that flavour.
#include <cstdlib>
#include <cstdio>

#include "app/startup.hpp"
#include "build_config.hpp"

int main() {
  const int status = app::runApp(app::Settings{
      .mode = build_config::mode,
      .server = build_config::server,
      .version = build_config::version,
      .whatsapp = build_config::whatsapp,
      .phone = build_config::phone,
      .sitePrefix = build_config::sitePrefix,
  });
  // Other threads (server, agents) are still running and are not stopped in
  // an orderly way: leave at once without running static destructors.
  std::fflush(nullptr);
  std::_Exit(status);
}
