#include "detect/detect_phone.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/child_program.hpp"

namespace detect {
namespace {

const std::string fixtureDir = std::string(ARDENTIX_SOURCE_DIR) + "/tests/fixtures/powershell/";
const std::string fakeDir = std::string(ARDENTIX_BINARY_DIR) + "/fake-bin";

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}


struct Logged {
  std::vector<std::string> lines;
  // Collects every log message so tests can assert the exact lines, or that there are none.
  LogSink sink() {
    return [this](std::string_view line) { lines.emplace_back(line); };
  }
};

TEST(EnumerationCommand, IsTheFixedQuery) {
  // Pins the exact command text through its length, its single backslash, and the device ID filter
  // as written.
  EXPECT_EQ(enumerationCommand.size(), 256u);
  EXPECT_EQ(std::count(enumerationCommand.begin(), enumerationCommand.end(), '\\'), 1);
  EXPECT_NE(enumerationCommand.find("-like 'USB\\VID_*'"), std::string_view::npos);
  const std::vector<std::string> want = {"-NoProfile", "-NonInteractive", "-ExecutionPolicy",
                                         "Bypass",     "-Command",        std::string(enumerationCommand)};
  EXPECT_EQ(powershellArguments(), want);
  EXPECT_EQ(powershellProgram, "powershell.exe");
}

TEST(DecodeDevices, Table) {
  struct Case {
    std::string what;
    std::string output;
    bool fails;
    std::vector<std::vector<std::string>> records;  // Name, ID, Status, Class
  };
  const std::string bom = "\xEF\xBB\xBF";
  // The cases draw the line between the silent and failing paths. Text starting with "{" never
  // fails, even when truncated, mistyped or followed by more. A bad array, a number or plain text
  // returns the decoder's error.
  const std::vector<Case> cases = {
      {"empty", "", false, {}},
      {"white space only", " \r\n\t ", false, {}},
      {"byte-order mark and a line end", bom + "\r\n", false, {}},
      {"byte-order mark only", bom, false, {}},
      {"null", "null\r\n", false, {}},
      {"empty array", "[]", false, {}},
      {"{} is one empty record", "{}", false, {{"", "", "", ""}}},
      {"byte-order mark, array of three, in output order",
       bom + R"([{"Name":"a","PNPDeviceID":"USB\\VID_1"},{"Name":"b"},{"Name":"c","Status":"OK"}])" + "\r\n",
       false,
       {{"a", "USB\\VID_1", "", ""}, {"b", "", "", ""}, {"c", "", "OK", ""}}},
      {"single object with every field",
       R"( {"Name":"Galaxy","PNPDeviceID":"USB\\VID_04E8\u0026PID_6860","Status":"OK","PNPClass":"WPD"} )",
       false,
       {{"Galaxy", "USB\\VID_04E8&PID_6860", "OK", "WPD"}}},
      {"null values and extra keys",
       R"([{"Name":null,"PNPDeviceID":"x","Status":"Error","PNPClass":null,"Extra":[1]}])",
       false,
       {{"", "x", "Error", ""}}},
      {"keys in other letter case",
       R"([{"name":"n","pnpdeviceid":"i","STATUS":"s","PnpClass":"c"}])",
       false,
       {{"n", "i", "s", "c"}}},
      {"a null element is an empty record", R"([null,{"Name":"x"}])", false, {{"", "", "", ""}, {"x", "", "", ""}}},
      {"truncated single object: nothing, no error", R"({"Name":"Gal)", false, {}},
      {"single object with a wrong type: nothing, no error", R"({"Name":5})", false, {}},
      {"single object followed by more text: nothing", R"({"Name":"a"} {"Name":"b"})", false, {}},
      {"truncated array", R"([{"Name":"a"},{"Na)", true, {}},
      {"array with a wrong type", R"([{"Name":"a","Status":1}])", true, {}},
      {"a number", "42", true, {}},
      {"plain text from a PowerShell error", "Get-CimInstance : Access denied", true, {}},
  };
  for (const auto& c : cases) {
    // Each case starts with a stale record, so the table also checks that decoding clears earlier
    // contents.
    std::vector<rawDev> records = {rawDev{"stale", "", "", ""}};
    const Error error = decodeDevices(c.output, records);
    EXPECT_EQ(error.has_value(), c.fails) << c.what << ": " << errorText(error);
    std::vector<std::vector<std::string>> got;
    for (const rawDev& r : records) got.push_back({r.Name, r.ID, r.Status, r.Class});
    EXPECT_EQ(got, c.records) << c.what;
  }
}

TEST(PhoneFromOutput, LogsOnlyUndecodableArrays) {
  struct Case {
    std::string output;
    std::vector<std::string> logPrefixes;
  };
  // Only the truncated array is logged; the same truncation inside a lone object is dropped
  // silently.
  const std::vector<Case> cases = {
      {"", {}},
      {"\xEF\xBB\xBF\n", {}},
      {"{}", {}},
      {R"({"Name":"Galaxy A52","PNPDeviceID":"USB\\VID_04E8\u0026PID_68)", {}},
      {R"([{"Name":"Galaxy A52","PNPDeviceID":"USB\\VID_04E8\u0026PID_68)", {"usb parse: "}},
  };
  for (const auto& c : cases) {
    Logged log;
    // None of these outputs yields a phone, not even the truncated object that carries a phone's
    // ID.
    EXPECT_EQ(phoneFromOutput(c.output, log.sink()), std::nullopt) << c.output;
    ASSERT_EQ(log.lines.size(), c.logPrefixes.size()) << c.output;
    for (std::size_t i = 0; i < c.logPrefixes.size(); ++i) {
      EXPECT_TRUE(log.lines[i].starts_with(c.logPrefixes[i])) << log.lines[i];
      EXPECT_GT(log.lines[i].size(), c.logPrefixes[i].size()) << "the decoder's error text follows";
    }
  }
}

// Runs detectPhone against the stand-in powershell.exe, found first on PATH.
class DetectPhoneThroughFake : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = getenv("PATH");
    savedPath_ = path ? path : "";
    setenv("PATH", (fakeDir + ":" + savedPath_).c_str(), 1);
    // mkdtemp replaces the trailing X characters in place, so the buffer must be writable.
    char folder[] = "/tmp/detect-test-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    tempDir_ = folder;
    argsFile_ = tempDir_ + "/args";
    setenv("FAKE_PS_ARGS_OUT", argsFile_.c_str(), 1);
    setenv("FAKE_PS_STDIN_OUT", (tempDir_ + "/stdin").c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", savedPath_.c_str(), 1);
    for (const char* name : {"FAKE_PS_ARGS_OUT", "FAKE_PS_STDIN_OUT", "FAKE_PS_FIXTURE", "FAKE_PS_EXIT"})
      unsetenv(name);
    std::filesystem::remove_all(tempDir_);
  }
  // Each call overwrites the variables, so one test can run several fixtures in turn.
  void useFixture(const std::string& name, int exitStatus) {
    setenv("FAKE_PS_FIXTURE", (fixtureDir + name).c_str(), 1);
    setenv("FAKE_PS_EXIT", std::to_string(exitStatus).c_str(), 1);
  }

  std::string savedPath_;
  std::string tempDir_;
  std::string argsFile_;
};

TEST_F(DetectPhoneThroughFake, RecordedSituations) {
  // Fixtures whose device has no driver expect the mode with noDriverSuffix appended.
  const std::string noDriver(noDriverSuffix);
  struct Case {
    std::string fixture;
    std::optional<usbDevice> want;
  };
  const std::vector<Case> cases = {
      {"samsung_mtp_modem_adb.json", usbDevice{"Galaxy A52", "Samsung", "Modem / Download", "04E8", "6860"}},
      {"xiaomi_fastboot.json",
       usbDevice{"Android Bootloader Interface", "Google / Android", "Fastboot", "18D1", "D00D"}},
      {"mtk_preloader_no_driver.json",
       usbDevice{"MT65xx Preloader", "MediaTek (MTK)", "Preloader (MTK)" + noDriver, "0E8D", "2000"}},
      {"qualcomm_edl_9008.json",
       usbDevice{"Qualcomm HS-USB QDLoader 9008 (COM5)", "Qualcomm", "EDL 9008", "05C6", "9008"}},
      {"iphone.json", usbDevice{"Apple iPhone", "Apple", "MTP", "05AC", "12A8"}},
      {"phone_beside_bluetooth.json",
       usbDevice{"SPRD U2S Diag", "Unisoc (Spreadtrum)", "SPD Download" + noDriver, "1782", "4D00"}},
      {"webcam_hub_keyboard.json", std::nullopt},
      {"nothing_plugged.json", std::nullopt},
      {"single_device.json", usbDevice{"CPH2127", "OPPO / Realme", "MTP", "22D9", "2769"}},
      {"byte_order_mark.json", usbDevice{"HUAWEI P30", "Huawei", "ADB", "12D1", "107E"}},
  };
  for (const auto& c : cases) {
    useFixture(c.fixture, 0);
    Logged log;
    EXPECT_EQ(detectPhone(log.sink()), c.want) << c.fixture;
    // A successful run logs nothing, whether or not a phone is found.
    EXPECT_EQ(log.lines, std::vector<std::string>{}) << c.fixture;
  }
}

TEST_F(DetectPhoneThroughFake, PassesTheQueryAsSixArgumentsWithStandardInputFromTheNullDevice) {
  useFixture("samsung_mtp_modem_adb.json", 0);
  // A null sink is accepted: detectPhone checks the sink before logging.
  ASSERT_TRUE(detectPhone(nullptr).has_value());
  EXPECT_EQ(testsupport::splitNulTerminated(readFile(argsFile_)), powershellArguments());
  std::string stdinName = readFile(tempDir_ + "/stdin");
  EXPECT_EQ(stdinName, "/dev/null\n");
}

TEST_F(DetectPhoneThroughFake, FailuresEndInNoneWithTheirLogLine) {
  struct Case {
    std::string what;
    std::string fixture;
    int exitStatus;
    std::string wantLine;  // exact, or a prefix when it ends in ": "
  };
  // A non-zero exit fails the run even when the output is a valid array, and the message names the
  // program and its status.
  const std::vector<Case> cases = {
      {"valid array but exit status 1", "samsung_mtp_modem_adb.json", 1,
       "usb detect: \"powershell.exe\" exited with status 1"},
      {"exit status 255 with no output", "nothing_plugged.json", 255,
       "usb detect: \"powershell.exe\" exited with status 255"},
      {"truncated array", "truncated.json", 0, "usb parse: "},
  };
  for (const auto& c : cases) {
    useFixture(c.fixture, c.exitStatus);
    Logged log;
    EXPECT_EQ(detectPhone(log.sink()), std::nullopt) << c.what;
    ASSERT_EQ(log.lines.size(), 1u) << c.what;
    if (c.wantLine.ends_with(": ")) {
      EXPECT_TRUE(log.lines[0].starts_with(c.wantLine)) << log.lines[0];
      EXPECT_GT(log.lines[0].size(), c.wantLine.size()) << log.lines[0];
    } else {
      EXPECT_EQ(log.lines[0], c.wantLine) << c.what;
    }
  }
}

TEST_F(DetectPhoneThroughFake, MissingProgramIsLogged) {
  // PATH is replaced rather than prefixed, so the lookup fails and the program is reported as not
  // found.
  setenv("PATH", tempDir_.c_str(), 1);  // a folder without powershell.exe
  Logged log;
  EXPECT_EQ(detectPhone(log.sink()), std::nullopt);
  EXPECT_EQ(log.lines, std::vector<std::string>{"usb detect: \"powershell.exe\" not found on PATH"});
}

}  // namespace
}  // namespace detect
