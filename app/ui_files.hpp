// The page files built into the executable (the folder ui/ and the typeface),
// read-only, by their served name ("common.css").
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace app {

std::optional<std::string_view> uiFile(std::string_view name);
std::vector<std::string_view> uiFileNames();

}  // namespace app
