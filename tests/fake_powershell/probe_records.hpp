// What detect_probe.exe prints and detect_wine_test reads back: the result
// of a detection, or of one launcher run.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "detect/usb_device.hpp"

namespace detectprobe {

struct detectResult {
  std::optional<detect::usbDevice> Device;
  std::vector<std::string> Log;
  template <class Self, class Visit>
  static void fields(Self& self, Visit&& visit) {
    visit("device", self.Device);
    visit("log", self.Log);
  }
};

struct runResult {
  std::string Output;
  std::optional<std::string> Failure;
  template <class Self, class Visit>
  static void fields(Self& self, Visit&& visit) {
    visit("output", self.Output);
    visit("error", self.Failure);
  }
};

}  // namespace detectprobe
