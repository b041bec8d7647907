/*
 * UTF-8 and UTF-16 conversion through the Windows code page API, each done as a size query
 * followed by a conversion into a buffer of exactly that size.
 */
#ifndef _WIN32
#error "utf16_win.cpp is built for Windows only"
#endif

#include "platform/utf16_win.hpp"

#include <windows.h>

namespace platform {

std::wstring toWide(const std::string& text) {
  // Empty input returns early, since a zero length makes the size query fail and return 0.
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

std::string fromWide(const std::wstring& text) {
  if (text.empty()) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

}  // namespace platform
