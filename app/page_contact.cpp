/*
 * Tracks the page's last contact and any pending closing under one mutex, taking the time from an
 * injected clock; pageContact returns a test replacement when one is set.
 */
#include "app/page_contact.hpp"

namespace app {
namespace {
PageContact* replacement = nullptr;
}

PageContact::PageContact(Clock& clock) : clock_(clock), lastUI_(clock.now()) {}

void PageContact::touch() {
  // The time is read before locking, so no clock call runs under the innermost lock.
  const SteadyTime now = clock_.now();
  std::lock_guard<std::mutex> lock(uiLock_);
  lastUI_ = now;
  closingAt_.reset();
}

void PageContact::markClosing() {
  const SteadyTime now = clock_.now();
  std::lock_guard<std::mutex> lock(uiLock_);
  closingAt_ = now;
}

PageContact::Ages PageContact::ages() {
  const SteadyTime now = clock_.now();
  std::lock_guard<std::mutex> lock(uiLock_);
  Ages ages{now - lastUI_, std::nullopt};
  if (closingAt_) ages.sinceClosing = now - *closingAt_;
  return ages;
}

PageContact& pageContact() {
  static PageContact real(realClock());
  return replacement ? *replacement : real;
}

void setPageContactForTesting(PageContact* contact) { replacement = contact; }

void touchUI() { pageContact().touch(); }

}  // namespace app
