// File and folder operations on UTF-8 paths.
#pragma once

#include <cstdio>
#include <string>

#include "web/error.hpp"

namespace platform {

// Creates the folder and its missing parents, owner-only (0700).
Error makeDirs(const std::string& path);
// Reads a whole file.
Error readFile(const std::string& path, std::string& contents);
// Replaces the file as a whole: written to a temporary file beside it with
// owner-only permissions (0600), then renamed over it, so a reader never sees
// half a file and a failed write leaves the old contents.
Error writeFileReplacing(const std::string& path, const std::string& contents);
// Opens a file for writing, created with 0600 and emptied; nullptr on failure.
std::FILE* openTruncated(const std::string& path);

}  // namespace platform
