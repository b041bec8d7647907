// Process-test support: start one of our executables with a chosen
// environment, read its standard output line by line, and stop it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class ChildProgram {
 public:
  // Starts argv[0] (a path) with this process's environment changed by `env`:
  // a value replaces or adds a variable, an empty value removes it. Standard
  // error is passed through to the test's own output.
  ChildProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env);
  ~ChildProgram();  // kills the program if it still runs
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  // The next line of standard output without its line feed; nothing when the
  // output ended or the time ran out.
  std::optional<std::string> readLine(std::chrono::milliseconds timeout);

  // Waits until the program ends; its exit status (128 + signal when killed),
  // or nothing when it still runs after the timeout.
  std::optional<int> waitExit(std::chrono::milliseconds timeout);

  void sendSignal(int signal);
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int stdoutFd_ = -1;
  std::string pending_;
  std::optional<int> exitStatus_;
};

// A fresh folder under the system's temporary folder, removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Whole file as text; nothing when it cannot be read.
std::optional<std::string> readText(const std::string& path);

// The parts of a text in which each part ends with a NUL byte, as the
// stand-in powershell.exe records its arguments.
std::vector<std::string> splitNulTerminated(const std::string& text);

// Where the Windows build is (ARDENTIX_WINDOWS_DIR, default build/windows of
// the source tree), and the command that runs one of its programs under Wine
// with the test suite's own Wine prefix.
std::string windowsBuildDir();
std::vector<std::string> wineCommand(const std::string& exePath, const std::vector<std::string>& args = {});
std::map<std::string, std::string> wineEnvironment();

// A Linux path as Windows programs under Wine see it, on drive Z:.
std::string wineDrivePath(const std::string& linuxPath);

}  // namespace testsupport
