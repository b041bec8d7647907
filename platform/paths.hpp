// Per-user folders. Each returns empty text when the system cannot name it.
#pragma once

#include <string>

namespace platform {

// Windows: %AppData%; elsewhere $XDG_CONFIG_HOME, else ~/.config.
std::string userConfigDir();
// Windows: %LocalAppData%; elsewhere $XDG_CACHE_HOME, else ~/.cache.
std::string userCacheDir();
// The system's temporary folder.
std::string tempDir();

// Joins two path parts with the system's separator.
std::string joinPath(const std::string& base, const std::string& name);

}  // namespace platform
