#pragma once

#include <string>

namespace app {

// The per-user data folder "ARDENTIX-Connect" (in the user's configuration
// folder, else the temporary folder), created owner-only if missing. Worked
// out anew at every call.
std::string appDataDir();

}  // namespace app
