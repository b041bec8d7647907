// Choosing the phone among the USB Plug-and-Play entities of one enumeration.
//
// A phone shows up as several entities, one per interface (portable device,
// ADB, modem, serial port, ...), beside the entities of other gadgets. The
// maker comes from the USB vendor ID, the interfaces are ranked by their setup
// class, and the mode is guessed from the interface names.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "detect/usb_device.hpp"

namespace detect {

// One entity as the enumeration reports it; empty texts for missing values.
struct rawDev {
  std::string Name;    // friendly name
  std::string ID;      // Plug-and-Play instance ID, "USB\VID_xxxx&PID_xxxx..."
  std::string Status;  // "OK" for a working device
  std::string Class;   // setup class of the driver; empty without a driver
};

// The lookup tables. They are namespace-scope constants, built during static
// initialisation before main runs, and only read afterwards, so any thread may
// use them without a lock.

// USB vendor ID (four upper-case hexadecimal digits) to brand text.
extern const std::map<std::string, std::string, std::less<>> vendorNames;
// Setup class (trimmed, lower case) to score; a class not listed excludes the
// entity. The empty class (no driver installed) is listed.
extern const std::map<std::string, std::int64_t, std::less<>> classScore;
// An entity whose trimmed, lower-cased name contains one of these is excluded.
extern const std::array<std::string_view, 13> skipWords;
// VID_xxxx&PID_xxxx anywhere in a device ID, letters in either case; group 1
// is the vendor ID, group 2 the product ID.
extern const std::regex vidPidPattern;

// The no-driver suffix of a mode: " • ⚠ No driver".
inline constexpr std::string_view noDriverSuffix = " \xE2\x80\xA2 \xE2\x9A\xA0 No driver";

// The mode label that a device name suggests ("EDL 9008", "Preloader (MTK)",
// "BROM (MTK)", "SPD Download", "Download Mode", "Fastboot", "ADB",
// "Modem / Download", "Recovery / DFU", "MTP"), or "USB" when none does.
std::string guessMode(std::string_view name);

// The phone among the entities of one enumeration (in enumeration order), or
// none when no entity qualifies.
std::optional<usbDevice> pickPhone(const std::vector<rawDev>& records);

}  // namespace detect
