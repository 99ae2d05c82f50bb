// An address the control does not open, typed and sent with "Go!", given at start-up or chosen
// with File > Open: text that cannot be an address, a script, a file that is no regular file (a
// device or a FIFO, which reading would block on). The user is told why in a page of ours, with no
// box to answer, and the window goes on working.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "browser_window.h"
#include "dialog_support.h"
#include "http_server.h"
#include "main_loop.h"
#include "new_instances.h"
#include "profile.h"
#include "test_home.h"

namespace {

constexpr const char* kNotValid = "Not a valid address -- Quorvane (TM)";
constexpr const char* kNotAScript = "Not an address to open -- Quorvane (TM)";
constexpr const char* kNotAFile = "Not a file to open -- Quorvane (TM)";

struct Case {
  std::string name;
  std::string address;
  const char* title;
};

class InvalidAddressTest : public testing::Test {
 protected:
  void SetUp() override {
    CQuorvaneApp::ChooseProfile();
    server.Page("/a", "<html><head><title>Page A</title></head><body>a</body></html>");
    fifo = MakeTempFolder("refused") + "/a fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    cases = {
        {"an IPv6 bracket left open", "http://[::1", kNotValid},
        {"a blank in the host", "http://a b", kNotValid},
        {"1 MiB", "http://" + std::string(1 << 20, 'a'), kNotValid},
        {"a script", "javascript:alert(1)", kNotAScript},
        {"a device", "file:///dev/zero", kNotAFile},
        {"a FIFO's path", fifo, kNotAFile},
        {"a FIFO's address", "file://" + fifo, kNotAFile},
    };
  }

  // Our page shown, no box; then the window still loads a page.
  void ExpectReportedAndWorking(BrowserWindow& window, const MessageBoxAnswerer& answerer, const Case& c) {
    ASSERT_TRUE(window.WaitForTitle(c.title, 10000)) << c.name;
    EXPECT_FALSE(answerer.Seen().shown) << c.name;
    window.TypeAndGo(server.Url("/a"));
    EXPECT_TRUE(window.WaitForTitle("Page A -- Quorvane (TM)")) << c.name;
  }

  TestHttpServer server;
  std::string fifo;
  std::vector<Case> cases;
};

TEST_F(InvalidAddressTest, TypedAndSentWithGo) {
  for (const Case& c : cases) {
    MessageBoxAnswerer answerer;
    BrowserWindow window(server.Url("/a"));
    ASSERT_TRUE(window.WaitForLoad(server.Url("/a")));
    window.TypeAndGo(c.address);
    // The address field holds as much of a long text as it can take; that stays, to be mended.
    std::string typed = window.Address();
    ASSERT_TRUE(window.WaitForTitle(c.title, 10000)) << c.name;
    EXPECT_EQ(window.Address(), typed) << c.name;
    ExpectReportedAndWorking(window, answerer, c);
  }
}

TEST_F(InvalidAddressTest, GivenAtStartUp) {
  for (const Case& c : cases) {
    MessageBoxAnswerer answerer;
    BrowserWindow window(c.address);
    ExpectReportedAndWorking(window, answerer, c);
  }
}

TEST_F(InvalidAddressTest, AFifoChosenWithFileOpen) {
  MessageBoxAnswerer answerer;
  BrowserWindow window(server.Url("/a"));
  ASSERT_TRUE(window.WaitForLoad(server.Url("/a")));
  AnswerFileDialog(fifo);
  window.Command("open");
  ExpectReportedAndWorking(window, answerer, {"a FIFO chosen", fifo, kNotAFile});
}

}  // namespace
