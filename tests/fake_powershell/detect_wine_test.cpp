// The Windows build of the detection, run under Wine: detect_probe.exe calls
// detectPhone, which starts the stand-in powershell.exe found through the
// Windows PATH (WINEPATH). Checks the device found, the log lines, and the
// arguments and command line exactly as the stand-in received them.
//
// The Windows build is taken from ARDENTIX_WINDOWS_DIR (a path relative to the
// source folder, or absolute), by default build/windows; without it, or
// without Wine, the tests are skipped.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "detect/detect_phone.hpp"
#include "platform/command_line.hpp"
#include "platform/process.hpp"
#include "tests/fake_powershell/probe_records.hpp"
#include "tests/support/child_program.hpp"
#include "web/json.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path sourceDir = ARDENTIX_SOURCE_DIR;
const fs::path fixtureDir = sourceDir / "tests/fixtures/powershell";

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string joinNul(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) text += part + '\0';
  return text;
}


std::string windowsPath(const fs::path& path) { return testsupport::wineDrivePath(path.string()); }

using detectprobe::detectResult;
using detectprobe::runResult;

class DetectUnderWine : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* dir = getenv("ARDENTIX_WINDOWS_DIR");
    windowsDir_ = (dir && *dir) ? fs::path(dir) : fs::path("build/windows");
    if (windowsDir_.is_relative()) windowsDir_ = sourceDir / windowsDir_;
    probe_ = windowsDir_ / "detect_probe.exe";
    fakeBin_ = windowsDir_ / "fake-bin";
    if (!fs::exists(probe_) || !fs::exists(fakeBin_ / "powershell.exe")) {
      GTEST_SKIP() << "no Windows build with detect_probe.exe and fake-bin/powershell.exe in " << windowsDir_
                   << " (build it, or set ARDENTIX_WINDOWS_DIR)";
    }
    if (!fs::exists(wine_)) GTEST_SKIP() << "Wine is not installed (" << wine_ << ")";

    char folder[] = "/tmp/detect-wine-test-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    tempDir_ = folder;
    const char* prefix = getenv("WINEPREFIX");
    set("WINEPREFIX", prefix && *prefix ? std::string(prefix) : std::string(ARDENTIX_BINARY_DIR) + "/wine-prefix");
    set("WINEDEBUG", "-all");
    set("WINEDLLOVERRIDES", "mscoree,mshtml=d");  // no Mono or Gecko prompts when the prefix is made
    set("WINEPATH", windowsPath(fakeBin_));
    set("FAKE_PS_ARGS_OUT", windowsPath(tempDir_ / "args"));
    set("FAKE_PS_COMMAND_LINE_OUT", windowsPath(tempDir_ / "command-line"));
    set("FAKE_PS_STDIN_OUT", windowsPath(tempDir_ / "stdin"));
  }

  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    if (!tempDir_.empty()) fs::remove_all(tempDir_);
  }

  void set(const std::string& name, const std::string& value) {
    if (!saved_.contains(name)) {
      const char* old = getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    setenv(name.c_str(), value.c_str(), 1);
  }

  void useFixture(const std::string& name, int exitStatus) {
    set("FAKE_PS_FIXTURE", windowsPath(fixtureDir / name));
    set("FAKE_PS_EXIT", std::to_string(exitStatus));
  }

  template <class Result>
  Result runProbe(const std::vector<std::string>& args) {
    std::vector<std::string> wineArgs = {probe_.string()};
    wineArgs.insert(wineArgs.end(), args.begin(), args.end());
    std::string output;
    const Error error = platform::runAndCollect(wine_, wineArgs, output);
    EXPECT_FALSE(error) << *error;
    Result result;
    const Error decodeError = json::read(output, result);
    EXPECT_FALSE(decodeError) << *decodeError << " in: " << output;
    return result;
  }

  const std::string wine_ = "/usr/lib/wine/wine64";
  fs::path windowsDir_;
  fs::path probe_;
  fs::path fakeBin_;
  fs::path tempDir_;
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(DetectUnderWine, DetectsThroughTheStandInPowerShell) {
  const std::string noDriver(detect::noDriverSuffix);
  struct Case {
    std::string fixture;
    int exitStatus;
    std::optional<detect::usbDevice> device;
    std::string logPrefix;  // the one log line starts with it; empty: no line
  };
  const std::vector<Case> cases = {
      {"samsung_mtp_modem_adb.json", 0, detect::usbDevice{"Galaxy A52", "Samsung", "Modem / Download", "04E8", "6860"},
       ""},
      {"mtk_preloader_no_driver.json", 0,
       detect::usbDevice{"MT65xx Preloader", "MediaTek (MTK)", "Preloader (MTK)" + noDriver, "0E8D", "2000"}, ""},
      {"byte_order_mark.json", 0, detect::usbDevice{"HUAWEI P30", "Huawei", "ADB", "12D1", "107E"}, ""},
      {"nothing_plugged.json", 0, std::nullopt, ""},
      {"truncated.json", 0, std::nullopt, "usb parse: "},
      {"samsung_mtp_modem_adb.json", 1, std::nullopt, "usb detect: \"powershell.exe\" exited with status 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture + " exit " + std::to_string(c.exitStatus));
    useFixture(c.fixture, c.exitStatus);
    const auto result = runProbe<detectResult>({});
    EXPECT_EQ(result.Device, c.device);
    if (c.logPrefix.empty()) {
      EXPECT_EQ(result.Log, std::vector<std::string>{});
    } else {
      ASSERT_EQ(result.Log.size(), 1u);
      EXPECT_TRUE(result.Log[0].starts_with(c.logPrefix)) << result.Log[0];
    }
  }

  // The last run: the query as the stand-in received it, argument by
  // argument and as the one command line, and nothing on standard input.
  EXPECT_EQ(testsupport::splitNulTerminated(readFile(tempDir_ / "args")), detect::powershellArguments());
  const std::string wantLine = "powershell.exe -NoProfile -NonInteractive -ExecutionPolicy Bypass -Command \"" +
                               std::string(detect::enumerationCommand) + "\"";
  EXPECT_EQ(readFile(tempDir_ / "command-line"), wantLine);
  EXPECT_EQ(readFile(tempDir_ / "stdin"), "");
}

// Wine brings a powershell.exe of its own on its PATH, as Windows does, so a
// missing program is shown with another name.
TEST_F(DetectUnderWine, LauncherReportsAProgramMissingFromPath) {
  const fs::path argsFile = tempDir_ / "probe-args";
  writeFile(argsFile, joinNul({"-Command", "x"}));
  const auto result = runProbe<runResult>({windowsPath(argsFile), "ardentix-no-such-program.exe"});
  EXPECT_EQ(result.Failure, "\"ardentix-no-such-program.exe\" not found on PATH");
  EXPECT_EQ(result.Output, "");
}

TEST_F(DetectUnderWine, LauncherKeepsEveryArgumentByteForByte) {
  const std::vector<std::string> args = {
      "-Command",
      "Where-Object { $_.PNPDeviceID -like 'USB\\VID_*' } | Out-String \"quoted \\\"inner\\\" text\"",
      "",
      "\"",
      "\\",
      "ends with a backslash\\",
      "ends with two\\\\",
      "a\\\\\"b",
      "tab\there",
      "  leading and trailing  ",
      "C:\\Program Files\\Ardentix\\",
      "Bile\xC5\x9Fik Ayg\xC4\xB1t \xE2\x80\xA2 \xE2\x9A\xA0",
  };
  const fs::path argsFile = tempDir_ / "probe-args";
  writeFile(argsFile, joinNul(args));
  useFixture("samsung_mtp_modem_adb.json", 0);

  const auto result = runProbe<runResult>({windowsPath(argsFile)});
  EXPECT_EQ(result.Failure, std::nullopt);
  EXPECT_EQ(result.Output, readFile(fixtureDir / "samsung_mtp_modem_adb.json"));  // CR LF kept, byte for byte
  EXPECT_EQ(testsupport::splitNulTerminated(readFile(tempDir_ / "args")), args);
  EXPECT_EQ(readFile(tempDir_ / "command-line"), platform::windowsCommandLine("powershell.exe", args));
}

}  // namespace
