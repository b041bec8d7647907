/*
 * Per-user folders on Windows: config and cache folders are read from environment variables, the
 * temporary folder from GetTempPathW.
 */
#ifndef _WIN32
#error "paths_win.cpp is built for Windows only"
#endif

#include <windows.h>

#include "platform/paths.hpp"
#include "platform/system.hpp"
#include "platform/utf16_win.hpp"

namespace platform {

std::string userConfigDir() { return getEnv("AppData"); }

std::string userCacheDir() { return getEnv("LocalAppData"); }

std::string tempDir() {
  wchar_t buffer[MAX_PATH + 2];
  const DWORD size = GetTempPathW(MAX_PATH + 2, buffer);
  // Zero means failure and a value above the buffer is the size still needed, so both cases fall
  // back.
  if (size == 0 || size > MAX_PATH + 1) return "C:\\Windows\\Temp";
  std::wstring path(buffer, size);
  while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  return fromWide(path);
}

}  // namespace platform
