#include "app/data_dir.hpp"

#include "platform/files.hpp"
#include "platform/paths.hpp"

namespace app {

std::string appDataDir() {
  std::string base = platform::userConfigDir();
  if (base.empty()) base = platform::tempDir();
  const std::string dir = platform::joinPath(base, "ARDENTIX-Connect");
  (void)platform::makeDirs(dir);  // a failure shows up where a file is used
  return dir;
}

}  // namespace app
