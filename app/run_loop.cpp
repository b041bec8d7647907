#include "app/run_loop.hpp"

#include "app/log.hpp"

namespace app {

ExitReason runLoop(Clock& clock, PageContact& contact, OneShotSignal* windowEnded, const ShutdownHook& hook) {
  using namespace std::chrono_literals;
  const SteadyTime start = clock.now();
  bool watchingWindow = windowEnded != nullptr;
  for (;;) {
    const bool windowGone = watchingWindow ? clock.waitFor(*windowEnded, 1s) : (clock.sleepFor(1s), false);
    if (windowGone) {
      if (clock.now() - start >= 10s) {
        logLine("window process ended, exiting");
        if (hook) hook();
        return ExitReason::windowProcessEnded;
      }
      // A browser that hands the window to an already running instance ends
      // at once; the page's own contact decides from here on.
      logLine("browser process ended early, using watchdog");
      watchingWindow = false;
      continue;
    }
    const PageContact::Ages ages = contact.ages();
    if ((ages.sinceClosing && *ages.sinceClosing > 4s) || ages.sinceLastContact > 60s) {
      logLine("window closed, exiting");
      if (hook) hook();
      return ExitReason::windowClosed;
    }
  }
}

}  // namespace app
