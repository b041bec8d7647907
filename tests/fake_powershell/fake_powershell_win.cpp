// Stands in for Windows PowerShell in the Wine tests, like fake_powershell.sh
// on Linux: prints the file named by FAKE_PS_FIXTURE, writes its arguments as
// the Windows argument splitter gives them back (UTF-8, each followed by a NUL)
// to the file named by FAKE_PS_ARGS_OUT, its raw command line to
// FAKE_PS_COMMAND_LINE_OUT, what it reads from standard input to
// FAKE_PS_STDIN_OUT, and exits with the status FAKE_PS_EXIT.
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <cstdlib>
#include <string>

#include "platform/system.hpp"
#include "platform/utf16_win.hpp"

namespace {

std::wstring environmentValue(const char* name) { return platform::toWide(platform::getEnv(name)); }

void writeAll(HANDLE handle, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written, nullptr)) return;
    done += written;
  }
}

std::string readAll(HANDLE handle, bool& ok) {
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  ok = true;
  for (;;) {
    if (!ReadFile(handle, buffer, sizeof buffer, &got, nullptr)) {
      ok = GetLastError() == ERROR_BROKEN_PIPE || GetLastError() == ERROR_HANDLE_EOF;
      break;
    }
    if (got == 0) break;
    bytes.append(buffer, got);
  }
  return bytes;
}

void writeFile(const std::wstring& path, const std::string& bytes) {
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  writeAll(file, bytes);
  CloseHandle(file);
}

}  // namespace

int main() {
  const std::wstring argsOut = environmentValue("FAKE_PS_ARGS_OUT");
  if (!argsOut.empty()) {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::string joined;
    for (int i = 1; arguments && i < count; ++i) joined += platform::fromWide(arguments[i]) + '\0';
    LocalFree(arguments);
    writeFile(argsOut, joined);
  }
  const std::wstring commandLineOut = environmentValue("FAKE_PS_COMMAND_LINE_OUT");
  if (!commandLineOut.empty()) writeFile(commandLineOut, platform::fromWide(GetCommandLineW()));

  const std::wstring stdinOut = environmentValue("FAKE_PS_STDIN_OUT");
  if (!stdinOut.empty()) {
    bool ok = false;
    const std::string input = readAll(GetStdHandle(STD_INPUT_HANDLE), ok);
    writeFile(stdinOut, ok ? input : std::string("<cannot read standard input>"));
  }

  writeAll(GetStdHandle(STD_ERROR_HANDLE), "fake powershell: this goes to standard error\r\n");
  const std::wstring fixture = environmentValue("FAKE_PS_FIXTURE");
  if (!fixture.empty()) {
    const HANDLE file = CreateFileW(fixture.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 99;
    bool ok = false;
    writeAll(GetStdHandle(STD_OUTPUT_HANDLE), readAll(file, ok));
    CloseHandle(file);
  }
  const std::wstring status = environmentValue("FAKE_PS_EXIT");
  return status.empty() ? 0 : static_cast<int>(std::wcstol(status.c_str(), nullptr, 10));
}
