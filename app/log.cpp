/*
 * Writes timestamped lines to a chosen file or to standard error under one mutex, and expands the
 * %s, %d and %v verbs of a format with texts that were converted beforehand.
 */
#include "app/log.hpp"

#include <cstdio>
#include <ctime>
#include <mutex>

#include "platform/files.hpp"

namespace app {
namespace {

std::mutex logMutex;            // guards logFile and every write
std::FILE* logFile = nullptr;   // nullptr: standard error

std::string timestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y/%m/%d %H:%M:%S", &local);
  return buffer;
}

}  // namespace

bool openLogFile(const std::string& path) {
  // The file is opened before the lock is taken; a failed open still closes any earlier file, so
  // later lines go to standard error.
  std::FILE* file = platform::openTruncated(path);
  std::lock_guard<std::mutex> lock(logMutex);
  if (logFile) std::fclose(logFile);
  logFile = file;
  return file != nullptr;
}

void writeLogLine(std::string_view message) {
  std::string line = timestamp() + " " + std::string(message);
  if (line.empty() || line.back() != '\n') line += '\n';
  std::lock_guard<std::mutex> lock(logMutex);
  std::FILE* out = logFile ? logFile : stderr;
  std::fwrite(line.data(), 1, line.size(), out);
  std::fflush(out);
}

std::string formatLog(std::string_view format, const std::vector<std::string>& texts) {
  std::string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c == '%' && i + 1 < format.size()) {
      const char verb = format[i + 1];
      if (verb == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (verb == 's' || verb == 'd' || verb == 'v') {
        // Each verb consumes one text in order; with none left, %s becomes "%!s(MISSING)", and
        // surplus texts are dropped. A % before any other character, or at the very end, is copied
        // as written.
        out += next < texts.size() ? texts[next] : std::string("%!") + verb + "(MISSING)";
        ++next;
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

}  // namespace app
