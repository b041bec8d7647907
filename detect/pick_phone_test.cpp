/*
 * Checks the detection rules against fixed inputs: the lookup tables, the VID/PID pattern, the
 * order of the mode rules and, through a table of record lists, how pickPhone filters, ranks and
 * groups interfaces. The pickPhone cases build on one another: a record passes the vendor, class
 * and skip-word filters, and then the highest score picks the PID and brand. The entries of that
 * vendor then supply the name and mode, and the no-driver suffix comes from the best entry alone.
 */
#include "detect/pick_phone.hpp"

#include <gtest/gtest.h>

namespace detect {
namespace {

// Held as a std::string so that expected modes can be written "ADB" + noDriver; a string_view has
// no operator+ with a string literal.
const std::string noDriver(noDriverSuffix);

// Every VID key must be four upper-case hexadecimal digits, because pickPhone upper-cases the
// matched digits before the lookup and a key in any other form could never be found. Brands must
// be non-empty, since pickPhone drops a vendor whose brand is empty.
TEST(Tables, HoldTheirRows) {
  EXPECT_EQ(vendorNames.size(), 24u);
  EXPECT_EQ(vendorNames.at("04E8"), "Samsung");
  EXPECT_EQ(vendorNames.at("0E8D"), "MediaTek (MTK)");
  EXPECT_EQ(vendorNames.at("1EBF"), "Infinix / Tecno");
  EXPECT_EQ(vendorNames.at("0421"), "Nokia");
  for (const auto& [vid, brand] : vendorNames) {
    EXPECT_EQ(vid.size(), 4u);
    EXPECT_EQ(vid.find_first_not_of("0123456789ABCDEF"), std::string::npos) << vid;
    EXPECT_FALSE(brand.empty());
  }
  const std::map<std::string, std::int64_t, std::less<>> scores = {
      {"wpd", 5}, {"androidusbdeviceclass", 4}, {"modem", 4}, {"ports", 4}, {"usbdevice", 3}, {"", 2}};
  // Comparing with a whole map pins every score, so any change to a score, which decides which
  // interface wins, fails here.
  EXPECT_EQ(classScore, scores);
  EXPECT_EQ(skipWords.front(), "bluetooth");
  EXPECT_EQ(skipWords.back(), "card reader");
  // The size is in bytes of the UTF-8 text, so each of the two symbols counts three.
  EXPECT_EQ(noDriverSuffix.size(), 18u);
}

// regex_search takes the leftmost pair, so in the fourth case the first VID and PID win over a
// later known vendor. The groups keep the letter case of the ID; upper-casing is left to
// pickPhone.
TEST(VidPidPattern, LeftmostCaseBlindMatch) {
  struct Case {
    std::string id;
    bool matches;
    std::string vid, pid;
  };
  const std::vector<Case> cases = {
      {"USB\\VID_04E8&PID_6860\\R58R41ABCDE", true, "04E8", "6860"},
      {"usb\\vid_0e8d&pid_2000\\5&3a7f1c2&0&3", true, "0e8d", "2000"},
      {"USB\\VID_12D1&PID_107E&MI_00\\6&11AA22B&0&0000", true, "12D1", "107E"},
      {"USB\\VID_1234&PID_5678\\VID_04E8&PID_6860", true, "1234", "5678"},
      {"USB\\VID_04E&PID_6860\\x", false, "", ""},
      {"USB\\VID_04EG&PID_6860", false, "", ""},
      {"USB\\ROOT_HUB30\\4&1C2D3E4F&0&0", false, "", ""},
      {"", false, "", ""},
  };
  // ASSERT ends the test at the first wrong match result, so the groups are only read after a
  // successful search.
  for (const auto& c : cases) {
    std::smatch match;
    ASSERT_EQ(std::regex_search(c.id, match, vidPidPattern), c.matches) << c.id;
    if (!c.matches) continue;
    EXPECT_EQ(match[1].str(), c.vid) << c.id;
    EXPECT_EQ(match[2].str(), c.pid) << c.id;
  }
}

TEST(GuessMode, RulesInOrder) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Qualcomm HS-USB QDLoader 9008 (COM5)", "EDL 9008"},
      {"QDLOADER", "EDL 9008"},
      {"port 9008", "EDL 9008"},
      {"Needle Gauge", "EDL 9008"},  // a plain substring test: "needle" holds "edl"
      {"MT65xx Preloader", "Preloader (MTK)"},
      {"PRELOADER", "Preloader (MTK)"},
      {"MediaTek USB Port (COM7)", "BROM (MTK)"},
      {"MEDIATEK USB PORT", "BROM (MTK)"},
      {"BROM device", "BROM (MTK)"},
      {"SPRD U2S Diag (COM9)", "SPD Download"},
      {"U2S DIAG", "SPD Download"},
      {"SPD port", "SPD Download"},
      {"SAMSUNG Mobile USB Download", "Download Mode"},
      {"Odin device", "Download Mode"},
      {"ADB Download Interface", "Download Mode"},  // rule 5 comes before rule 7
      {"Android Bootloader Interface", "Fastboot"},
      {"fastboot", "Fastboot"},
      {"SAMSUNG Android ADB Interface", "ADB"},
      {"SAMSUNG Mobile USB Modem", "Modem / Download"},
      {"Apple Recovery (iBoot) USB Composite Device", "Recovery / DFU"},
      {"Apple Mobile Device (DFU Mode)", "Recovery / DFU"},
      {"MTP USB Device", "MTP"},
      {"Portable Device", "MTP"},
      {"Galaxy A52", "USB"},
      {"", "USB"},
      {"Bile\xC5\x9Fik Ayg\xC4\xB1t", "USB"},
      {"\xC4\xB0"
       "EDL",
       "EDL 9008"},  // capital I with dot lower-cases to "i": "iedl"
      {"Mobile \xE2\x84\xAA"
       "ADB",
       "ADB"},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(guessMode(name), want) << name;
}

// The parameters follow the field order of rawDev: name, ID, status, class.
rawDev dev(std::string name, std::string id, std::string status, std::string cls) {
  return rawDev{std::move(name), std::move(id), std::move(status), std::move(cls)};
}

// The three interfaces share VID 04E8; the modem has PID 6861, but the result takes the PID of the
// best entry.
const rawDev samsungWpd = dev("Galaxy A52", "USB\\VID_04E8&PID_6860&MI_00\\6&2A1B&0&0000", "OK", "WPD");
const rawDev samsungModem =
    dev("SAMSUNG Mobile USB Modem", "USB\\VID_04E8&PID_6861&MI_01\\6&2A1B&0&0001", "OK", "Modem");
const rawDev samsungAdb =
    dev("SAMSUNG Android ADB Interface", "USB\\VID_04E8&PID_6860&MI_03\\6&2A1B&0&0003", "OK", "AndroidUsbDeviceClass");

// Each case gives the records in enumeration order and the expected result; nullopt means no
// record passed the vendor, class and skip-word filters.
TEST(PickPhone, Table) {
  struct Case {
    std::string what;
    std::vector<rawDev> records;
    std::optional<usbDevice> want;
  };
  // In the second case the WPD entry scores 5 and is best; the stable sort gives wpd, modem, adb,
  // the wpd name "Galaxy A52" is taken, and the first mode other than USB or MTP is the modem's.
  // Reversed, the sort gives wpd, adb, modem, so the mode becomes "ADB". In the "another PID" case
  // the WPD entry is best with status OK, so the Error status of the Download entry adds no
  // suffix, while its mode is still used. With equal top scores the strict comparison keeps the
  // first record, Apple.
  const std::vector<Case> cases = {
      {"empty list", {}, std::nullopt},
      {"portable device, modem and ADB of one phone: the modem mode, the model name, the portable device's PID",
       {samsungWpd, samsungModem, samsungAdb},
       usbDevice{"Galaxy A52", "Samsung", "Modem / Download", "04E8", "6860"}},
      {"the same phone in another order",
       {samsungAdb, samsungModem, samsungWpd},
       usbDevice{"Galaxy A52", "Samsung", "ADB", "04E8", "6860"}},
      {"only the portable device: USB corrected to MTP by the class",
       {samsungWpd},
       usbDevice{"Galaxy A52", "Samsung", "MTP", "04E8", "6860"}},
      {"class in other letter case, blanks around name and class",
       {dev("  Galaxy A52\t", "USB\\VID_04E8&PID_6860", "OK", " wPd ")},
       usbDevice{"Galaxy A52", "Samsung", "MTP", "04E8", "6860"}},
      {"name trimmed of non-ASCII white space",
       {dev("\xC2\xA0Galaxy A52\xE3\x80\x80", "USB\\VID_04E8&PID_6860", "OK", "WPD")},
       usbDevice{"Galaxy A52", "Samsung", "MTP", "04E8", "6860"}},
      {"MediaTek preloader without a driver",
       {dev("MT65xx PRELOADER", "USB\\VID_0E8D&PID_2000\\5&3A7F&0&3", "Error", "")},
       usbDevice{"MT65xx PRELOADER", "MediaTek (MTK)", "Preloader (MTK)" + noDriver, "0E8D", "2000"}},
      {"empty name: brand and USB",
       {dev("", "USB\\VID_18D1&PID_4EE7\\x", "OK", "USBDevice")},
       usbDevice{"Google / Android USB", "Google / Android", "USB", "18D1", "4EE7"}},
      {"ADB class without a rule word",
       {dev("Android Composite Interface", "USB\\VID_18D1&PID_4EE7", "OK", "AndroidUsbDeviceClass")},
       usbDevice{"Android Composite Interface", "Google / Android", "ADB / Fastboot", "18D1", "4EE7"}},
      {"ADB class with fastboot in the name",
       {dev("Fastboot Interface", "USB\\VID_18D1&PID_D00D", "OK", "AndroidUsbDeviceClass")},
       usbDevice{"Fastboot Interface", "Google / Android", "Fastboot", "18D1", "D00D"}},
      {"a skip word excludes even the highest score",
       {dev("Samsung BLUETOOTH Device", "USB\\VID_04E8&PID_A000", "OK", "WPD"),
        dev("SAMSUNG Mobile USB Modem", "USB\\VID_04E8&PID_6860", "OK", "Modem")},
       usbDevice{"SAMSUNG Mobile USB Modem", "Samsung", "Modem / Download", "04E8", "6860"}},
      {"every skip word",
       {dev("bluetooth", "USB\\VID_04E8&PID_0001", "OK", "WPD"), dev("x camera", "USB\\VID_04E8&PID_0001", "OK", "WPD"),
        dev("WebCam", "USB\\VID_04E8&PID_0001", "OK", "WPD"), dev("Wireless", "USB\\VID_04E8&PID_0001", "OK", "WPD"),
        dev("WLAN", "USB\\VID_04E8&PID_0001", "OK", "WPD"), dev("Wi-Fi", "USB\\VID_04E8&PID_0001", "OK", "WPD"),
        dev("wifi", "USB\\VID_04E8&PID_0001", "OK", "WPD"), dev("Fingerprint", "USB\\VID_04E8&PID_0001", "OK", "WPD"),
        dev("USB Hub", "USB\\VID_04E8&PID_0001", "OK", "WPD"), dev("Keyboard", "USB\\VID_04E8&PID_0001", "OK", "WPD"),
        dev("Mouse", "USB\\VID_04E8&PID_0001", "OK", "WPD"), dev("Audio", "USB\\VID_04E8&PID_0001", "OK", "WPD"),
        dev("SD Card Reader", "USB\\VID_04E8&PID_0001", "OK", "WPD"),
        dev("\xE2\x84\xAA"
            "EYBOARD",
            "USB\\VID_04E8&PID_0001", "OK", "WPD")},
       std::nullopt},
      {"classes outside the table are excluded even with a known VID",
       {dev("Generic USB Hub", "USB\\VID_17EF&PID_3082", "OK", "USB"),
        dev("USB Composite Device", "USB\\VID_04E8&PID_6860", "OK", "USB"),
        dev("USB Input Device", "USB\\VID_17EF&PID_6099", "OK", "HIDClass"),
        dev("Galaxy", "USB\\VID_04E8&PID_6860", "OK", "wpd2")},
       std::nullopt},
      {"unknown vendor or no VID and PID in the ID",
       {dev("Phone", "USB\\VID_ABCD&PID_1234", "OK", "WPD"), dev("Phone", "USB\\ROOT_HUB30\\4&1", "OK", "WPD"),
        dev("Phone", "HID\\VID_04E&PID_6860", "OK", "WPD")},
       std::nullopt},
      {"lower-case hexadecimal in the ID comes back upper-cased",
       {dev("Redmi Note 10", "usb\\vid_2717&pid_ff48&mi_00\\7&abc", "OK", "WPD")},
       usbDevice{"Redmi Note 10", "Xiaomi", "MTP", "2717", "FF48"}},
      {"equal highest scores: the first record decides",
       {dev("Apple iPhone", "USB\\VID_05AC&PID_12A8", "OK", "WPD"), samsungWpd},
       usbDevice{"Apple iPhone", "Apple", "MTP", "05AC", "12A8"}},
      {"only the best entry's VID group gives name and mode",
       {dev("SAMSUNG Mobile USB Modem", "USB\\VID_04E8&PID_6860", "OK", "Modem"),
        dev("Redmi", "USB\\VID_2717&PID_FF48", "OK", "USBDevice"),
        dev("Xiaomi ADB Interface", "USB\\VID_2717&PID_FF40", "OK", "AndroidUsbDeviceClass")},
       usbDevice{"SAMSUNG Mobile USB Modem", "Samsung", "Modem / Download", "04E8", "6860"}},
      {"another PID of the same maker joins the group; the no-driver flag follows the best entry alone",
       {dev("Unknown", "USB\\VID_04E8&PID_685D", "OK", "Ports"),
        dev("Galaxy S21", "USB\\VID_04E8&PID_6860", "OK", "WPD"),
        dev("SAMSUNG Mobile USB Download", "USB\\VID_04E8&PID_685D", "Error", "")},
       usbDevice{"Galaxy S21", "Samsung", "Download Mode", "04E8", "6860"}},
      {"the best entry without a driver: suffix after a mode taken from another entry",
       {dev("Nokia phone", "USB\\VID_0421&PID_0001", "Unknown", "WPD"),
        dev("Nokia ADB", "USB\\VID_0421&PID_0002", "OK", "")},
       usbDevice{"Nokia phone", "Nokia", "ADB" + noDriver, "0421", "0001"}},
      {"a wpd entry with an empty name gives no name; the next one does",
       {dev("", "USB\\VID_2A70&PID_9011", "OK", "WPD"), dev("OnePlus 9", "USB\\VID_2A70&PID_9012", "OK", "WPD")},
       usbDevice{"OnePlus 9", "OnePlus", "MTP", "2A70", "9011"}},
      {"status OK in any letter case and empty status set no flag",
       {dev("a", "USB\\VID_1004&PID_0001", "ok", "Ports"), dev("b", "USB\\VID_1004&PID_0002", "", "Ports"),
        dev("c", "USB\\VID_1004&PID_0003", "oK", "Ports")},
       usbDevice{"a", "LG", "USB", "1004", "0001"}},
      {"status OK with the Kelvin sign is OK",
       {dev("a", "USB\\VID_1004&PID_0001", "O\xE2\x84\xAA", "Ports")},
       usbDevice{"a", "LG", "USB", "1004", "0001"}},
      {"any other status word sets the flag",
       {dev("a", "USB\\VID_1004&PID_0001", "Degraded", "Ports")},
       usbDevice{"a", "LG", "USB" + noDriver, "1004", "0001"}},
      {"a status with blanks is not OK",
       {dev("a", "USB\\VID_1004&PID_0001", "OK ", "Ports")},
       usbDevice{"a", "LG", "USB" + noDriver, "1004", "0001"}},
      {"a class spelled with the dotted capital I",
       {dev("x", "USB\\VID_1004&PID_0001", "OK",
            "Andro\xC4\xB0"
            "dUsbDeviceClass")},
       usbDevice{"x", "LG", "ADB / Fastboot", "1004", "0001"}},
  };
  // The comparison uses the defaulted operator== of usbDevice through std::optional, and a failure
  // prints the case's description.
  for (const auto& c : cases) {
    EXPECT_EQ(pickPhone(c.records), c.want) << c.what;
  }
}

}  // namespace
}  // namespace detect
