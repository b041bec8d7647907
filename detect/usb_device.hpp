// The detected phone, as the customer page shows it and the pairing service
// receives it: made only by pickPhone, never changed afterwards.
#pragma once

#include <string>

namespace detect {

struct usbDevice {
  std::string Name;   // friendly name of the phone or of its interface
  std::string Brand;  // a brand text of vendorNames
  std::string Mode;   // a mode label of guessMode, possibly with the no-driver suffix
  std::string VID;    // four upper-case hexadecimal digits
  std::string PID;    // four upper-case hexadecimal digits

  template <class Self, class Visit>
  static void fields(Self& self, Visit&& visit) {
    visit("name", self.Name);
    visit("brand", self.Brand);
    visit("mode", self.Mode);
    visit("vid", self.VID);
    visit("pid", self.PID);
  }

  friend bool operator==(const usbDevice&, const usbDevice&) = default;
};

}  // namespace detect
