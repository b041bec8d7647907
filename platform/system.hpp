// Process and machine facts.
#pragma once

#include <cstddef>
#include <string>

#include "web/error.hpp"

namespace platform {

// The value of an environment variable; empty when unset.
std::string getEnv(const std::string& name);
// The computer's host name; empty when it cannot be read.
std::string hostName();
int processId();
// Fills the buffer from the system's cryptographically secure random source.
Error secureRandom(void* buffer, std::size_t size);

// Shows an error message box and returns when the user has dismissed it.
// Without a desktop message box (Linux) the text goes to standard error.
void fatalBox(const std::string& title, const std::string& text);

}  // namespace platform
