/*
 * Windows versions of the system facts, converting names and values between UTF-8 and UTF-16 and
 * drawing random bytes from the system's preferred generator.
 */
#ifndef _WIN32
#error "system_win.cpp is built for Windows only"
#endif

#include <windows.h>
#include <bcrypt.h>

#include <vector>

#include "platform/system.hpp"
#include "platform/utf16_win.hpp"

namespace platform {

std::string getEnv(const std::string& name) {
  const std::wstring wideName = toWide(name);
  // Asking with no buffer returns the size needed including the terminating zero; the second call
  // returns the length without it, which the resize keeps.
  const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  const DWORD got = GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
  value.resize(got);
  return fromWide(value);
}

std::string hostName() {
  wchar_t buffer[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  // On success size is updated to the name's length without the terminator.
  if (!GetComputerNameW(buffer, &size)) return {};
  return fromWide(std::wstring(buffer, size));
}

int processId() { return static_cast<int>(GetCurrentProcessId()); }

Error secureRandom(void* buffer, std::size_t size) {
  const NTSTATUS status = BCryptGenRandom(nullptr, static_cast<PUCHAR>(buffer), static_cast<ULONG>(size),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  // A non-zero NTSTATUS is reported as its number.
  if (status != 0) return "BCryptGenRandom failed: " + std::to_string(static_cast<long>(status));
  return std::nullopt;
}

void fatalBox(const std::string& title, const std::string& text) {
  // user32 is loaded at the time of the call, so the program does not need it
  // until something goes wrong.
  HMODULE user32 = LoadLibraryW(L"user32.dll");
  // If user32 cannot be loaded, nothing is shown and the call returns at once.
  if (!user32) return;
  using MessageBoxWFn = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);
  auto messageBox = reinterpret_cast<MessageBoxWFn>(reinterpret_cast<void*>(GetProcAddress(user32, "MessageBoxW")));
  if (messageBox) {
    // MB_ICONERROR (0x10) with right-to-left reading (MB_RTLREADING, 0x00100000), OK button only.
    messageBox(nullptr, toWide(text).c_str(), toWide(title).c_str(), 0x00100010);
  }
  FreeLibrary(user32);
}

}  // namespace platform
