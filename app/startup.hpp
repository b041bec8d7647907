// The program's life: start-up in its fixed order, then the run loop.
#pragma once

#include "app/settings.hpp"

namespace app {

// Runs the program with the compiled-in settings and returns the exit status (0).
int runApp(Settings built);

}  // namespace app
