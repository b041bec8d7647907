// The wire records of the pairing protocol: the request body of each of the
// six operations below "/api/" and the reply records. Both the program and
// the pairing service read and write them with the one JSON codec.
//
// Request records list their fields in ascending order of their JSON keys,
// so that a request is written with its members sorted, as a key-to-value map
// would be. A device that is not there is written as null, never left out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "detect/usb_device.hpp"

namespace service {

using detect::usbDevice;

// The service's view of one pairing session.
struct session {
  std::string Code;
  std::string Status;  // "waiting", "connected" or "ended"
  std::optional<usbDevice> Device;
  std::string PC;
  std::string TechName;
  std::int64_t JoinedAt = 0;  // milliseconds since the Unix epoch, the service's clock

  template <class Self, class Visit>
  static void fields(Self& self, Visit&& visit) {
    visit("code", self.Code);
    visit("status", self.Status);
    visit("device", self.Device);
    visit("pc", self.PC);
    visit("techName", self.TechName);
    visit("joinedAt", self.JoinedAt);
  }
};

// Reply of customer/ping and tech/ping.
struct pingReply {
  bool OK = false;
  std::string Error;
  session Session;
  std::string EndReason;

  template <class Self, class Visit>
  static void fields(Self& self, Visit&& visit) {
    visit("ok", self.OK);
    visit("error", self.Error);
    visit("session", self.Session);
    visit("endReason", self.EndReason);
  }
};

// Reply of customer/start.
struct startReply {
  bool OK = false;
  std::string Code;
  std::string Token;
  std::string Error;

  template <class Self, class Visit>
  static void fields(Self& self, Visit&& visit) {
    visit("ok", self.OK);
    visit("code", self.Code);
    visit("token", self.Token);
    visit("error", self.Error);
  }
};

// Reply of tech/join.
struct joinReply {
  bool OK = false;
  std::string Error;
  std::string TechToken;
  session Session;

  template <class Self, class Visit>
  static void fields(Self& self, Visit&& visit) {
    visit("ok", self.OK);
    visit("error", self.Error);
    visit("techToken", self.TechToken);
    visit("session", self.Session);
  }
};

// A reply that carries nothing but its outcome (customer/end, tech/end, errors).
struct okReply {
  bool OK = false;
  std::string Error;

  template <class Self, class Visit>
  static void fields(Self& self, Visit&& visit) {
    visit("ok", self.OK);
    visit("error", self.Error);
  }
};

// ---- request bodies -------------------------------------------------------------

// customer/start
struct startRequest {
  std::optional<usbDevice> Device;
  std::string PC;  // the host name, at most its first 60 bytes

  template <class Self, class Visit>
  static void fields(Self& self, Visit&& visit) {
    visit("device", self.Device);
    visit("pc", self.PC);
  }
};

// customer/ping
struct customerPingRequest {
  std::string Code;
  std::optional<usbDevice> Device;
  std::string Token;

  template <class Self, class Visit>
  static void fields(Self& self, Visit&& visit) {
    visit("code", self.Code);
    visit("device", self.Device);
    visit("token", self.Token);
  }
};

// customer/end
struct customerEndRequest {
  std::string Code;
  std::string Token;

  template <class Self, class Visit>
  static void fields(Self& self, Visit&& visit) {
    visit("code", self.Code);
    visit("token", self.Token);
  }
};

// tech/join
struct techJoinRequest {
  std::string Code;
  std::string Key;
  std::string Name;

  template <class Self, class Visit>
  static void fields(Self& self, Visit&& visit) {
    visit("code", self.Code);
    visit("key", self.Key);
    visit("name", self.Name);
  }
};

// tech/ping and tech/end
struct techRequest {
  std::string Code;
  std::string TechToken;

  template <class Self, class Visit>
  static void fields(Self& self, Visit&& visit) {
    visit("code", self.Code);
    visit("techToken", self.TechToken);
  }
};

}  // namespace service
