/*
 * Loads the service settings in a fixed order: the optional JSON file, then one environment
 * variable per field, then checks across fields. Because of that order, a value from the
 * environment wins over the file, and every check sees the final values. Config::fields walks the
 * same key list for both the JSON reading and the override pass. splitListen is also called on its
 * own by main before it opens the socket.
 */
#include "server/config.hpp"

#include <sys/stat.h>

#include <charconv>
#include <cstdio>

#include "platform/files.hpp"
#include "platform/system.hpp"
#include "web/json.hpp"

namespace pairing {
namespace {

// "techKey" -> "ARDENTIX_PAIRING_TECH_KEY"
std::string envName(const char* key) {
  // Each upper-case letter gets an underscore before it and lower-case letters are raised, so
  // "customerTimeout" becomes the prefix plus CUSTOMER_TIMEOUT.
  std::string name = "ARDENTIX_PAIRING_";
  for (const char* c = key; *c; ++c) {
    if (*c >= 'A' && *c <= 'Z') name += '_';
    name += static_cast<char>(*c >= 'a' && *c <= 'z' ? *c - 'a' + 'A' : *c);
  }
  return name;
}

struct EnvOverride {
  Error error;
  void operator()(const char* key, std::string& field) {
    const std::string value = platform::getEnv(envName(key));
    // An empty or unset variable leaves the field as the file set it, so the environment cannot
    // blank a field.
    if (!value.empty()) field = value;
  }
  void operator()(const char* key, std::int64_t& field) {
    const std::string value = platform::getEnv(envName(key));
    if (value.empty()) return;
    std::int64_t number = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
    // The whole value must parse, so "30s" or " 30" is refused. The field then keeps its value,
    // and only the message for the last bad variable survives.
    if (ec != std::errc() || end != value.data() + value.size())
      error = envName(key) + ": not a whole number";
    else
      field = number;
  }
};

}  // namespace

Error splitListen(const std::string& listen, std::string& host, unsigned short& port) {
  const auto colon = listen.rfind(':');
  // The split is at the last colon, so "[::1]:8080" first gives host "[::1]", and the brackets are
  // stripped next. A leading colon would mean an empty host and is refused.
  if (colon == std::string::npos || colon == 0) return "listen: want address:port, got \"" + listen + "\"";
  host = listen.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const std::string portText = listen.substr(colon + 1);
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
  if (ec != std::errc() || end != portText.data() + portText.size() || portText.empty() || value > 65535)
    return "listen: bad port in \"" + listen + "\"";
  port = static_cast<unsigned short>(value);
  return std::nullopt;
}

Error loadConfig(const std::string& path, Config& config) {
  if (!path.empty()) {
    std::string text;
    if (Error error = platform::readFile(path, text)) return "config " + path + ": " + *error;
    if (Error error = json::read(text, config)) return "config " + path + ": " + *error;
    struct stat info {};
    // 077 masks the group and other permission bits. This only warns, and it looks at the key as
    // the file left it, before the environment overrides.
    if (!config.techKey.empty() && ::stat(path.c_str(), &info) == 0 && (info.st_mode & 077) != 0)
      std::fprintf(stderr, "warning: %s holds the technician key and is readable by others (chmod 600)\n",
                   path.c_str());
  }
  EnvOverride override;
  Config::fields(config, override);
  if (override.error) return override.error;

  std::string host;
  unsigned short port = 0;
  if (Error error = splitListen(config.listen, host, port)) return error;
  if (config.tlsCert.empty() != config.tlsKey.empty()) return std::string("tlsCert and tlsKey go together");
  if (config.dataDir.empty()) return std::string("dataDir is empty");
  if (config.customerTimeout <= 0 || config.techTimeout <= 0 || config.endedKeep <= 0)
    return std::string("customerTimeout, techTimeout and endedKeep must be positive");
  return std::nullopt;
}

}  // namespace pairing
