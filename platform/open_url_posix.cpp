/*
 * Starts xdg-open with the address, detached; its result is discarded.
 */
#include "platform/open_url.hpp"
#include "platform/process.hpp"

namespace platform {

void openURL(const std::string& address) { (void)startDetached("xdg-open", {address}); }

}  // namespace platform
