// The service's settings: a JSON file given with --config, each member with
// an environment override (ARDENTIX_PAIRING_ + the key in upper snake case,
// e.g. ARDENTIX_PAIRING_TECH_KEY).
#pragma once

#include <cstdint>
#include <string>

#include "web/error.hpp"

namespace pairing {

struct Config {
  std::string techKey;                               // empty: every join answers "server_no_key"
  std::string listen = "127.0.0.1:8080";             // address:port; port 0 = any free one
  std::string dataDir = "/var/lib/ardentix-pairing";  // the SQLite database lives here
  std::string tlsCert;                               // with tlsKey: serve HTTPS; else plain HTTP
  std::string tlsKey;
  std::string trustedProxy;                          // peer address whose X-Forwarded-For is believed
  std::int64_t customerTimeout = 30;                 // seconds without a customer ping: customer_left
  std::int64_t techTimeout = 30;                     // seconds without a technician ping: tech_left
  std::int64_t endedKeep = 600;                      // seconds an ended session still answers pings

  template <class Self, class Visit>
  static void fields(Self& self, Visit&& visit) {
    visit("techKey", self.techKey);
    visit("listen", self.listen);
    visit("dataDir", self.dataDir);
    visit("tlsCert", self.tlsCert);
    visit("tlsKey", self.tlsKey);
    visit("trustedProxy", self.trustedProxy);
    visit("customerTimeout", self.customerTimeout);
    visit("techTimeout", self.techTimeout);
    visit("endedKeep", self.endedKeep);
  }
};

// Reads the settings file (when path is not empty), then applies the
// environment overrides and checks the values.
Error loadConfig(const std::string& path, Config& config);

// Splits "host:port" or "[v6]:port".
Error splitListen(const std::string& listen, std::string& host, unsigned short& port);

}  // namespace pairing
