/*
 * Per-user folders on POSIX: the XDG variable when it is set, else a folder below $HOME, else
 * empty text. The temporary folder comes from std::filesystem, with /tmp as the fallback.
 */
#include <filesystem>

#include "platform/paths.hpp"
#include "platform/system.hpp"

namespace platform {
namespace {

std::string xdgDir(const char* variable, const char* fallbackBelowHome) {
  const std::string set = getEnv(variable);
  // A variable that is set but empty counts as unset.
  if (!set.empty()) return set;
  const std::string home = getEnv("HOME");
  if (home.empty()) return {};
  return joinPath(home, fallbackBelowHome);
}

}  // namespace

std::string userConfigDir() { return xdgDir("XDG_CONFIG_HOME", ".config"); }

std::string userCacheDir() { return xdgDir("XDG_CACHE_HOME", ".cache"); }

std::string tempDir() {
  std::error_code ec;
  const auto dir = std::filesystem::temp_directory_path(ec);
  return ec ? std::string("/tmp") : dir.string();
}

}  // namespace platform
