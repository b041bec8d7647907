// Runs the detection on Windows (under Wine in the tests) and prints the
// result as one JSON line:
//   detect_probe.exe            {"device": usbDevice or null, "log": [lines]}
//   detect_probe.exe ARGS_FILE [PROGRAM]
//       runs PROGRAM (default powershell.exe) with the arguments in the file
//       (UTF-8, each followed by a NUL) through the process launcher and
//       prints {"output": text, "error": text or null}
#include <cstdio>
#include <fstream>
#include <sstream>

#include "detect/detect_phone.hpp"
#include "platform/process.hpp"
#include "tests/fake_powershell/probe_records.hpp"
#include "web/json.hpp"

namespace {

using detectprobe::detectResult;
using detectprobe::runResult;

void print(const std::string& line) {
  const std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    detectResult result;
    result.Device = detect::detectPhone([&](std::string_view line) { result.Log.emplace_back(line); });
    print(json::write(result));
    return 0;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) return 2;
  std::ostringstream content;
  content << in.rdbuf();
  const std::string text = content.str();
  std::vector<std::string> args;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
    args.push_back(text.substr(start, end - start));

  runResult result;
  const std::string program = argc > 2 ? argv[2] : std::string(detect::powershellProgram);
  result.Failure = platform::runAndCollect(program, args, result.Output);
  print(json::write(result));
  return 0;
}
