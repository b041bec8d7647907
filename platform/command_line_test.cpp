/*
 * Tests the Windows command-line quoting in platform against the splitting rules of the Windows C
 * runtime. A table checks single arguments against their expected quoted forms, and a second table
 * checks whole lines that include the program name. A round trip joins arguments with
 * windowsCommandLine and splits them back with a local splitter. It passes only if quoting and
 * splitting agree on backslashes before quotes and on empty or blank-only arguments.
 */
#include "platform/command_line.hpp"

#include <gtest/gtest.h>

namespace {

// The argument splitter of the Microsoft C runtime and CommandLineToArgvW for
// the arguments after the program name: blanks and tabs outside quotes end an
// argument; 2n backslashes before a quote give n backslashes and the quote
// opens or closes quoting; 2n+1 give n backslashes and a literal quote; other
// backslashes are literal.
std::vector<std::string> splitArgumentsForTesting(const std::string& line) {
  std::vector<std::string> out;
  std::string current;
  bool inArgument = false;
  bool quoted = false;
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == '\\') {
      std::size_t n = 0;
      while (i < line.size() && line[i] == '\\') ++n, ++i;
      inArgument = true;
      if (i < line.size() && line[i] == '"') {
        current.append(n / 2, '\\');
        if (n % 2 == 1) {
          current += '"';
          ++i;
        }
      } else {
        current.append(n, '\\');
      }
      continue;
    }
    if (c == '"') {
      // The quote is dropped but still marks an argument, so a bare pair of quotes yields one
      // empty argument rather than none.
      quoted = !quoted;
      inArgument = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inArgument) out.push_back(current);
      current.clear();
      inArgument = false;
    } else {
      current += c;
      inArgument = true;
    }
    ++i;
  }
  // Flushes the last argument. Blanks at the end of the line add nothing, because inArgument was
  // cleared when the last one was pushed.
  if (inArgument) out.push_back(current);
  return out;
}

TEST(CommandLine, QuoteWindowsArgumentTable) {
  struct Case {
    std::string argument;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"-NoProfile", "-NoProfile"},
      {"", "\"\""},
      {"a b", "\"a b\""},
      {"tab\there", "\"tab\there\""},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"\"", R"("\"")"},
      {R"(C:\path\file)", R"(C:\path\file)"},
      {R"(C:\Program Files\)", R"("C:\Program Files\\")"},
      {R"(trailing\\)", R"(trailing\\)"},
      {R"(a\"b)", R"("a\\\"b")"},
      {R"(a\\"b)", R"("a\\\\\"b")"},
      {R"(\\server\share\ x)", R"("\\server\share\ x")"},
      {"USB\\VID_*", "USB\\VID_*"},
      {"\xC3\xBC" "ber \xE2\x9C\x93", "\"\xC3\xBC" "ber \xE2\x9C\x93\""},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::quoteWindowsArgument(c.argument), c.want) << c.argument;
}

TEST(CommandLine, SplitterGivesBackEveryArgument) {
  const std::vector<std::string> arguments = {
      "-Command",
      "",
      "plain",
      "two words",
      "\"",
      "\\",
      "\\\\",
      "a\\",
      "a\\\\",
      "a\\\"b",
      "\"quoted\\\" twice\\\\\"",
      "end with blank ",
      " \t ",
      "C:\\Program Files\\Ardentix\\",
      "Where-Object { $_.PNPDeviceID -like 'USB\\VID_*' }",
  };
  const std::string line = platform::windowsCommandLine("prog.exe", arguments);
  // The program name has no blanks, so it is written bare and followed by one blank. substr(9)
  // then removes exactly "prog.exe " and leaves only the arguments.
  ASSERT_EQ(line.rfind("prog.exe ", 0), 0u) << line;
  EXPECT_EQ(splitArgumentsForTesting(line.substr(9)), arguments) << line;
}

TEST(CommandLine, ProgramNameTable) {
  struct Case {
    std::string program;
    std::vector<std::string> arguments;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"powershell.exe", {"-NoProfile", "a b"}, "powershell.exe -NoProfile \"a b\""},
      {"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe", {},
       "\"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe\""},
      {"rundll32.exe", {"url.dll,FileProtocolHandler", ""}, "rundll32.exe url.dll,FileProtocolHandler \"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::windowsCommandLine(c.program, c.arguments), c.want);
}

}  // namespace
