// How many new instances one window may start: a page that asks without end (pop-ups, a timer
// that sets its location with "New Window" checked) gets a few, then the user is asked. Pure
// logic, driven by the caller's clock (microseconds of the monotonic clock).
#pragma once

#include <cstdint>

namespace launch {

// Who a launch is for: the user (an address typed, a command, one launch per click or key press
// on the page) or the page alone (everything else a page does).
enum class Origin { User, Page };

// A token bucket: up to burst launches at once, one more every 1 / perSecond seconds.
class TokenBucket {
 public:
  TokenBucket(double burst, double perSecond) : m_burst(burst), m_perSecond(perSecond), m_tokens(burst) {}
  // Takes one token if there is one.
  bool Take(int64_t nowUs);
  // Full again (the user allowed more).
  void Fill(int64_t nowUs);

 private:
  void Refill(int64_t nowUs);
  double m_burst;
  double m_perSecond;
  double m_tokens;
  int64_t m_lastUs = -1;
};

// What to do with one request for a new instance.
enum class Verdict {
  Launch,  // start it
  Ask,     // over the limit: keep it and ask the user (the gate now waits for Answer)
  Drop,    // the user is being asked already: forget it
  Refuse,  // the user said no to this page: forget it and stop the page
};

// A page's launches: four at once, then one a second. The user's own: ten at once, then two a
// second, enough for anyone's hands but not for a held-down key. Past either, the user is asked.
constexpr double kPageBurst = 4;
constexpr double kPagePerSecond = 1;
constexpr double kUserBurst = 10;
constexpr double kUserPerSecond = 2;
// How long a click or key press on the page counts for the one launch it may cause.
constexpr int64_t kUserInputLifetimeUs = 5'000'000;

// The launches of one window and the page it shows.
class LaunchGate {
 public:
  Verdict Decide(Origin origin, int64_t nowUs);
  // The user's answer to the question that Ask started: allowed gives a full burst again; refused
  // after a page's request refuses that page's launches until NewPage.
  void Answer(bool allowed, int64_t nowUs);
  bool Asking() const { return m_asking; }
  // Another page is on show: what the user refused to the last one does not hold for it.
  void NewPage() { m_pageRefused = false; }
  bool PageRefused() const { return m_pageRefused; }

  // A click or a key press on the page: the next launch within kUserInputLifetimeUs is the user's.
  void NoteUserInput(int64_t nowUs);
  // Whether a launch now is the one that the last input may cause; takes it.
  bool TakeUserInput(int64_t nowUs);
  // Whether the user has ever acted in this window (an input or a command).
  bool UserActed() const { return m_userActed; }
  void NoteUserCommand() { m_userActed = true; }

 private:
  TokenBucket m_page{kPageBurst, kPagePerSecond};
  TokenBucket m_user{kUserBurst, kUserPerSecond};
  bool m_asking = false;
  Origin m_askedFor = Origin::Page;
  bool m_pageRefused = false;
  int64_t m_userInputUs = -1;
  bool m_userActed = false;
};

}  // namespace launch
