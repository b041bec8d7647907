// The Windows command line of a process start, built from an argument list.
//
// Windows hands a new process one command-line string; the C runtime and
// CommandLineToArgvW split it back into arguments. These functions quote each
// argument so that split gives back exactly the bytes given here. They are pure
// text functions, so the rules are tested on every system.
#pragma once

#include <string>
#include <vector>

namespace platform {

// One argument, quoted for the Windows argument splitter: it is wrapped in
// double quotes when it is empty or holds a blank, a tab or a double quote;
// inside the quotes a double quote is written \" and the backslashes that
// stand directly before a double quote (or before the closing quote) are
// doubled. Any other argument is returned unchanged.
std::string quoteWindowsArgument(const std::string& argument);

// The program name followed by the quoted arguments, separated by one blank.
// The program name is split by simpler rules (no backslash escapes), so it is
// only wrapped in quotes when it holds a blank or a tab, or is empty.
std::string windowsCommandLine(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace platform
