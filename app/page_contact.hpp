// When the page was last heard from, and whether it announced that it is
// closing. The run loop ends the process on these two facts.
#pragma once

#include <mutex>
#include <optional>

#include "app/clock.hpp"

namespace app {

class PageContact {
 public:
  explicit PageContact(Clock& clock);

  // The page is alive: the last contact is now and any closing is forgotten.
  void touch();
  // The page announced that it is going away.
  void markClosing();

  struct Ages {
    Duration sinceLastContact;
    std::optional<Duration> sinceClosing;  // absent when no closing is pending
  };
  Ages ages();

 private:
  Clock& clock_;
  std::mutex uiLock_;  // guards lastUI_ and closingAt_; the innermost lock of the program
  SteadyTime lastUI_;
  std::optional<SteadyTime> closingAt_;
};

// The process-wide page contact, on the real clock unless a test replaced it.
PageContact& pageContact();
void setPageContactForTesting(PageContact* contact);

// Records a contact of the page. Handlers call it first, before any lock of their own.
void touchUI();

}  // namespace app
