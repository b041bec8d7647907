#ifndef _WIN32
#error "process_win.cpp is built for Windows only: use process_posix.cpp"
#endif

#include <windows.h>

#include <vector>

#include "platform/command_line.hpp"
#include "platform/process.hpp"
#include "platform/utf16_win.hpp"

namespace platform {
namespace {

std::string quoted(const std::string& program) { return "\"" + program + "\""; }

std::string systemMessage(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD size =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text(buffer ? buffer : L"", size);
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' || text.back() == L'.'))
    text.pop_back();
  if (text.empty()) return "system error " + std::to_string(code);
  return fromWide(text);
}

// Closes the handle it holds when it goes out of scope.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() { reset(); }
  HANDLE get() const { return handle_; }
  HANDLE* out() {
    reset();
    return &handle_;
  }
  HANDLE release() {
    HANDLE handle = handle_;
    handle_ = nullptr;
    return handle;
  }
  void reset() {
    if (handle_) CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

bool isFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring environmentValue(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  value.resize(GetEnvironmentVariableW(name, value.data(), size));
  return value;
}

// The file to start. A name with a folder part is taken as it is; a bare name
// is looked up in the folders of PATH only, in order, so that PATH decides
// (CreateProcess on its own would look in this program's folder, the current
// folder and the system folders first). A name without an extension also
// matches the name with ".exe".
Error findProgram(const std::string& program, std::wstring& path) {
  const std::wstring name = toWide(program);
  if (program.find_first_of("\\/:") != std::string::npos) {
    path = name;
    return std::nullopt;
  }
  std::vector<std::wstring> names = {name};
  if (name.find(L'.') == std::wstring::npos) names.push_back(name + L".exe");

  const std::wstring search = environmentValue(L"PATH");
  std::size_t start = 0;
  while (start <= search.size()) {
    std::size_t end = search.find(L';', start);
    if (end == std::wstring::npos) end = search.size();
    std::wstring folder = search.substr(start, end - start);
    start = end + 1;
    if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"')
      folder = folder.substr(1, folder.size() - 2);
    if (folder.empty()) continue;
    if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    for (const std::wstring& candidate : names) {
      if (isFile(folder + candidate)) {
        path = folder + candidate;
        return std::nullopt;
      }
    }
  }
  return quoted(program) + " not found on PATH";
}

HANDLE openNullDevice(DWORD access) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0, nullptr);
}

// Starts the program with standard input and error on the null device and
// standard output on `output` (the null device when it is null). The child
// inherits exactly these handles and no other, even while other threads start
// processes of their own. No console window is made for a console program;
// `hidden` also asks the program to keep its first window hidden.
Error launch(const std::string& program, const std::vector<std::string>& args, HANDLE output, bool hidden,
             PROCESS_INFORMATION& process) {
  std::wstring path;
  if (Error error = findProgram(program, path)) return error;
  std::wstring commandLine = toWide(windowsCommandLine(program, args));

  OwnedHandle nullInput(openNullDevice(GENERIC_READ));
  OwnedHandle nullOutput(openNullDevice(GENERIC_WRITE));
  if (!nullInput.get() || !nullOutput.get()) return "cannot open the null device: " + systemMessage(GetLastError());
  if (!output) output = nullOutput.get();

  std::vector<HANDLE> inherited = {nullInput.get(), nullOutput.get()};
  if (output != nullOutput.get()) inherited.push_back(output);

  SIZE_T listSize = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
  std::vector<char> listBuffer(listSize);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBuffer.data());
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &listSize))
    return "cannot start " + quoted(program) + ": " + systemMessage(GetLastError());
  if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                 inherited.size() * sizeof(HANDLE), nullptr, nullptr)) {
    const DWORD code = GetLastError();
    DeleteProcThreadAttributeList(attributes);
    return "cannot start " + quoted(program) + ": " + systemMessage(code);
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  if (hidden) {
    startup.StartupInfo.dwFlags |= STARTF_USESHOWWINDOW;
    startup.StartupInfo.wShowWindow = SW_HIDE;
  }
  startup.StartupInfo.hStdInput = nullInput.get();
  startup.StartupInfo.hStdOutput = output;
  startup.StartupInfo.hStdError = nullOutput.get();
  startup.lpAttributeList = attributes;

  const DWORD flags = CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT;
  const BOOL started = CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                                      &startup.StartupInfo, &process);
  const DWORD code = GetLastError();
  DeleteProcThreadAttributeList(attributes);
  if (!started) return "cannot start " + quoted(program) + ": " + systemMessage(code);
  return std::nullopt;
}

}  // namespace

Error runAndCollect(const std::string& program, const std::vector<std::string>& args, std::string& output) {
  output.clear();
  OwnedHandle readEnd;
  OwnedHandle writeEnd;
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  if (!CreatePipe(readEnd.out(), writeEnd.out(), &inheritable, 0) ||
      !SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0)) {
    return "cannot make a pipe for " + quoted(program) + ": " + systemMessage(GetLastError());
  }

  PROCESS_INFORMATION process{};
  if (Error error = launch(program, args, writeEnd.get(), true, process)) return error;
  OwnedHandle processHandle(process.hProcess);
  CloseHandle(process.hThread);
  // Only the child holds the write end now, so the reads end when it ends.
  writeEnd.reset();

  char buffer[16384];
  DWORD got = 0;
  while (ReadFile(readEnd.get(), buffer, sizeof buffer, &got, nullptr)) output.append(buffer, got);

  DWORD status = 0;
  if (WaitForSingleObject(processHandle.get(), INFINITE) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(processHandle.get(), &status)) {
    return "cannot wait for " + quoted(program) + ": " + systemMessage(GetLastError());
  }
  if (status != 0) return quoted(program) + " exited with status " + std::to_string(status);
  return std::nullopt;
}

Error startDetached(const std::string& program, const std::vector<std::string>& args) {
  PROCESS_INFORMATION process{};
  if (Error error = launch(program, args, nullptr, false, process)) return error;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return std::nullopt;
}

Error startProcess(const std::string& path, const std::vector<std::string>& args, ChildProcess& child) {
  PROCESS_INFORMATION process{};
  if (Error error = launch(path, args, nullptr, false, process)) return error;
  CloseHandle(process.hThread);
  child.handle = reinterpret_cast<std::intptr_t>(process.hProcess);
  return std::nullopt;
}

void waitForExit(ChildProcess& child) {
  if (child.handle == 0) return;
  const HANDLE process = reinterpret_cast<HANDLE>(child.handle);
  WaitForSingleObject(process, INFINITE);
  CloseHandle(process);
  child.handle = 0;
}

}  // namespace platform
