// The error value that every fallible operation returns: nothing is thrown
// across a module boundary.
#pragma once

#include <optional>
#include <string>

// None (std::nullopt) on success, else the failure's message.
using Error = std::optional<std::string>;

// The plain text form of an error for log lines: its message, or "<nil>".
inline std::string errorText(const Error& error) { return error ? *error : std::string("<nil>"); }
