// Which phone, if any, is plugged into this PC right now: one PowerShell query
// for the USB Plug-and-Play entities, its JSON output decoded into rawDev
// records, and pickPhone's choice among them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "detect/pick_phone.hpp"
#include "detect/usb_device.hpp"
#include "web/error.hpp"

namespace detect {

// Receives one finished log message ("usb detect: ..." or "usb parse: ...").
using LogSink = std::function<void(std::string_view message)>;

// The query: the program, looked up on PATH, and its six arguments, the last
// being the command text. The command prints the entities whose device ID
// begins "USB\VID_" as compact JSON: nothing for none, one object for one, an
// array for several; the output may begin with a UTF-8 byte-order mark.
inline constexpr std::string_view powershellProgram = "powershell.exe";
inline constexpr std::string_view enumerationCommand =
    "[Console]::OutputEncoding=[System.Text.Encoding]::UTF8; "
    "Get-CimInstance -ClassName Win32_PnPEntity -ErrorAction SilentlyContinue | "
    "Where-Object { $_.PNPDeviceID -like 'USB\\VID_*' } | "
    "Select-Object Name,PNPDeviceID,Status,PNPClass | ConvertTo-Json -Compress";
std::vector<std::string> powershellArguments();

// Decodes the query's output into records, in output order. Empty output
// (after the byte-order mark and white space) gives no records; so does an
// output that begins with "{" but is not one valid object. Any other output
// must be a JSON array of objects (or null); when it is not, the decoder's
// error is returned. Key names match in any letter case; a missing or null
// value leaves its field empty.
Error decodeDevices(std::string_view output, std::vector<rawDev>& records);

// The phone named by a query's output; logs "usb parse: <error>" when the
// output cannot be decoded.
std::optional<usbDevice> phoneFromOutput(std::string_view output, const LogSink& log);

// Runs the query and returns the phone it finds, or none. Failures are never
// returned: they end in none, and a failed run ("usb detect: <error>": the
// program is missing, cannot start or exits with a non-zero status) or an
// undecodable output ("usb parse: <error>") is reported to `log`. Blocks
// until PowerShell has ended; safe to call from any thread.
std::optional<usbDevice> detectPhone(const LogSink& log);

}  // namespace detect
