// One page load's life in the web control: which of the engine's load events the control reports,
// and who it says started each navigation.
#include "page_load_tracker.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Event = PageLoadEvent;
using State = PageLoadTracker::State;

// End is given this address as the page on show. It differs from the two that loads use, so an
// Ended report carrying it shows that the tracker took it from that argument and not from the
// load.
constexpr const char* kOnShow = "https://shown/";
constexpr const char* kPage = "https://a/";
constexpr const char* kOther = "https://b/";

// One thing that happens to the control, as the control hands it to the tracker.
enum class Step {
  Accept,        // the policy accepted a navigation to the address
  Bypass,        // the engine asked about one of the control's own loads
  Start,         // a load of the address starts (the control ends the one before first)
  StartOwnPage,  // a load starts while a page of ours is under way
  Redirect,
  Commit,
  Finish,         // the load finishes
  AddressChange,  // the view's address changes without a load
};

struct Case {
  const char* name;
  std::vector<std::pair<Step, std::string>> steps;
  // The reports must match in number and order, so an empty list means that the control reports
  // nothing.
  std::vector<PageLoadReport> reports;
  State end;
};

// Plays the steps on the tracker in order and gathers what it answers. Accepted and Bypassed give
// no report themselves; they change how a later Start or AddressChange is answered.
std::vector<PageLoadReport> RunSteps(PageLoadTracker& load, const std::vector<std::pair<Step, std::string>>& steps) {
  std::vector<PageLoadReport> reports;
  auto note = [&](const std::optional<PageLoadReport>& report) {
    if (report) reports.push_back(*report);
  };
  for (const auto& [step, uri] : steps) {
    switch (step) {
      case Step::Accept: load.Accepted(uri); break;
      case Step::Bypass: load.Bypassed(); break;
      case Step::Start:
      case Step::StartOwnPage:
        // Ending first puts the replaced load's Ended ahead of the next Started. With no load
        // under way End gives nothing, so the first Start of a case adds one report, not two.
        note(load.End(kOnShow));
        note(load.Start(uri, step == Step::StartOwnPage));
        break;
      case Step::Redirect: note(load.Redirect(uri)); break;
      case Step::Commit: note(load.Commit(uri)); break;
      // The address on show is handed over here every time, but the report carries it only if the
      // load did not commit: Start, Finish ends with kOnShow, while Start, Commit, Finish ends
      // with an empty address.
      case Step::Finish: note(load.End(kOnShow)); break;
      // The first change to an accepted address spends the acceptance: Accept and two changes to
      // kPage give one Committed. A Start in between drops it.
      case Step::AddressChange: note(load.AddressChange(uri)); break;
    }
  }
  return reports;
}

TEST(PageLoadTracker, ReportsTheLoadsThatPassedThePolicyFromStartToEnd) {
  const Case cases[] = {
      {"a load that commits ends with no address to go back to",
       {{Step::Accept, kPage}, {Step::Start, kPage}, {Step::Commit, kPage}, {Step::Finish, ""}},
       {{Event::Started, kPage}, {Event::Committed, kPage}, {Event::Ended, ""}},
       State::Idle},
      {"a redirect is reported with its new address",
       {{Step::Start, kPage}, {Step::Redirect, kOther}, {Step::Commit, kOther}},
       {{Event::Started, kPage}, {Event::Redirected, kOther}, {Event::Committed, kOther}},
       State::Committed},
      {"a load that never commits ends with the page still on show",
       {{Step::Start, kPage}, {Step::Finish, ""}},
       {{Event::Started, kPage}, {Event::Ended, kOnShow}},
       State::Idle},
      {"a load that another replaces ends as the next starts",
       {{Step::Start, kPage}, {Step::Start, kOther}},
       {{Event::Started, kPage}, {Event::Ended, kOnShow}, {Event::Started, kOther}},
       State::Started},
      {"a load that ends in a page of ours ends as our page starts, which is not reported",
       {{Step::Start, kPage}, {Step::StartOwnPage, kPage}, {Step::Commit, kPage}, {Step::Finish, ""}},
       {{Event::Started, kPage}, {Event::Ended, kOnShow}},
       State::Idle},
      {"a load that bypassed the policy is not reported, nor its redirect, commit or end",
       {{Step::Bypass, ""}, {Step::Start, kPage}, {Step::Redirect, kOther}, {Step::Commit, kOther}, {Step::Finish, ""}},
       {},
       State::Idle},
      {"a bypass counts for one load only",
       {{Step::Bypass, ""}, {Step::Start, kPage}, {Step::Finish, ""}, {Step::Start, kOther}},
       {{Event::Started, kOther}},
       State::Started},
      {"a navigation within the page that passed the policy commits without a load",
       {{Step::Accept, kPage}, {Step::AddressChange, kPage}, {Step::AddressChange, kPage}},
       {{Event::Committed, kPage}},
       State::Idle},
      {"an address change that nothing accepted, or that a load started since, is no commit",
       {{Step::AddressChange, kPage}, {Step::Accept, kPage}, {Step::Start, kOther}, {Step::AddressChange, kPage}},
       {{Event::Started, kOther}},
       State::Started},
      {"while a load is reported, address changes are its own",
       {{Step::Start, kPage}, {Step::Accept, kOther}, {Step::AddressChange, kOther}},
       {{Event::Started, kPage}},
       State::Started},
      {"the end is reported once",
       {{Step::Start, kPage}, {Step::Commit, kPage}, {Step::Finish, ""}, {Step::Finish, ""}},
       {{Event::Started, kPage}, {Event::Committed, kPage}, {Event::Ended, ""}},
       State::Idle},
      {"without a load under way nothing is redirected or committed",
       {{Step::Redirect, kPage}, {Step::Commit, kPage}, {Step::Finish, ""}},
       {},
       State::Idle},
  };
  for (const Case& c : cases) {
    // A new tracker for each case, since a leftover acceptance or bypass would change the next
    // one's reports.
    PageLoadTracker load;
    EXPECT_EQ(RunSteps(load, c.steps), c.reports) << c.name;
    EXPECT_EQ(load.state(), c.end) << c.name;
  }
}

// ControlNavigates and ControlLoads leave a mark that the next PolicyAsked reads and clears. The
// mark alone makes byControl true, while byUser also needs the asked address to equal the one
// given to ControlLoads.
TEST(PageLoadTracker, TellsTheControlsNavigationsFromThePages) {
  struct Asking {
    const char* name;
    void (*before)(PageLoadTracker&);
    std::string asked;
    bool byControl;
    bool byUser;
  } cases[] = {
      {"a page's", [](PageLoadTracker&) {}, kPage, false, false},
      {"back or forward", [](PageLoadTracker& load) { load.ControlNavigates(); }, kPage, true, false},
      {"the address the user gave", [](PageLoadTracker& load) { load.ControlLoads(kPage); }, kPage, true, true},
      {"another address than the one given", [](PageLoadTracker& load) { load.ControlLoads(kOther); }, kPage, true,
       false},
      {"a load that replaced back",
       [](PageLoadTracker& load) {
         load.ControlNavigates();
         load.ControlLoads(kPage);
       },
       kPage, true, true},
  };
  for (const Asking& c : cases) {
    PageLoadTracker load;
    c.before(load);
    PageLoadTracker::Asked asked = load.PolicyAsked(c.asked);
    EXPECT_EQ(asked.byControl, c.byControl) << c.name;
    EXPECT_EQ(asked.byUser, c.byUser) << c.name;
    // The engine asks once: the next question is a page's.
    asked = load.PolicyAsked(c.asked);
    // The mark is gone even where the first question was about another address than the one given,
    // so it cannot pass to a later navigation of the page.
    EXPECT_FALSE(asked.byControl) << c.name;
    EXPECT_FALSE(asked.byUser) << c.name;
  }
}

TEST(PageLoadTracker, FallsBackToHttpOnceUntilTheLoadCommits) {
  const std::string io = g_quark_to_string(G_IO_ERROR);
  PageLoadTracker load;
  load.TryHttpsFirst("https://example.com/", "http://example.com/");
  // A refused connection allows the fallback, and handing out the http address uses up the
  // attempt, so the same failure again gives an empty string instead of a second retry.
  EXPECT_EQ(load.FallBackToHttp("https://example.com/", io, G_IO_ERROR_CONNECTION_REFUSED), "http://example.com/");
  EXPECT_EQ(load.FallBackToHttp("https://example.com/", io, G_IO_ERROR_CONNECTION_REFUSED), "");

  load.TryHttpsFirst("https://example.com/", "http://example.com/");
  // No load was started here, so Commit has nothing to report, but it still drops the attempt: a
  // failure after a commit does not fall back.
  load.Commit("https://example.com/");
  EXPECT_EQ(load.FallBackToHttp("https://example.com/", io, G_IO_ERROR_CONNECTION_REFUSED), "");

  load.TryHttpsFirst("https://example.com/", "http://example.com/");
  load.ForgetHttpsAttempt();
  EXPECT_EQ(load.FallBackToHttp("https://example.com/", io, G_IO_ERROR_CONNECTION_REFUSED), "");
}

// The address from HeldByExtension and the end from HeldLoadEnded may come in either order. The
// call that completes the pair returns the address and clears both; until then the answer is an
// empty string.
TEST(PageLoadTracker, RaisesAHeldNavigationOnceItsAddressIsKnownAndItsLoadHasEnded) {
  PageLoadTracker load;
  EXPECT_EQ(load.HeldByExtension(kPage), "");
  EXPECT_EQ(load.HeldLoadEnded(), kPage);
  EXPECT_EQ(load.HeldLoadEnded(), "");

  EXPECT_EQ(load.HeldLoadEnded(), "");  // the end may come first
  EXPECT_EQ(load.HeldByExtension(kOther), kOther);
  // Two ends came before kOther, yet they raise one navigation: ends do not add up, and the next
  // address waits for an end of its own.
  EXPECT_EQ(load.HeldByExtension(kOther), "");
}

}  // namespace
