// The program log: one line per message, "YYYY/MM/DD HH:MM:SS message".
// Messages are printf-style formats with %s (text), %d (integer) and %v (a
// value's plain form: an error's message or "<nil>"). The log never holds the
// per-run key, the technician key or a token.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "web/error.hpp"

namespace app {

// Sends every later line to the file, emptied first (0600). Returns false when
// it cannot be opened; the log then stays on standard error.
bool openLogFile(const std::string& path);

// Writes one whole line; safe from any thread.
void writeLogLine(std::string_view message);

// The text that a %s, %d or %v verb stands for.
inline std::string logText(const std::string& text) { return text; }
inline std::string logText(std::string_view text) { return std::string(text); }
inline std::string logText(const char* text) { return text; }
inline std::string logText(const Error& error) { return errorText(error); }
inline std::string logText(bool value) { return value ? "true" : "false"; }
template <class T>
  requires std::is_integral_v<T>
std::string logText(T value) {
  return std::to_string(value);
}

// Replaces the verbs of the format with the texts, in order.
std::string formatLog(std::string_view format, const std::vector<std::string>& texts);

template <class... Args>
void logLine(std::string_view format, const Args&... args) {
  writeLogLine(formatLog(format, {logText(args)...}));
}

}  // namespace app
