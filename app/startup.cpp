/*
 * Brings the program up in a fixed order and then enters the run loop: settings, log, a random UI
 * key, a loopback listener, the shared and flavour routes served from a detached thread, and
 * finally a window or a printed address. Listener, router and server are function statics, so the
 * serving thread may use them for the rest of the process.
 */
#include "app/startup.hpp"

#include <cstdio>
#include <memory>
#include <thread>

#include "app/app_window.hpp"
#include "app/data_dir.hpp"
#include "app/local_api.hpp"
#include "app/log.hpp"
#include "app/page_contact.hpp"
#include "app/run_loop.hpp"
#include "app/shared_routes.hpp"
#include "customer/customer_agent.hpp"
#include "platform/paths.hpp"
#include "platform/system.hpp"
#include "tech/tech_agent.hpp"
#include "web/http_server.hpp"

namespace app {
namespace {

constexpr const char* boxTitle = "Ardentix Connect";

void setupLog() {
  const Settings& s = settings();
  openLogFile(platform::joinPath(appDataDir(), "ardentix-connect-" + s.mode + ".log"));
  logLine("Ardentix Connect %s (%s) server=%s", s.version, s.mode, s.server);
}

}  // namespace

int runApp(Settings built) {
  Settings& s = settings();
  s = std::move(built);
  // A non-empty MARAVEL_SERVER replaces the compiled-in server before the mode is normalised and
  // anything is logged.
  if (const std::string server = platform::getEnv("MARAVEL_SERVER"); !server.empty()) s.server = server;
  s.mode = normaliseMode(s.mode);
  setupLog();
  setUiKey(randHex(16));

  // Start-up objects live until the process ends; the serving thread and the
  // flavour's tasks use them without an orderly shutdown.
  static web::Listener listener;
  // Port 0 lets the system choose a free port; address() then reports the one chosen.
  if (const Error error = listener.open("127.0.0.1", 0)) {
    platform::fatalBox(boxTitle, "تعذّر تشغيل البرنامج: " + *error);
    return 0;
  }

  static web::Router router;
  installSharedRoutes(router);
  const ShutdownHook shutdownHook = s.mode == "tech" ? tech::registerTech(router) : customer::registerCustomer(router);

  static web::HttpServer server(router);
  std::thread([] { (void)server.serve(listener); }).detach();

  // The key rides in the query string of the opened address but is kept out of the log line below.
  const std::string address = "http://" + listener.address() + "/?k=" + uiKey();
  logLine("UI at %s", "http://" + listener.address() + "/");
  touchUI();

  std::shared_ptr<OneShotSignal> windowEnded;
  // A non-empty MARAVEL_NOBROWSER prints and flushes the keyed address instead of opening a
  // window; windowEnded then stays null for runLoop.
  if (!platform::getEnv("MARAVEL_NOBROWSER").empty()) {
    std::fputs((address + "\n").c_str(), stdout);
    std::fflush(stdout);
  } else if (const Error error = openAppWindow(address, windowEnded)) {
    logLine("open window: %v", error);
    platform::fatalBox(boxTitle,
                           "تعذّر فتح نافذة البرنامج. تأكد إنه متصفح Microsoft Edge أو Chrome موجود على الجهاز.");
    // The hook is run here because runLoop, which receives it, is never reached on this path.
    if (shutdownHook) shutdownHook();
    return 0;
  }

  runLoop(realClock(), pageContact(), windowEnded.get(), shutdownHook);
  return 0;
}

}  // namespace app
