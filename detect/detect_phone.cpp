/*
 * Runs one PowerShell query for USB entities, decodes its JSON output into rawDev records and
 * hands them to pickPhone. detectPhone runs the program and phoneFromOutput decodes and chooses. A
 * failure ends in no phone, plus one log line when a sink is given.
 */
#include "detect/detect_phone.hpp"

#include "platform/process.hpp"
#include "web/json.hpp"

namespace detect {
namespace {

// One entity as the query prints it; the keys are the Windows property names.
struct item {
  std::string Name;
  std::string PNPDeviceID;
  std::string Status;
  std::string PNPClass;

  template <class Self, class Visit>
  static void fields(Self& self, Visit&& visit) {
    visit("Name", self.Name);
    visit("PNPDeviceID", self.PNPDeviceID);
    visit("Status", self.Status);
    visit("PNPClass", self.PNPClass);
  }
};

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

std::string_view trimJsonSpace(std::string_view text) {
  constexpr std::string_view space = " \t\r\n";
  const std::size_t first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  // Both ends are trimmed; text made only of spaces gives an empty view, which decodeDevices
  // treats as no entities.
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

rawDev toRawDev(item&& from) {
  return rawDev{
      .Name = std::move(from.Name),
      .ID = std::move(from.PNPDeviceID),
      .Status = std::move(from.Status),
      .Class = std::move(from.PNPClass),
  };
}

}  // namespace

std::vector<std::string> powershellArguments() {
  return {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command", std::string(enumerationCommand)};
}

Error decodeDevices(std::string_view output, std::vector<rawDev>& records) {
  // records is cleared first, so no earlier entry survives, even when an error is returned.
  records.clear();
  // The UTF-8 byte-order mark is removed before trimming, since it is not JSON white space.
  if (output.starts_with(byteOrderMark)) output.remove_prefix(byteOrderMark.size());
  const std::string_view text = trimJsonSpace(output);
  if (text.empty()) return std::nullopt;

  // The first character decides the shape: PowerShell prints a lone object for one entity and an
  // array for several.
  if (text.front() == '{') {
    // One entity. An object that does not decode (PowerShell stopped halfway)
    // counts as no entities, without a complaint.
    item one;
    // read returns an error value, so only a clean decode adds the record.
    if (!json::read(text, one)) records.push_back(toRawDev(std::move(one)));
    return std::nullopt;
  }

  std::vector<item> items;  // "null" leaves it empty
  if (Error error = json::read(text, items)) return error;
  records.reserve(items.size());
  for (item& each : items) records.push_back(toRawDev(std::move(each)));
  return std::nullopt;
}

std::optional<usbDevice> phoneFromOutput(std::string_view output, const LogSink& log) {
  std::vector<rawDev> records;
  if (Error error = decodeDevices(output, records)) {
    if (log) log("usb parse: " + *error);
    return std::nullopt;
  }
  return pickPhone(records);
}

std::optional<usbDevice> detectPhone(const LogSink& log) {
  std::string output;
  if (Error error = platform::runAndCollect(std::string(powershellProgram), powershellArguments(), output)) {
    if (log) log("usb detect: " + *error);
    return std::nullopt;
  }
  return phoneFromOutput(output, log);
}

}  // namespace detect
