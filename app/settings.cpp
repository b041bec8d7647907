/*
 * Keeps one process-wide Settings and maps a mode text onto one of the two flavours.
 */
#include "app/settings.hpp"

namespace app {

Settings& settings() {
  static Settings current;
  return current;
}

std::string normaliseMode(std::string_view mode) { return mode == "tech" ? "tech" : "customer"; }

}  // namespace app
