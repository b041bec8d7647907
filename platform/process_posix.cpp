#ifdef _WIN32
#error "process_posix.cpp is not for Windows: use process_win.cpp"
#endif

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "platform/process.hpp"

extern char** environ;

namespace platform {
namespace {

std::string quoted(const std::string& program) { return "\"" + program + "\""; }

std::string systemMessage(int code) {
  char buffer[256];
  // The GNU strerror_r returns the message, which may not be in the buffer.
  return strerror_r(code, buffer, sizeof buffer);
}

// Starts the program with standard input and error on /dev/null and standard
// output on `outputFd`, or on /dev/null when it is -1. posix_spawnp searches
// PATH for a name without a slash. A detached child gets a session of its own,
// so that it outlives a terminal that ends this process.
Error spawn(const std::string& program, const std::vector<std::string>& args, int outputFd, bool detached,
            pid_t& pid) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (outputFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // Files opened without close-on-exec elsewhere (sockets of the UI server,
  // say) stay with this process.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif

  // The child starts with default signal handling and no blocked signals,
  // whatever this process has set up.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
#ifdef POSIX_SPAWN_SETSID
  if (detached) flags |= POSIX_SPAWN_SETSID;
#else
  (void)detached;
#endif
  posix_spawnattr_setflags(&attributes, flags);

  const int result = posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);

  if (result == 0) return std::nullopt;
  if (result == ENOENT && program.find('/') == std::string::npos) return quoted(program) + " not found on PATH";
  return "cannot start " + quoted(program) + ": " + systemMessage(result);
}

// Waits for the process and returns its wait status; -1 if it cannot be had.
int waitStatus(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

}  // namespace

Error runAndCollect(const std::string& program, const std::vector<std::string>& args, std::string& output) {
  output.clear();
  // Both ends close on exec, so no other child started meanwhile holds the
  // write end open; the spawn's dup2 gives the child its standard output.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return "cannot make a pipe for " + quoted(program) + ": " + systemMessage(errno);

  pid_t pid = 0;
  Error error = spawn(program, args, fds[1], false, pid);
  close(fds[1]);
  if (error) {
    close(fds[0]);
    return error;
  }

  char buffer[16384];
  for (;;) {
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n > 0) {
      output.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(fds[0]);

  const int status = waitStatus(pid);
  if (status < 0) return "cannot wait for " + quoted(program) + ": " + systemMessage(errno);
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    return quoted(program) + " exited with status " + std::to_string(WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status)) return quoted(program) + " ended by signal " + std::to_string(WTERMSIG(status));
  return std::nullopt;
}

Error startDetached(const std::string& program, const std::vector<std::string>& args) {
  pid_t pid = 0;
  if (Error error = spawn(program, args, -1, true, pid)) return error;
  // Nobody waits for a detached child, so this thread reaps it when it ends.
  std::thread([pid] { waitStatus(pid); }).detach();
  return std::nullopt;
}

Error startProcess(const std::string& path, const std::vector<std::string>& args, ChildProcess& child) {
  pid_t pid = 0;
  if (Error error = spawn(path, args, -1, false, pid)) return error;
  child.handle = static_cast<std::intptr_t>(pid);
  return std::nullopt;
}

void waitForExit(ChildProcess& child) {
  if (child.handle == 0) return;
  waitStatus(static_cast<pid_t>(child.handle));
  child.handle = 0;
}

}  // namespace platform
