#include "app/run_loop.hpp"

#include <gtest/gtest.h>

#include "app/fake_clock.hpp"

namespace app {
namespace {

using namespace std::chrono_literals;

struct Event {
  Duration at;
  enum { contact, closing, browserEnds } what;
};

struct ExitCase {
  const char* name;
  bool withWindow;
  std::vector<Event> events;
  ExitReason reason;
  Duration earliest;  // the loop must not end before this
  Duration latest;    // and must have ended by this
};

class RunLoopExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(RunLoopExit, EndsForTheRightReasonAtTheRightTimeAndRunsTheHookOnce) {
  const ExitCase& c = GetParam();
  FakeClock clock;
  PageContact contact(clock);
  OneShotSignal windowEnded;
  for (const Event& e : c.events) {
    clock.at(e.at, [&contact, &windowEnded, what = e.what] {
      if (what == Event::contact) contact.touch();
      if (what == Event::closing) contact.markClosing();
      if (what == Event::browserEnds) windowEnded.fire();
    });
  }
  int hookCalls = 0;
  const ExitReason reason =
      runLoop(clock, contact, c.withWindow ? &windowEnded : nullptr, [&hookCalls] { ++hookCalls; });
  EXPECT_EQ(reason, c.reason);
  EXPECT_EQ(hookCalls, 1);
  EXPECT_GE(clock.elapsed(), c.earliest);
  EXPECT_LE(clock.elapsed(), c.latest);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunLoopExit,
    ::testing::Values(
        // Nobody opens the page: silence for more than 60 s.
        ExitCase{"silence", false, {}, ExitReason::windowClosed, 60s + 1ms, 62s},
        // A page that keeps polling keeps the process alive; then it goes quiet.
        ExitCase{"pollsThenSilence",
                 false,
                 {{30s, Event::contact}, {80s, Event::contact}, {120s, Event::contact}},
                 ExitReason::windowClosed,
                 180s + 1ms,
                 182s},
        // Closing beacon and nothing after it: ends 4 to 5 s later.
        ExitCase{"closingThenSilence",
                 false,
                 {{20s, Event::closing}},
                 ExitReason::windowClosed,
                 24s + 1ms,
                 25s},
        // A reload: the beacon is followed within 4 s by the new page's contact.
        ExitCase{"closingThenContact",
                 false,
                 {{20s, Event::closing}, {23s, Event::contact}},
                 ExitReason::windowClosed,
                 83s + 1ms,
                 85s},
        // The browser ends after 10 s or more: the window is gone.
        ExitCase{"browserEndsLate",
                 true,
                 {{5s, Event::contact}, {15s, Event::browserEnds}},
                 ExitReason::windowProcessEnded,
                 15s,
                 15s},
        // The browser ends within 10 s (handed over to a running instance):
        // the watchdog rules take over.
        ExitCase{"browserEndsEarly",
                 true,
                 {{9s, Event::browserEnds}, {30s, Event::contact}},
                 ExitReason::windowClosed,
                 90s + 1ms,
                 92s},
        ExitCase{"browserEndsEarlyThenClosing",
                 true,
                 {{9s, Event::browserEnds}, {12s, Event::closing}},
                 ExitReason::windowClosed,
                 16s + 1ms,
                 17s}),
    [](const ::testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace app
