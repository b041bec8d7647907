// The build-time settings of the running program, after the start-up overrides.
#pragma once

#include <string>
#include <string_view>

namespace app {

struct Settings {
  std::string mode;        // "customer" or "tech" once normalised
  std::string server;      // base address of the pairing service
  std::string version;     // version text, also in the user agent
  std::string whatsapp;    // the service's WhatsApp number (international digits)
  std::string phone;       // the service's phone number for display
  std::string sitePrefix;  // the service's web-site address, accepted by /api/open
};

// Fixed by start-up before any other task starts; read without a lock afterwards.
Settings& settings();

// Exactly "tech" stays "tech"; every other value means the customer flavour.
std::string normaliseMode(std::string_view mode);

}  // namespace app
