// The launch limit, what a page may hand to a new instance, and the chain of instances.
#include "launch_rules.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "address.h"
#include "launch_limit.h"

namespace {

using launch::HandOver;
using launch::Origin;
using launch::Verdict;

constexpr int64_t kSecond = 1'000'000;

TEST(LaunchGate, APageGetsABurstThenOneASecondThenTheQuestion) {
  struct Step {
    Origin origin;
    int64_t atUs;
    Verdict expected;
  };
  const std::vector<Step> steps = {
      // A burst of four at once; the fifth asks, and while asking every request is dropped.
      {Origin::Page, 0, Verdict::Launch},     {Origin::Page, 0, Verdict::Launch},
      {Origin::Page, 0, Verdict::Launch},     {Origin::Page, 0, Verdict::Launch},
      {Origin::Page, 0, Verdict::Ask},        {Origin::Page, kSecond, Verdict::Drop},
      {Origin::User, kSecond, Verdict::Drop},
  };
  launch::LaunchGate gate;
  for (size_t i = 0; i < steps.size(); ++i)
    EXPECT_EQ(gate.Decide(steps[i].origin, steps[i].atUs), steps[i].expected) << "step " << i;
  EXPECT_TRUE(gate.Asking());
}

TEST(LaunchGate, TheBucketRefillsAtOneASecond) {
  launch::LaunchGate gate;
  for (int i = 0; i < 4; ++i) ASSERT_EQ(gate.Decide(Origin::Page, 0), Verdict::Launch);
  // Half a second gives no whole launch; a second gives one; ten seconds give back a burst of four.
  launch::LaunchGate later = gate;
  EXPECT_EQ(later.Decide(Origin::Page, kSecond / 2), Verdict::Ask);
  later = gate;
  EXPECT_EQ(later.Decide(Origin::Page, kSecond), Verdict::Launch);
  EXPECT_EQ(later.Decide(Origin::Page, kSecond), Verdict::Ask);
  later = gate;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(later.Decide(Origin::Page, 10 * kSecond), Verdict::Launch) << i;
  EXPECT_EQ(later.Decide(Origin::Page, 10 * kSecond), Verdict::Ask);
}

TEST(LaunchGate, TheUsersOwnLaunchesHaveABurstOfTheirOwn) {
  launch::LaunchGate gate;
  for (int i = 0; i < 4; ++i) ASSERT_EQ(gate.Decide(Origin::Page, 0), Verdict::Launch);
  // A page that used its burst takes nothing from the user's.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(gate.Decide(Origin::User, 0), Verdict::Launch) << i;
  // A key held down meets the question once; allowed, it has a whole burst again.
  EXPECT_EQ(gate.Decide(Origin::User, 0), Verdict::Ask);
  gate.Answer(true, 0);
  EXPECT_FALSE(gate.Asking());
  for (int i = 0; i < 10; ++i) EXPECT_EQ(gate.Decide(Origin::User, 0), Verdict::Launch) << i;
  // Saying no to the user's own launches stops no page.
  EXPECT_EQ(gate.Decide(Origin::User, 0), Verdict::Ask);
  gate.Answer(false, 0);
  EXPECT_FALSE(gate.PageRefused());
  EXPECT_EQ(gate.Decide(Origin::Page, 0), Verdict::Launch);
}

TEST(LaunchGate, APageRefusedStaysRefusedUntilAnotherPage) {
  launch::LaunchGate gate;
  for (int i = 0; i < 4; ++i) ASSERT_EQ(gate.Decide(Origin::Page, 0), Verdict::Launch);
  ASSERT_EQ(gate.Decide(Origin::Page, 0), Verdict::Ask);
  gate.Answer(false, 0);
  EXPECT_TRUE(gate.PageRefused());
  // However long it waits, the page is refused; the user's own launches go on.
  EXPECT_EQ(gate.Decide(Origin::Page, 60 * kSecond), Verdict::Refuse);
  EXPECT_EQ(gate.Decide(Origin::User, 60 * kSecond), Verdict::Launch);
  gate.NewPage();
  EXPECT_EQ(gate.Decide(Origin::Page, 60 * kSecond), Verdict::Launch);
}

TEST(LaunchGate, AllowedGivesAFullBurstAgain) {
  launch::LaunchGate gate;
  for (int i = 0; i < 4; ++i) ASSERT_EQ(gate.Decide(Origin::Page, 0), Verdict::Launch);
  ASSERT_EQ(gate.Decide(Origin::Page, 0), Verdict::Ask);
  gate.Answer(true, 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(gate.Decide(Origin::Page, 0), Verdict::Launch) << i;
  EXPECT_EQ(gate.Decide(Origin::Page, 0), Verdict::Ask);
}

TEST(LaunchGate, OneInputCountsForOneLaunchForAWhile) {
  launch::LaunchGate gate;
  EXPECT_FALSE(gate.UserActed());
  EXPECT_FALSE(gate.TakeUserInput(0));
  gate.NoteUserInput(kSecond);
  EXPECT_TRUE(gate.UserActed());
  EXPECT_TRUE(gate.TakeUserInput(2 * kSecond));
  EXPECT_FALSE(gate.TakeUserInput(2 * kSecond));
  gate.NoteUserInput(10 * kSecond);
  EXPECT_FALSE(gate.TakeUserInput(10 * kSecond + launch::kUserInputLifetimeUs + 1));
}

TEST(HandOverOf, OnlyWebAddressesCrossFromAPage) {
  const std::vector<std::pair<std::string, HandOver>> cases = {
      {"http://example.com/", HandOver::Launch},
      {"HTTPS://example.com/a?b#c", HandOver::Launch},
      {"http://127.0.0.1:8080/x", HandOver::Launch},
      {"about:blank", HandOver::Drop},
      {"ABOUT:BLANK", HandOver::Drop},
      {"", HandOver::Drop},
      {"about:config", HandOver::Refuse},
      {"data:text/html,<script>alert(1)</script>", HandOver::Refuse},
      {"javascript:alert(1)", HandOver::Refuse},
      {"file:///etc/passwd", HandOver::Refuse},
      {"quorvane://start/", HandOver::Refuse},
      {"blob:http://example.com/1234", HandOver::Refuse},
      {"view-source:http://example.com/", HandOver::Refuse},
      {"httpx://example.com/", HandOver::Refuse},
      {"/etc/passwd", HandOver::Refuse},
      {"example.com", HandOver::Refuse},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(launch::HandOverOf("http://example.com/", url), expected) << url;
}

// What the engine lets a page open at top level: a web page from any page, a local file from a
// local page only, an empty page from none (nothing to start).
TEST(HandOverOf, APageHandsOverWhatItCouldOpenItself) {
  const std::vector<std::string> sources = {
      "http://example.com/a", "HTTPS://example.com/", "file:///tmp/l1.htm", "FILE:///tmp/l1.htm",
      "about:blank",          "quorvane://start/",    "data:text/html,x",   "",
  };
  struct Target {
    std::string url;
    std::vector<HandOver> expected;  // one for each source, in order
  };
  constexpr HandOver L = HandOver::Launch, D = HandOver::Drop, R = HandOver::Refuse;
  const std::vector<Target> targets = {
      {"http://example.com/b", {L, L, L, L, L, L, L, L}},
      {"https://example.com/b", {L, L, L, L, L, L, L, L}},
      {"file:///tmp/l2.htm", {R, R, L, L, R, R, R, R}},
      {"File:///tmp/a%20b.htm#x", {R, R, L, L, R, R, R, R}},
      {"file://server/share/l2.htm", {R, R, L, L, R, R, R, R}},
      {"about:blank", {D, D, D, D, D, D, D, D}},
      {"", {D, D, D, D, D, D, D, D}},
      {"about:srcdoc", {R, R, R, R, R, R, R, R}},
      {"data:text/html,<b>x</b>", {R, R, R, R, R, R, R, R}},
      {"javascript:alert(1)", {R, R, R, R, R, R, R, R}},
      {"blob:http://example.com/1234", {R, R, R, R, R, R, R, R}},
      {"blob:file:///5678", {R, R, R, R, R, R, R, R}},
      {"quorvane://start/", {R, R, R, R, R, R, R, R}},
      {"view-source:file:///tmp/l2.htm", {R, R, R, R, R, R, R, R}},
      {"/tmp/l2.htm", {R, R, R, R, R, R, R, R}},
  };
  for (const Target& target : targets) {
    ASSERT_EQ(target.expected.size(), sources.size()) << target.url;
    for (size_t i = 0; i < sources.size(); ++i)
      EXPECT_EQ(launch::HandOverOf(sources[i], target.url), target.expected[i]) << sources[i] << " -> " << target.url;
  }
}

TEST(ChildGeneration, PagesWithoutTheUserMakeABoundedChain) {
  struct Case {
    int own;
    Origin origin;
    bool userActed;
    int child;
  };
  const std::vector<Case> cases = {
      {0, Origin::User, false, 0}, {3, Origin::User, false, 0}, {0, Origin::Page, false, 1},
      {1, Origin::Page, false, 2}, {2, Origin::Page, false, 3}, {3, Origin::Page, false, -1},
      {3, Origin::Page, true, 1},  {0, Origin::Page, true, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(launch::ChildGeneration(c.own, c.origin, c.userActed), c.child)
        << c.own << " " << (c.origin == Origin::User) << " " << c.userActed;
}

TEST(StartupLaunchGeneration, IsReadOnceAndRemoved) {
  const std::vector<std::pair<const char*, int>> cases = {
      {nullptr, 0}, {"", 0}, {"2", 2}, {"3", 3}, {"99", launch::kMaxLaunchGeneration}, {"-1", 0}, {"1x", 0}, {"x", 0},
  };
  for (const auto& [value, expected] : cases) {
    if (value)
      g_setenv(launch::kLaunchGenerationVariable, value, TRUE);
    else
      g_unsetenv(launch::kLaunchGenerationVariable);
    EXPECT_EQ(launch::TakeStartupLaunchGeneration(), expected) << (value ? value : "(none)");
    EXPECT_EQ(g_getenv(launch::kLaunchGenerationVariable), nullptr);
  }
  EXPECT_EQ(launch::TakeStartupLaunchGeneration(), 0);
}

TEST(FileUrlFromPath, EscapesWhatWouldChangeOrBreakTheUrl) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/tmp/x%41.html", "file:///tmp/x%2541.html"},
      {"/tmp/a#b.html", "file:///tmp/a%23b.html"},
      {"/tmp/a?b=c.html", "file:///tmp/a%3Fb=c.html"},
      {"/tmp/%#?/%%.html", "file:///tmp/%25%23%3F/%25%25.html"},
      {"/tmp/a b&c;d.html", "file:///tmp/a b&c;d.html"},
      {"/tmp/line\nbreak\t.html", "file:///tmp/line%0Abreak%09.html"},
      {"/tmp/\xc3\xa9t\xc3\xa9#.html", "file:///tmp/\xc3\xa9t\xc3\xa9%23.html"},
      // Not UTF-8: every byte above ASCII is escaped, so the address is text.
      {"/tmp/\xe9t\xe9.html", "file:///tmp/%E9t%E9.html"},
  };
  for (const auto& [path, url] : cases) {
    EXPECT_EQ(platform::FileUrlFromPath(path), url) << path;
    // The engine and GLib read the URL back as the same path.
    gchar* back = g_filename_from_uri(url.c_str(), nullptr, nullptr);
    EXPECT_EQ(back ? back : "", path) << url;
    g_free(back);
  }
  // Typed or given on the command line, a path that names no file yet is escaped the same way.
  EXPECT_EQ(platform::CompleteAddress("/tmp/no such#file%41?.html"), "file:///tmp/no such%23file%2541%3F.html");
}

}  // namespace
