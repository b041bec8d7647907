/*
 * Joins path parts through std::filesystem, converting from UTF-8 and back, so non-ASCII names
 * keep their UTF-8 form.
 */
#include "platform/paths.hpp"

#include <filesystem>

namespace platform {

std::string joinPath(const std::string& base, const std::string& name) {
  const std::filesystem::path joined = std::filesystem::u8path(base) / std::filesystem::u8path(name);
  const auto text = joined.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace platform
