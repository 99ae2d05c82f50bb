/*
 * Follows a page's load by remembering what earlier calls said: the control names its navigation,
 * PolicyAsked consumes that, and Start, Redirect, Commit and End turn later events into reports.
 * While the state is Idle, Redirect, Commit and End report nothing, which keeps the control's own
 * loads quiet. Beside this it keeps an https attempt and a held navigation.
 */
#include "page_load_tracker.h"

#include <utility>

#include "address.h"

void PageLoadTracker::ControlNavigates() {
  m_next = Next::Control;
  m_controlAddress.clear();
}

void PageLoadTracker::ControlLoads(const std::string& address) {
  m_next = Next::ControlLoad;
  m_controlAddress = address;
}

void PageLoadTracker::TryHttpsFirst(const std::string& secure, const std::string& fallback) {
  m_https = {secure, fallback};
}

void PageLoadTracker::ForgetHttpsAttempt() { m_https = {}; }

PageLoadTracker::Asked PageLoadTracker::PolicyAsked(const std::string& uri) {
  Asked asked;
  asked.byControl = m_next != Next::Page;
  // The engine spells the addresses it was given its own way.
  asked.byUser =
      m_next == Next::ControlLoad && !m_controlAddress.empty() && platform::SameResource(uri, m_controlAddress);
  // Used up by one question, so a redirect that the engine asks about next counts as the page's.
  m_next = Next::Page;
  m_controlAddress.clear();
  return asked;
}

void PageLoadTracker::Bypassed() { m_bypassedNext = true; }

void PageLoadTracker::Accepted(const std::string& uri) { m_acceptedAddress = uri; }

std::optional<PageLoadReport> PageLoadTracker::End(const std::string& pageAddress) {
  if (m_state == State::Idle) return std::nullopt;
  // Read before the state is reset, since it decides whether the report carries the page still on
  // screen.
  bool committed = m_state == State::Committed;
  m_state = State::Idle;
  return PageLoadReport{PageLoadEvent::Ended, committed ? "" : pageAddress};
}

std::optional<PageLoadReport> PageLoadTracker::Start(const std::string& uri, bool ownPageUnderWay) {
  // Our pages, a Refresh and the retry of the address our page stands for go to no new address.
  m_acceptedAddress.clear();
  // The exchange stands first so that the mark is cleared even when ownPageUnderWay is true;
  // otherwise it would silence a later load.
  if (std::exchange(m_bypassedNext, false) || ownPageUnderWay) return std::nullopt;
  m_state = State::Started;
  return PageLoadReport{PageLoadEvent::Started, uri};
}

std::optional<PageLoadReport> PageLoadTracker::Redirect(const std::string& uri) {
  if (m_state == State::Idle) return std::nullopt;
  return PageLoadReport{PageLoadEvent::Redirected, uri};
}

std::optional<PageLoadReport> PageLoadTracker::Commit(const std::string& uri) {
  // Dropped even when Idle, as a commit of the control's own load settles it too.
  m_https = {};
  if (m_state == State::Idle) return std::nullopt;
  m_state = State::Committed;
  return PageLoadReport{PageLoadEvent::Committed, uri};
}

std::optional<PageLoadReport> PageLoadTracker::AddressChange(const std::string& uri) {
  if (m_state != State::Idle || uri.empty() || uri != m_acceptedAddress) return std::nullopt;
  m_acceptedAddress.clear();
  return PageLoadReport{PageLoadEvent::Committed, uri};
}

std::string PageLoadTracker::FallBackToHttp(const std::string& failing, const std::string& domain, int code) {
  std::string fallback = HttpFallbackFor(m_https, failing, domain, code);
  if (!fallback.empty()) m_https = {};
  return fallback;
}

std::string PageLoadTracker::HeldByExtension(const std::string& uri) {
  if (!uri.empty()) m_heldAddress = uri;
  return RaiseHeld();
}

std::string PageLoadTracker::HeldLoadEnded() {
  m_heldLoadEnded = true;
  return RaiseHeld();
}

std::string PageLoadTracker::RaiseHeld() {
  // A load may end before its address is known: the flag then waits, and the address that follows
  // is returned at once.
  if (m_heldAddress.empty() || !m_heldLoadEnded) return "";
  m_heldLoadEnded = false;
  return std::exchange(m_heldAddress, "");
}
