// Hands an address to the system, which opens it with the user's default
// handler (a browser, or the WhatsApp application for click-to-chat links).
#pragma once

#include <string>

namespace platform {

// Does not wait; a failure to start the handler is ignored.
void openURL(const std::string& address);

}  // namespace platform
