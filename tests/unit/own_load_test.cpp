// The web control's own loads: which navigations bypass the policy as the control shows its own
// pages, loads the real page again after one, and reloads for a user's Refresh.
#include "own_load.h"

#include <gtest/gtest.h>

namespace {

using Phase = OwnLoad::Phase;
constexpr const char* kPage = "https://a/";
constexpr const char* kOther = "https://b/";

TEST(OwnLoad, OurPageAndTheRetryAfterItBypassThePolicyOnce) {
  OwnLoad load;
  load.Committed(kPage);
  load.ShowOwnPage(kPage);
  EXPECT_FALSE(load.Bypasses(kOther, false));
  EXPECT_TRUE(load.Bypasses(kPage, false));
  EXPECT_FALSE(load.Bypasses(kPage, false));  // a second navigation there is the page's own
  load.Committed(kPage);
  EXPECT_EQ(load.phase(), Phase::OwnPageShown);

  EXPECT_EQ(load.Refresh(), kPage);  // the real page, not ours, loads again
  EXPECT_FALSE(load.Bypasses(kOther, false));
  EXPECT_TRUE(load.Bypasses(kPage, false));
  EXPECT_EQ(load.phase(), Phase::None);
  EXPECT_EQ(load.Refresh(), "");  // the real page is on show: a plain reload
}

TEST(OwnLoad, AUsersRefreshBypassesThePolicyUntilItsLoadEnds) {
  OwnLoad load;
  load.Committed(kPage);
  EXPECT_FALSE(load.Bypasses(kPage, true));
  EXPECT_EQ(load.Refresh(), "");
  EXPECT_TRUE(load.Bypasses(kPage, true));
  EXPECT_FALSE(load.Bypasses(kOther, false));
  load.Committed(kPage);
  EXPECT_TRUE(load.Bypasses(kPage, true));
  load.Finished();
  EXPECT_FALSE(load.Bypasses(kPage, true));
}

TEST(OwnLoad, ARealPageAcceptedByThePolicyEndsOurStandIn) {
  OwnLoad load;
  load.ShowOwnPage(kPage);
  EXPECT_TRUE(load.Bypasses(kPage, false));
  load.Committed(kPage);
  load.PolicyAccepted();
  EXPECT_EQ(load.phase(), Phase::None);
  EXPECT_EQ(load.Refresh(), "");
}

TEST(OwnLoad, TryAgainOnOurPageLoadsTheRealPageOnceAsRefreshWould) {
  OwnLoad load;
  load.TryAgain(kPage);  // no page of ours: a link like any other
  EXPECT_FALSE(load.Bypasses(kPage, false));
  load.ShowOwnPage(kPage);
  load.TryAgain(kPage);  // ours is still on its way: its own load passes, nothing more
  EXPECT_TRUE(load.Bypasses(kPage, false));
  load.Committed(kPage);
  load.TryAgain(kOther);  // a link elsewhere passes the policy
  EXPECT_FALSE(load.Bypasses(kOther, false));
  load.TryAgain(kPage);
  EXPECT_EQ(load.phase(), Phase::Retry);
  EXPECT_TRUE(load.Bypasses(kPage, false));
  EXPECT_EQ(load.phase(), Phase::None);
  EXPECT_FALSE(load.Bypasses(kPage, false));
}

TEST(OwnLoad, TheEndedPageIsTheOneOursStandsInForElseTheLastCommitted) {
  OwnLoad load;
  EXPECT_EQ(load.PageAddress(), "about:blank");
  load.Committed(kPage);
  EXPECT_EQ(load.PageAddress(), kPage);
  load.ShowOwnPage(kOther);
  load.Committed(kOther);
  load.Committed("");  // the engine forgot it with its process
  EXPECT_EQ(load.PageAddress(), kOther);
}

}  // namespace
