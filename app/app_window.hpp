// The app window: an Edge or Chrome window in app mode on the page address.
#pragma once

#include <memory>
#include <string>

#include "app/clock.hpp"
#include "web/error.hpp"

namespace app {

// Starts the browser window; on success windowEnded fires once the browser
// process has ended. The error text when no browser starts is
// "no Edge/Chrome found".
Error openAppWindow(const std::string& address, std::shared_ptr<OneShotSignal>& windowEnded);

}  // namespace app
