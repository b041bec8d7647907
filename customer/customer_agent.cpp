/*
 * Runs the customer flavour's pairing session. Two detached threads loop forever: one stores the
 * last detected phone, and the other gets a pairing code from the service and keeps it alive.
 * Meanwhile the page's handlers read a snapshot or set flags under the same mutex. Every service
 * call works on copies taken under the lock, and a ping result is written back only after
 * re-checking that the code is unchanged and no reset is pending. The returned hook ends a live
 * session at exit.
 */
#include "customer/customer_agent.hpp"

#include <chrono>
#include <memory>
#include <thread>

#include "app/local_api.hpp"
#include "app/log.hpp"
#include "app/page_contact.hpp"
#include "detect/detect_phone.hpp"
#include "platform/system.hpp"

namespace customer {

using namespace std::chrono_literals;

namespace {

constexpr std::size_t maxPcBytes = 60;

}  // namespace

CustomerPorts realPorts() {
  CustomerPorts ports;
  ports.detectPhone = [] {
    return detect::detectPhone([](std::string_view message) { app::writeLogLine(message); });
  };
  ports.start = [](const service::startRequest& request, service::startReply& reply) {
    return service::callServer("customer/start", request, &reply);
  };
  ports.ping = [](const service::customerPingRequest& request, service::pingReply& reply) {
    return service::callServer("customer/ping", request, &reply);
  };
  ports.end = [](const service::customerEndRequest& request) { (void)service::callServer("customer/end", request); };
  ports.hostName = [] { return platform::hostName(); };
  ports.wallClockMillis = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  ports.clock = &app::realClock();
  return ports;
}

CustomerAgent::CustomerAgent(CustomerPorts ports) : ports_(std::move(ports)) {
  // A cut inside a multi-byte character is left as it is: the JSON writer
  // sends the broken bytes as U+FFFD, so the request stays valid.
  pc_ = ports_.hostName().substr(0, maxPcBytes);
}

void CustomerAgent::startTasks() {
  std::thread([this] {
    // Each pass returns the pause before the next, so the loop keeps no timing of its own; a pass
    // returning 0s runs again at once.
    for (;;) ports_.clock->sleepFor(detectionPass());
  }).detach();
  std::thread([this] {
    for (;;) ports_.clock->sleepFor(sessionPass());
  }).detach();
}

app::Duration CustomerAgent::detectionPass() {
  std::optional<usbDevice> found = ports_.detectPhone();
  std::lock_guard<std::mutex> lock(state_.mu);
  state_.device = std::move(found);
  // The pause is 3 s whether or not a phone was found.
  return 3s;
}

app::Duration CustomerAgent::sessionPass() {
  std::string code, token, status;
  std::optional<usbDevice> device;
  bool wantNew = false;
  {
    std::lock_guard<std::mutex> lock(state_.mu);
    code = state_.code;
    token = state_.token;
    status = state_.status;
    device = state_.device;
    wantNew = state_.wantNew;
  }

  // A page request for a new code takes priority over everything else. The old code is ended at
  // the service unless already ended, and the session fields are reset to "starting". Returning 0s
  // makes the next pass ask for a fresh code at once. online is left as it was.
  if (wantNew) {
    if (!code.empty() && status != "ended") ports_.end({code, token});
    std::lock_guard<std::mutex> lock(state_.mu);
    state_.code.clear();
    state_.token.clear();
    state_.techName.clear();
    state_.endReason.clear();
    state_.joinedAt = 0;
    state_.status = "starting";
    state_.wantNew = false;
    return 0s;
  }

  // An ended session idles, looking again once a second, until the page asks for a new code.
  if (status == "ended") return 1s;

  if (!code.empty()) {
    service::pingReply reply;
    const service::CallResult result = ports_.ping({code, device, token}, reply);
    std::lock_guard<std::mutex> lock(state_.mu);
    // The page may have asked for a new code, or the code may have been
    // dropped, while the call was under way: the result is then stale.
    if (state_.code != code || state_.wantNew) return 0s;
    // The error is checked before the status, so a 404 whose body failed to decode counts as
    // offline and keeps the code.
    if (result.error) {
      state_.online = false;
    } else if (result.status == 404) {
      state_.online = true;
      state_.code.clear();
      state_.token.clear();
      state_.status = "starting";
    } else if (result.status == 200 && reply.OK) {
      state_.online = true;
      state_.status = reply.Session.Status;
      state_.techName = reply.Session.TechName;
      state_.joinedAt = reply.Session.JoinedAt;
      state_.endReason = reply.EndReason;
    } else {
      state_.online = false;
    }
    return 2s;
  }

  service::startReply reply;
  const service::CallResult result = ports_.start({device, pc_}, reply);
  // Success needs no call error, status exactly 200, OK, and a code of exactly four bytes; a 201
  // or a three-byte code counts as a failure.
  const bool ok = !result.error && result.status == 200 && reply.OK && reply.Code.size() == 4;
  {
    std::lock_guard<std::mutex> lock(state_.mu);
    state_.online = ok;
    if (ok) {
      state_.code = reply.Code;
      state_.token = reply.Token;
      state_.status = "waiting";
    }
  }
  if (ok) {
    app::logLine("got code %s", reply.Code);
    // 0s sends the first keep-alive at once; a failed start retries after 3 s with the status left
    // at "starting".
    return 0s;
  }
  app::logLine("start failed: sc=%d err=%v %s", result.status, result.error, reply.Error);
  return 3s;
}

StateView CustomerAgent::snapshot() {
  StateView view;
  // The wall clock is read outside the lock, so the port call never runs while the mutex is held.
  view.Now = ports_.wallClockMillis();
  std::lock_guard<std::mutex> lock(state_.mu);
  view.Code = state_.code;
  view.Status = state_.status;
  view.TechName = state_.techName;
  view.JoinedAt = state_.joinedAt;
  view.EndReason = state_.endReason;
  view.Online = state_.online;
  view.Device = state_.device;
  return view;
}

void CustomerAgent::handleState(web::Response& reply, const web::Request&) {
  app::touchUI();
  app::writeJSON(reply, snapshot());
}

void CustomerAgent::handleNew(web::Response& reply, const web::Request& request) {
  // Any method other than exactly "POST" (letter case counts) gets replyMethod's answer and
  // changes nothing.
  if (request.method != "POST") return app::replyMethod(reply);
  {
    std::lock_guard<std::mutex> lock(state_.mu);
    // Only a flag is set: the session task does the ending and resetting on its next pass, so this
    // request never waits on the service.
    state_.wantNew = true;
  }
  app::writeOK(reply);
}

void CustomerAgent::handleEnd(web::Response& reply, const web::Request& request) {
  if (request.method != "POST") return app::replyMethod(reply);
  std::string code, token, status;
  {
    std::lock_guard<std::mutex> lock(state_.mu);
    code = state_.code;
    token = state_.token;
    status = state_.status;
  }
  // With no code, or a session already ended, no call is made, yet the status below still becomes
  // "ended", so the session task idles.
  if (!code.empty() && status != "ended") ports_.end({code, token});
  {
    std::lock_guard<std::mutex> lock(state_.mu);
    // A new code obtained meanwhile belongs to a session the customer has not ended.
    if (state_.code == code) {
      state_.status = "ended";
      state_.endReason = "customer_ended";
    }
  }
  app::writeOK(reply);
}

void CustomerAgent::shutdown() {
  std::string code, token, status;
  {
    std::lock_guard<std::mutex> lock(state_.mu);
    code = state_.code;
    token = state_.token;
    status = state_.status;
  }
  // The state is not changed; only the service is told.
  if (code.empty() || status == "ended") return;
  ports_.end({code, token});
}

app::ShutdownHook registerCustomer(web::Router& router, CustomerPorts ports) {
  // The agent lives as long as the process: its tasks are never stopped.
  auto* agent = new CustomerAgent(std::move(ports));
  agent->startTasks();
  router.handle("/api/state", app::guard([agent](web::Response& reply, const web::Request& request) {
                  agent->handleState(reply, request);
                }));
  router.handle("/api/new", app::guard([agent](web::Response& reply, const web::Request& request) {
                  agent->handleNew(reply, request);
                }));
  router.handle("/api/end", app::guard([agent](web::Response& reply, const web::Request& request) {
                  agent->handleEnd(reply, request);
                }));
  return [agent] { agent->shutdown(); };
}

}  // namespace customer
