// Starting other programs: a collecting run, a detached start and a child
// process to wait for. No console window is ever made for the child, its
// standard input is the null device, and it inherits no other open files of
// this process than the standard handles given here.
//
// A program name without a folder part is looked up in the folders of the
// PATH environment variable, in order (on Windows only there: not in the
// current folder nor first in the system folders, so PATH decides); a name
// with a folder part is used as it is. Arguments travel byte for byte: on
// Windows they are UTF-8, converted to UTF-16 and quoted by the rules of
// platform/command_line.hpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "web/error.hpp"

namespace platform {

// Runs the program with the arguments, waits for it to end and returns in
// `output` everything it wrote to standard output (standard error goes to the
// null device). Meant for console programs: on Windows the child is also
// asked to keep its first window hidden. Fails when the program is not found
// or cannot be started, or when it ends with a non-zero exit status; the error
// text says which. There is no time limit: the call blocks as long as the
// program runs.
Error runAndCollect(const std::string& program, const std::vector<std::string>& args, std::string& output);

// Starts the program and returns without waiting; its standard input, output
// and error are the null device. Fails only when it could not be started.
Error startDetached(const std::string& program, const std::vector<std::string>& args);

// A started process that its starter waits for.
struct ChildProcess {
  // The system's reference to the process: a process handle on Windows, the
  // process ID elsewhere; 0 when there is no process to wait for.
  std::intptr_t handle = 0;
};

// Starts the program (a full path, or a name looked up on PATH) with standard
// input, output and error on the null device, and fills `child`. The caller
// must call waitForExit once for every child that was started.
Error startProcess(const std::string& path, const std::vector<std::string>& args, ChildProcess& child);

// Blocks until the child has ended, then releases it (child.handle becomes 0).
// Returns at once for a child that was never started or was already waited for.
void waitForExit(ChildProcess& child);

}  // namespace platform
