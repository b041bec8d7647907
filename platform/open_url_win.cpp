#ifndef _WIN32
#error "open_url_win.cpp is built for Windows only"
#endif

#include "platform/open_url.hpp"
#include "platform/process.hpp"

namespace platform {

void openURL(const std::string& address) {
  // Each argument travels as one command-line argument, quoted when needed.
  (void)startDetached("rundll32.exe", {"url.dll,FileProtocolHandler", address});
}

}  // namespace platform
