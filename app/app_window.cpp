#include "app/app_window.hpp"

namespace app {

// Finding and starting Edge or Chrome comes with the app-window work; until
// then no browser is ever found, which start-up reports like a machine
// without one. The no-browser mode (MARAVEL_NOBROWSER) is unaffected.
Error openAppWindow(const std::string&, std::shared_ptr<OneShotSignal>&) { return "no Edge/Chrome found"; }

}  // namespace app
