#include "detect/pick_phone.hpp"

#include <algorithm>

namespace detect {

const std::map<std::string, std::string, std::less<>> vendorNames = {
    {"04E8", "Samsung"},
    {"2717", "Xiaomi"},
    {"0E8D", "MediaTek (MTK)"},
    {"05C6", "Qualcomm"},
    {"05AC", "Apple"},
    {"12D1", "Huawei"},
    {"22D9", "OPPO / Realme"},
    {"18D1", "Google / Android"},
    {"1782", "Unisoc (Spreadtrum)"},
    {"2A45", "Meizu"},
    {"19D2", "ZTE"},
    {"1004", "LG"},
    {"0FCE", "Sony"},
    {"2D95", "vivo"},
    {"2A70", "OnePlus"},
    {"17EF", "Lenovo"},
    {"0BB4", "HTC"},
    {"22B8", "Motorola"},
    {"1BBB", "Alcatel / TCL"},
    {"2970", "Wiko"},
    {"0489", "Nokia (Foxconn)"},
    {"2E04", "Nokia (HMD)"},
    {"1EBF", "Infinix / Tecno"},
    {"0421", "Nokia"},
};

const std::map<std::string, std::int64_t, std::less<>> classScore = {
    {"wpd", 5},                    // portable device (MTP)
    {"androidusbdeviceclass", 4},  // ADB or fastboot interface
    {"modem", 4},
    {"ports", 4},  // serial port: the download and flashing modes
    {"usbdevice", 3},
    {"", 2},  // no driver installed
};

constexpr std::array<std::string_view, 13> skipWords = {
    "bluetooth",   "camera", "webcam",   "wireless", "wlan",  "wi-fi",       "wifi",
    "fingerprint", "hub",    "keyboard", "mouse",    "audio", "card reader",
};

// Matched case-blind, so "vid_04e8&pid_6860" counts as well.
const std::regex vidPidPattern("VID_([0-9A-F]{4})&PID_([0-9A-F]{4})", std::regex::ECMAScript | std::regex::icase);

namespace {

struct modeRule {
  std::array<std::string_view, 3> words;  // empty words never match
  std::string_view label;
};

// The first rule with a word in the lower-cased name decides, so the specific
// flashing modes come before the generic words ("download", "adb", "modem").
constexpr std::array<modeRule, 10> modeRules = {{
    {{"9008", "qdloader", "edl"}, "EDL 9008"},
    {{"preloader"}, "Preloader (MTK)"},
    {{"brom", "mediatek usb port"}, "BROM (MTK)"},
    {{"spd", "sprd", "u2s diag"}, "SPD Download"},
    {{"download", "odin"}, "Download Mode"},
    {{"fastboot", "bootloader"}, "Fastboot"},
    {{"adb"}, "ADB"},
    {{"modem"}, "Modem / Download"},
    {{"recovery", "dfu"}, "Recovery / DFU"},
    {{"mtp", "portable"}, "MTP"},
}};

// The UTF-8 forms of the non-ASCII white space characters.
constexpr std::array<std::string_view, 18> wideSpaces = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
};
constexpr std::string_view ideographicSpace = "\xE3\x80\x80";

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Length in bytes of the white space character at the front (or back) of the
// text, 0 when there is none. White space is that of Unicode.
std::size_t leadingSpace(std::string_view text) {
  if (text.empty()) return 0;
  if (isAsciiSpace(text.front())) return 1;
  for (std::string_view space : wideSpaces)
    if (text.starts_with(space)) return space.size();
  return text.starts_with(ideographicSpace) ? ideographicSpace.size() : 0;
}

std::size_t trailingSpace(std::string_view text) {
  if (text.empty()) return 0;
  if (isAsciiSpace(text.back())) return 1;
  for (std::string_view space : wideSpaces)
    if (text.ends_with(space)) return space.size();
  return text.ends_with(ideographicSpace) ? ideographicSpace.size() : 0;
}

std::string trimSpace(std::string_view text) {
  while (std::size_t n = leadingSpace(text)) text.remove_prefix(n);
  while (std::size_t n = trailingSpace(text)) text.remove_suffix(n);
  return std::string(text);
}

// The lower case of a text for comparing it with the ASCII words, keys and
// labels of this file. Besides A-Z, two characters have an ASCII lower case
// in Unicode: U+0130 (capital I with dot) gives "i" and U+212A (Kelvin sign)
// gives "k". Every other character is kept as it is: its lower case is not
// ASCII, so it can take part in no match either way.
std::string lowerForMatching(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if (text.substr(i, 2) == "\xC4\xB0") {
      out += 'i';
      i += 1;
    } else if (text.substr(i, 3) == "\xE2\x84\xAA") {
      out += 'k';
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::string upperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

bool containsAny(std::string_view lowered, const auto& words) {
  return std::any_of(std::begin(words), std::end(words), [&](std::string_view word) {
    return !word.empty() && lowered.find(word) != std::string_view::npos;
  });
}

// One candidate interface within a call of pickPhone.
struct entry {
  std::string name;
  std::string mode;
  std::string vid;
  std::string pid;
  std::int64_t score = 0;
  bool wpd = false;
  bool noDriver = false;
};

}  // namespace

std::string guessMode(std::string_view name) {
  const std::string lowered = lowerForMatching(name);
  for (const modeRule& rule : modeRules)
    if (containsAny(lowered, rule.words)) return std::string(rule.label);
  return "USB";
}

std::optional<usbDevice> pickPhone(const std::vector<rawDev>& records) {
  std::vector<entry> entries;  // every candidate, in enumeration order
  std::optional<std::size_t> best;

  for (const rawDev& record : records) {
    std::smatch match;
    if (!std::regex_search(record.ID, match, vidPidPattern)) continue;
    std::string vid = upperAscii(match[1].str());
    std::string pid = upperAscii(match[2].str());

    const auto vendor = vendorNames.find(vid);
    if (vendor == vendorNames.end() || vendor->second.empty()) continue;

    const std::string cls = lowerForMatching(trimSpace(record.Class));
    const auto score = classScore.find(cls);
    if (score == classScore.end()) continue;

    std::string name = trimSpace(record.Name);
    if (containsAny(lowerForMatching(name), skipWords)) continue;

    std::string mode = guessMode(name);
    if (mode == "USB" && cls == "wpd") {
      mode = "MTP";
    } else if (mode == "USB" && cls == "androidusbdeviceclass") {
      mode = "ADB / Fastboot";
    }

    entries.push_back(entry{
        .name = std::move(name),
        .mode = std::move(mode),
        .vid = std::move(vid),
        .pid = std::move(pid),
        .score = score->second,
        .wpd = cls == "wpd",
        .noDriver = !record.Status.empty() && lowerForMatching(record.Status) != "ok",
    });
    // On equal scores the earlier entry stays best.
    if (!best || entries.back().score > entries[*best].score) best = entries.size() - 1;
  }

  if (!best) return std::nullopt;
  const entry top = entries[*best];
  usbDevice result{
      .Name = top.name,
      .Brand = vendorNames.find(top.vid)->second,
      .Mode = top.mode,
      .VID = top.vid,
      .PID = top.pid,
  };

  // The other interfaces of the same maker, highest score first and in
  // enumeration order among equals, supply a better name and mode: the
  // portable-device interface carries the model name, and a specific mode
  // (ADB, modem, ...) says more than "USB" or "MTP".
  std::vector<entry> group;
  std::copy_if(entries.begin(), entries.end(), std::back_inserter(group),
               [&](const entry& e) { return e.vid == top.vid; });
  std::stable_sort(group.begin(), group.end(), [](const entry& a, const entry& b) { return a.score > b.score; });

  const auto named = std::find_if(group.begin(), group.end(), [](const entry& e) { return e.wpd && !e.name.empty(); });
  if (named != group.end()) result.Name = named->name;
  const auto moded =
      std::find_if(group.begin(), group.end(), [](const entry& e) { return e.mode != "USB" && e.mode != "MTP"; });
  if (moded != group.end()) result.Mode = moded->mode;

  if (result.Name.empty()) result.Name = result.Brand + " USB";
  if (top.noDriver) result.Mode += noDriverSuffix;
  return result;
}

}  // namespace detect
