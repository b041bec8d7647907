/*
 * Starts a program with posix_spawn, giving it this process's environment with the requested
 * changes, standard input from /dev/null and standard output on a pipe that the test reads.
 * ChildProgram gathers that pipe into lines and reaps the child by polling waitpid. It caches the
 * exit status, so the destructor and sendSignal leave a reaped child alone. TempDir makes and
 * removes a unique folder. The free helpers read files, split NUL-terminated text and build the
 * command, environment and Z: paths for running Windows builds under Wine.
 */
#include "tests/support/child_program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testsupport {

ChildProgram::ChildProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
  std::map<std::string, std::string> merged;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const auto equals = text.find('=');
    // Entries without '=' are skipped, and the map keeps one value per name.
    if (equals != std::string::npos) merged[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : env) {
    // An empty value removes the variable, so this constructor cannot set a variable to the empty
    // string.
    if (value.empty()) {
      merged.erase(name);
    } else {
      merged[name] = value;
    }
  }
  std::vector<std::string> envText;
  // The map's order sorts the environment by name; envText must outlive posix_spawn, because envp
  // points into its strings.
  for (const auto& [name, value] : merged) envText.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& text : envText) envp.push_back(text.data());
  envp.push_back(nullptr);
  // A copy is needed because argp holds non-const char*, which data() gives only on a non-const
  // string.
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& arg : args) argp.push_back(arg.data());
  argp.push_back(nullptr);

  int fds[2];
  // Both ends are close-on-exec, so the child keeps only the dup2 copy on descriptor 1.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  // argp[0] is used as the path with no PATH search; standard error is inherited.
  const int result = posix_spawn(&pid_, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its write end, so read returns 0 once the child and everything it started
  // have closed standard output.
  close(fds[1]);
  if (result != 0) {
    close(fds[0]);
    // posix_spawn returns its error number rather than setting errno.
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(result));
  }
  stdoutFd_ = fds[0];
}

ChildProgram::~ChildProgram() {
  // Only an unreaped child is killed, and waitExit then reaps it.
  if (!exitStatus_) {
    kill(pid_, SIGKILL);
    waitExit(std::chrono::seconds(10));
  }
  if (stdoutFd_ >= 0) close(stdoutFd_);
}

std::optional<std::string> ChildProgram::readLine(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Complete lines already buffered are served first, so one read holding several lines answers
    // several calls.
    const auto newline = pending_.find('\n');
    if (newline != std::string::npos) {
      std::string line = pending_.substr(0, newline);
      pending_.erase(0, newline + 1);
      // A carriage return before the line feed is dropped: "ok\r\n" gives "ok".
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd pfd{stdoutFd_, POLLIN, 0};
    // On a poll timeout or failure, the loop recomputes the time left, and the deadline check
    // above ends it.
    if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(stdoutFd_, buffer, sizeof buffer);
    // At end of output or on a read error, any unterminated text left in pending_ is never
    // returned.
    if (n <= 0) return std::nullopt;
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

std::optional<int> ChildProgram::waitExit(std::chrono::milliseconds timeout) {
  // The cached status is returned, because waitpid cannot report a child that has already been
  // reaped.
  if (exitStatus_) return exitStatus_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // exit(3) gives 3; death by SIGKILL (9) gives 128 + 9 = 137.
      exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return exitStatus_;
    }
    // A waitpid error also gives nothing; otherwise the child is checked every 20 ms, at least
    // once even with a zero timeout.
    if (done < 0 || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void ChildProgram::sendSignal(int signal) {
  // No signal is sent after reaping, since the pid may then belong to another process.
  if (!exitStatus_) kill(pid_, signal);
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ardentix-test-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place and creates the folder.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing; removal failures are ignored.
  std::filesystem::remove_all(path_, ignored);
}

std::optional<std::string> readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  // Opened in binary mode, so the bytes, NUL bytes included, come back unchanged.
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> splitNulTerminated(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // "a\0b\0c" gives {"a", "b"}: text after the last NUL is dropped, and an empty text gives no
  // parts.
  for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
    parts.push_back(text.substr(start, end - start));
  }
  return parts;
}

std::string windowsBuildDir() {
  // A set, non-empty variable wins; otherwise the compile-time literal is joined to
  // "/build/windows".
  if (const char* dir = std::getenv("ARDENTIX_WINDOWS_DIR"); dir && *dir) return dir;
  return ARDENTIX_SOURCE_DIR "/build/windows";
}

std::vector<std::string> wineCommand(const std::string& exePath, const std::vector<std::string>& args) {
  std::vector<std::string> command{"/usr/lib/wine/wine64", exePath};
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

std::map<std::string, std::string> wineEnvironment() {
  // One prefix for the whole test run: creating one takes tens of seconds.
  return {{"WINEDEBUG", "-all"}, {"WINEPREFIX", ARDENTIX_BINARY_DIR "/wine-prefix"}, {"WINEDLLOVERRIDES", "mscoree,mshtml="}};
}

std::string wineDrivePath(const std::string& linuxPath) {
  // Relative paths are resolved against the working folder: "/tmp/x/a.txt" becomes
  // "Z:\tmp\x\a.txt".
  std::string text = "Z:" + std::filesystem::absolute(linuxPath).string();
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return text;
}

}  // namespace testsupport
