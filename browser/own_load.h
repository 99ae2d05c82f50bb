// The loads a web control starts on its own: a page of its own shown in place of one it could not
// show, the load of the real page again after one, a user's Refresh. Such loads are not the
// page's or the user's navigations, so they do not pass the navigation policy. One state with
// named transitions, kept free of the engine so that a table of cases tests it.
#pragma once

#include <string>

class OwnLoad {
 public:
  enum class Phase {
    None,          // every navigation passes the policy
    Reload,        // a user's Refresh is under way: its reload passes by until the load ends
    OwnPage,       // our page for address() is on its way: its load passes by
    OwnPageShown,  // our page stands in for address(): Refresh loads that address again
    Retry,         // that address is loading again after our page: its load passes by
  };

  Phase phase() const { return m_phase; }
  // The address our page stands in for, or that is loading again; "" in the other phases.
  const std::string& address() const { return m_address; }

  // The control shows a page of its own in place of uri.
  void ShowOwnPage(const std::string& uri);
  // The user asks for the page again. Returns the address to load anew when our page stands in
  // for one, or "" when the engine reloads the page it shows.
  std::string Refresh();
  // A link on our page leads to uri. When uri is the address our page stands in for (the page's
  // "Try again"), the load that follows is the Refresh's: it passes by like the one Refresh starts.
  void TryAgain(const std::string& uri);
  // The engine asks about a navigation to uri (isReload: it reloads the page). True when the
  // navigation is one of ours and bypasses the policy; the engine asks once for each.
  bool Bypasses(const std::string& uri, bool isReload);
  // A navigation passed the policy and goes ahead: a real page replaces our own.
  void PolicyAccepted();
  // The engine commits a load of uri, or finishes one.
  void Committed(const std::string& uri);
  void Finished();

  // The address of the page on show, for the page we show when its web process ends: the one
  // our page stands in for, else the last one committed, else "about:blank".
  std::string PageAddress() const;

 private:
  Phase m_phase = Phase::None;
  std::string m_address;
  // The engine forgets the page's address when its web process ends; this remembers it.
  std::string m_committed;
};
