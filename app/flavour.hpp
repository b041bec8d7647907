// What a flavour's registration hands back to start-up.
#pragma once

#include <functional>

namespace app {

// Does the flavour's last duty (ending a live session at the pairing service);
// called exactly once by the run loop before the process ends.
using ShutdownHook = std::function<void()>;

}  // namespace app
