// The one-second loop that decides when the process ends: the browser process
// ended (10 s or more after the start), the page announced its closing more
// than 4 s ago and has not been heard from since, or the page has been silent
// for more than 60 s.
#pragma once

#include "app/clock.hpp"
#include "app/flavour.hpp"
#include "app/page_contact.hpp"

namespace app {

enum class ExitReason { windowProcessEnded, windowClosed };

// Runs until one exit condition holds, calls the hook once and returns why.
// windowEnded is null in the no-browser mode.
ExitReason runLoop(Clock& clock, PageContact& contact, OneShotSignal* windowEnded, const ShutdownHook& hook);

}  // namespace app
