/*
 * Windows versions of the file helpers. UTF-8 paths are converted to UTF-16 for the wide API
 * calls, and folders are created one prefix at a time. Whole-file writes go to a temporary file
 * that is flushed and then moved over the target. Every error names the failing call and the path,
 * and adds the GetLastError code.
 */
#ifndef _WIN32
#error "files_win.cpp is built for Windows only"
#endif

#include <windows.h>

#include <cstdio>

#include "platform/files.hpp"
#include "platform/system.hpp"
#include "platform/utf16_win.hpp"

namespace platform {
namespace {

// Reads GetLastError while building the message, so it must run directly after the failing call.
std::string lastError(const std::string& what, const std::string& path) {
  return what + " " + path + ": Windows error " + std::to_string(GetLastError());
}

}  // namespace

Error makeDirs(const std::string& path) {
  if (path.empty()) return "empty folder path";
  std::wstring wide = toWide(path);
  // Each separator of either kind, or the end of the path, closes one prefix. Trace for "C:\a\b":
  // "C:" is skipped as a drive, then "C:\a" is created, then "C:\a\b".
  for (std::size_t i = 1; i <= wide.size(); ++i) {
    if (i < wide.size() && wide[i] != L'\\' && wide[i] != L'/') continue;
    const std::wstring partial = wide.substr(0, i);
    if (partial.size() <= 2 && partial.back() == L':') continue;  // a drive such as "C:"
    if (!CreateDirectoryW(partial.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
      return lastError("mkdir", fromWide(partial));
  }
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  // ERROR_ALREADY_EXISTS also covers a plain file of that name, so the attributes confirm the path
  // is a folder.
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    return "mkdir " + path + ": not a folder";
  return std::nullopt;
}

Error readFile(const std::string& path, std::string& contents) {
  // The share flags let other processes go on reading, writing or deleting the file while it is
  // read here.
  HANDLE file = CreateFileW(toWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return lastError("open", path);
  std::string out;
  char buffer[65536];
  DWORD got = 0;
  BOOL ok = TRUE;
  while ((ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr)) && got > 0) out.append(buffer, got);
  CloseHandle(file);
  if (!ok) return lastError("read", path);
  // Contents are replaced only after a read with no failure, so on error the caller's string is
  // unchanged.
  contents = std::move(out);
  return std::nullopt;
}

Error writeFileReplacing(const std::string& path, const std::string& contents) {
  // The folder is per-user (inside the user's profile), so the file inherits
  // owner-only access from it; 0600 has no direct Windows counterpart.
  const std::wstring target = toWide(path);
  const std::wstring temporary = target + L".tmp-" + std::to_wstring(processId());
  // Share mode 0 keeps other handles off the temporary file while it is written. CREATE_ALWAYS
  // empties a leftover temporary that has the same process id.
  HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return lastError("create", path);
  DWORD written = 0;
  // For an empty body WriteFile is skipped and written stays 0, which still matches the size.
  // Otherwise a single WriteFile call must write every byte.
  const BOOL ok = contents.empty() ||
                  WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr);
  const BOOL flushed = FlushFileBuffers(file);
  CloseHandle(file);
  if (!ok || !flushed || written != contents.size()) {
    DeleteFileW(temporary.c_str());
    return lastError("write", path);
  }
  // REPLACE_EXISTING lets the move overwrite the old file. WRITE_THROUGH makes the call return
  // only once the move is on disk.
  if (!MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const Error error = lastError("rename", path);
    DeleteFileW(temporary.c_str());
    return error;
  }
  return std::nullopt;
}

// Mode "wb" creates the file or empties it, in binary mode. The 0600 permission has no counterpart
// here; failure returns nullptr.
std::FILE* openTruncated(const std::string& path) { return _wfopen(toWide(path).c_str(), L"wb"); }

}  // namespace platform
