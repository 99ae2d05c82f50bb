// One page load's life in the web control, from the navigation the engine asks about to the end of
// its load: who started the navigation, whether its load passed the policy and is reported, whether
// it has committed, the http address to try when its https connection cannot be made, and a
// navigation the web process extension held back. One object with named transitions, kept free of
// the engine, so that a table of event sequences tests it. The control's own pages are the concern
// of OwnLoad; this tracker is only told whether one is under way.
#pragma once

#include <optional>
#include <string>

#include "https_fallback.h"

// What the control reports of the page's own load: it starts, is redirected, commits (the new page
// is on screen), or ends.
enum class PageLoadEvent { Started, Redirected, Committed, Ended };

struct PageLoadReport {
  PageLoadEvent event;
  // The page's address at that moment; for Ended, the address of the page still on screen when the
  // load never committed, else "".
  std::string address;
  bool operator==(const PageLoadReport& other) const { return event == other.event && address == other.address; }
};

class PageLoadTracker {
 public:
  // The page's load that passed the policy.
  enum class State {
    Idle,       // none is under way (or the one under way is one of the control's own)
    Started,    // it has started and been reported
    Committed,  // its page is on screen; it has yet to end
  };
  // Who starts the next navigation the engine asks about.
  enum class Next {
    Page,         // a page (a link, a script, a redirect), or the engine
    Control,      // the control's Back or Forward
    ControlLoad,  // the control loads an address (one the user gave, the http fallback)
  };
  // What the engine's question about a navigation turned out to be.
  struct Asked {
    bool byControl = false;  // the control started it, not a page
    bool byUser = false;     // it loads the address the control was given, which the user chose
  };

  State state() const { return m_state; }

  // The control goes back or forward in its history.
  void ControlNavigates();
  // The control loads address.
  void ControlLoads(const std::string& address);
  // The address the control is about to load is https, with fallback to try when no https
  // connection can be made; a new navigation of the user's forgets it (ForgetHttpsAttempt).
  void TryHttpsFirst(const std::string& secure, const std::string& fallback);
  void ForgetHttpsAttempt();

  // The engine asks about a navigation to uri that is not one of the control's own loads: says who
  // started it, which it forgets.
  Asked PolicyAsked(const std::string& uri);
  // The engine asks about one of the control's own loads (OwnLoad): the load that starts next
  // bypassed the policy and is not reported.
  void Bypassed();
  // A navigation to uri passed the policy.
  void Accepted(const std::string& uri);

  // The load under way ends as far as the page on screen goes (it finishes, or another starts);
  // pageAddress is the page on show. Ended when a reported load had not already ended.
  std::optional<PageLoadReport> End(const std::string& pageAddress);
  // A load of uri starts (end the one before first); ownPageUnderWay: the control is showing one
  // of its own pages or loading the real page again after one. Started when the load is reported.
  std::optional<PageLoadReport> Start(const std::string& uri, bool ownPageUnderWay);
  std::optional<PageLoadReport> Redirect(const std::string& uri);
  // The load commits uri: the https attempt is settled either way.
  std::optional<PageLoadReport> Commit(const std::string& uri);
  // The view's address became uri without a load: a navigation within the page that passed the
  // policy commits at once.
  std::optional<PageLoadReport> AddressChange(const std::string& uri);

  // A load of failing failed (the error's domain by name and its code): the http address to load
  // in its place, which the attempt then forgets, or "" when the failure stands.
  std::string FallBackToHttp(const std::string& failing, const std::string& domain, int code);

  // The extension held back the page's navigation to uri, and the held load ended: once both have
  // happened, in either order, each returns the address to raise again for the page; else "".
  std::string HeldByExtension(const std::string& uri);
  std::string HeldLoadEnded();

 private:
  std::string RaiseHeld();

  State m_state = State::Idle;
  Next m_next = Next::Page;
  // The address of ControlLoads, until the engine asks about it.
  std::string m_controlAddress;
  // The next load to start bypassed the policy.
  bool m_bypassedNext = false;
  // The address of the last navigation that passed the policy, until a load starts.
  std::string m_acceptedAddress;
  HttpsAttempt m_https;
  std::string m_heldAddress;
  bool m_heldLoadEnded = false;
};
