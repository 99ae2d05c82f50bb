// An address the control cannot load, typed and sent with "Go!" or given at start-up: the user
// is told in a stop box with the address, and the window goes on working.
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

  // The box shown, answered; then the window still loads a page.
  void ExpectReportedAndWorking(BrowserWindow& window, const MessageBoxAnswerer& answerer, const std::string& name,
                                const std::string& boxStart) {
    ASSERT_TRUE(RunUntil([&] { return answerer.Seen().shown; }, 10000)) << name;
    EXPECT_TRUE(answerer.Seen().stopIcon) << name;
    EXPECT_EQ(answerer.Seen().text.substr(0, boxStart.size()), boxStart) << name;
    EXPECT_LE(answerer.Seen().text.size(), 2000u) << name;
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
    // The address field holds as much of a long text as it can take; that much is reported.
    std::string typed = window.Address();
    ExpectReportedAndWorking(window, answerer, c.name, "The address is not valid:\n" + typed.substr(0, 200));
  }
}

TEST_F(InvalidAddressTest, GivenAtStartUp) {
  for (const Case& c : kCases) {
    MessageBoxAnswerer answerer;
    BrowserWindow window(c.address);
    ExpectReportedAndWorking(window, answerer, c.name, "The address is not valid:\n" + c.address.substr(0, 200));
  }
}

}  // namespace
