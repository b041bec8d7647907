/*
 * POSIX versions of the file helpers. Folders are made one path prefix at a time. Whole-file
 * writes go through a temporary file beside the target, which is synced and then renamed over it.
 * Every error names the failed call and the path, and adds the strerror text.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/files.hpp"
#include "platform/system.hpp"

namespace platform {
namespace {

// Reads errno as it is now, so it must be called right after the failing call, before anything
// else can change errno.
std::string systemError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

Error makeDirs(const std::string& path) {
  if (path.empty()) return "empty folder path";
  std::string partial;
  std::size_t start = 0;
  // Using <= lets the last segment, which has no slash after it, be handled too. Trace for "/a/b":
  // the empty prefix is skipped, then "/a" is made, then "/a/b", and start becomes 5 and ends the
  // loop.
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    partial = path.substr(0, slash);
    start = slash + 1;
    if (partial.empty()) continue;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return systemError("mkdir", partial);
  }
  struct stat info {};
  // EEXIST is also set when a plain file has that name, so this final check makes sure the path
  // really is a folder.
  if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return "mkdir " + path + ": not a folder";
  return std::nullopt;
}

Error readFile(const std::string& path, std::string& contents) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return systemError("open", path);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return systemError("read", path);
  // Contents are assigned only on success, so on an error the caller's string keeps its old value.
  contents = buffer.str();
  return std::nullopt;
}

Error writeFileReplacing(const std::string& path, const std::string& contents) {
  // The process-id suffix keeps two processes from sharing one temporary file. Placing it beside
  // the target keeps the rename within one file system.
  const std::string temporary = path + ".tmp-" + std::to_string(processId());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return systemError("create", temporary);
  std::size_t written = 0;
  while (written < contents.size()) {
    // write may accept fewer bytes than asked, so the loop carries on from the new offset. A call
    // interrupted by a signal is simply retried.
    const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      const Error error = systemError("write", temporary);
      ::close(fd);
      ::unlink(temporary.c_str());
      return error;
    }
    written += static_cast<std::size_t>(n);
  }
  // fsync runs before the rename so the new bytes are on disk before they take the target's name.
  // Every failure path removes the temporary file.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    const Error error = systemError("write", temporary);
    ::unlink(temporary.c_str());
    return error;
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const Error error = systemError("rename", path);
    ::unlink(temporary.c_str());
    return error;
  }
  return std::nullopt;
}

std::FILE* openTruncated(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "w");
  // If fdopen fails, the descriptor is closed here. On success the FILE owns it, and fclose closes
  // it.
  if (!file) ::close(fd);
  return file;
}

}  // namespace platform
