// An address the control cannot load, typed and sent with "Go!" or given at start-up: the user
// is told in a page of ours, with no box to answer, and the window goes on working.
#include <gtest/gtest.h>

#include <string>

#include "browser_window.h"
#include "dialog_support.h"
#include "http_server.h"
#include "main_loop.h"
#include "profile.h"

namespace {

struct Case {
  const char* name;
  std::string address;
};

const Case kCases[] = {
    {"an IPv6 bracket left open", "http://[::1"},
    {"a blank in the host", "http://a b"},
    {"1 MiB", "http://" + std::string(1 << 20, 'a')},
};

class InvalidAddressTest : public testing::Test {
 protected:
  void SetUp() override {
    CQuorvaneApp::ChooseProfile();
    server.Page("/a", "<html><head><title>Page A</title></head><body>a</body></html>");
  }

  // Our page shown, no box; then the window still loads a page.
  void ExpectReportedAndWorking(BrowserWindow& window, const MessageBoxAnswerer& answerer, const std::string& name) {
    ASSERT_TRUE(window.WaitForTitle("Not a valid address -- Quorvane (TM)", 10000)) << name;
    EXPECT_FALSE(answerer.Seen().shown) << name;
    window.TypeAndGo(server.Url("/a"));
    EXPECT_TRUE(window.WaitForTitle("Page A -- Quorvane (TM)")) << name;
  }

  TestHttpServer server;
};

TEST_F(InvalidAddressTest, TypedAndSentWithGo) {
  for (const Case& c : kCases) {
    MessageBoxAnswerer answerer;
    BrowserWindow window(server.Url("/a"));
    ASSERT_TRUE(window.WaitForLoad(server.Url("/a")));
    window.TypeAndGo(c.address);
    // The address field holds as much of a long text as it can take; that stays, to be mended.
    std::string typed = window.Address();
    ASSERT_TRUE(window.WaitForTitle("Not a valid address -- Quorvane (TM)", 10000)) << c.name;
    EXPECT_EQ(window.Address(), typed) << c.name;
    ExpectReportedAndWorking(window, answerer, c.name);
  }
}

TEST_F(InvalidAddressTest, GivenAtStartUp) {
  for (const Case& c : kCases) {
    MessageBoxAnswerer answerer;
    BrowserWindow window(c.address);
    ExpectReportedAndWorking(window, answerer, c.name);
  }
}

}  // namespace
