/*
 * POSIX versions of the system facts: environment lookup, host name, process ID, kernel random
 * bytes, and a fatal message written to standard error.
 */
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "platform/system.hpp"

namespace platform {

std::string getEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? std::string(value) : std::string();
}

std::string hostName() {
  char buffer[256] = {};
  // One byte less than the zeroed buffer is passed, so a truncated name still ends with a zero.
  if (::gethostname(buffer, sizeof buffer - 1) != 0) return {};
  return buffer;
}

int processId() { return static_cast<int>(::getpid()); }

Error secureRandom(void* buffer, std::size_t size) {
  auto* out = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    // getrandom may return fewer bytes than asked or be interrupted; the loop resumes where it
    // stopped until size reaches 0.
    const ssize_t n = ::getrandom(out, size, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::string("getrandom: ") + std::strerror(errno);
    }
    out += n;
    size -= static_cast<std::size_t>(n);
  }
  return std::nullopt;
}

void fatalBox(const std::string& title, const std::string& text) {
  std::cerr << title << ": " << text << std::endl;
}

}  // namespace platform
