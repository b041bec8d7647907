// The customer flavour's session agent: one state record, driven by the
// detection task (a phone on USB every 3 s) and the session task (a pairing
// code from the service, kept alive every 2 s), read and steered by the page
// through "/api/state", "/api/new" and "/api/end".
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "app/clock.hpp"
#include "app/flavour.hpp"
#include "detect/usb_device.hpp"
#include "service/call_server.hpp"
#include "service/wire.hpp"
#include "web/http_server.hpp"

namespace customer {

using detect::usbDevice;

// Everything the agent takes from outside, so that tests can stand in for the
// pairing service, PowerShell and the clock.
struct CustomerPorts {
  std::function<std::optional<usbDevice>()> detectPhone;
  std::function<service::CallResult(const service::startRequest&, service::startReply&)> start;
  std::function<service::CallResult(const service::customerPingRequest&, service::pingReply&)> ping;
  std::function<void(const service::customerEndRequest&)> end;  // result ignored by every caller
  std::function<std::string()> hostName;
  std::function<std::int64_t()> wallClockMillis;
  app::Clock* clock = nullptr;
};

// The real ports: detectPhone, callServer, the host name and the system clocks.
CustomerPorts realPorts();

// What "/api/state" answers: one snapshot of the state.
struct StateView {
  std::string Code;
  std::string Status;
  std::string TechName;
  std::int64_t JoinedAt = 0;
  std::string EndReason;
  bool Online = false;
  std::optional<usbDevice> Device;
  std::int64_t Now = 0;

  template <class Self, class Visit>
  static void fields(Self& self, Visit&& visit) {
    visit("code", self.Code);
    visit("status", self.Status);
    visit("techName", self.TechName);
    visit("joinedAt", self.JoinedAt);
    visit("endReason", self.EndReason);
    visit("online", self.Online);
    visit("device", self.Device);
    visit("now", self.Now);
  }
};

// The one state record of the customer flavour, shared by both tasks, the
// route handlers and the shutdown hook.
struct customerState {
  std::mutex mu;  // guards every field below; never held across a service call, a detection or a sleep
  std::string code;                 // the pairing code; empty while none is held
  std::string token;                // the customer token that came with the code
  std::string status = "starting";  // "starting", "waiting", "connected" or "ended"
  std::string techName;
  std::int64_t joinedAt = 0;
  std::string endReason;
  bool online = false;              // the last start or keep-alive was answered as expected
  std::optional<usbDevice> device;  // the phone found by the last detection
  bool wantNew = false;             // the page asked for a new code; the session task acts on it
};

class CustomerAgent {
 public:
  explicit CustomerAgent(CustomerPorts ports);

  // Starts the detection task and the session task; they run until the
  // process ends.
  void startTasks();

  // One pass of each task; the result is the pause before the next pass.
  app::Duration detectionPass();
  app::Duration sessionPass();

  // The local API of the flavour; each is installed behind the key check.
  void handleState(web::Response& reply, const web::Request& request);
  void handleNew(web::Response& reply, const web::Request& request);
  void handleEnd(web::Response& reply, const web::Request& request);

  // Ends a live session at the service; called once when the program exits.
  void shutdown();

  StateView snapshot();
  const std::string& pc() const { return pc_; }

 private:
  CustomerPorts ports_;
  std::string pc_;  // the host name, at most its first 60 bytes

  customerState state_;
};

// Creates the agent, starts its tasks, installs its routes and returns the
// hook that ends a live session when the program exits.
app::ShutdownHook registerCustomer(web::Router& router, CustomerPorts ports = realPorts());

}  // namespace customer
