// The engine people can trust, on a real engine: a certificate that does not verify is refused
// with its reason, a web process that ends is said in the page and Refresh brings the page back,
// and the start page of our own is the home page, with links that pass the navigation policy and
// out of reach of web pages.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include "browser_window.h"
#include "engine_setup.h"
#include "http_server.h"
#include "main_loop.h"
#include "process_tree.h"
#include "profile.h"
#include "test_home.h"
#include "tls_server.h"

namespace {

constexpr const char* kTyped = "typed but not gone to";

// The text of the page the window shows.
std::string PageText(BrowserWindow& window) { return window.RunScript("document.body ? document.body.innerText : ''"); }

class EngineTrustTest : public testing::Test {
 protected:
  void SetUp() override {
    CQuorvaneApp::ChooseProfile();
    server.Page("/a", "<html><head><title>Page A</title></head><body>a</body></html>");
  }
  TestHttpServer server;
};

TEST_F(EngineTrustTest, SelfSignedCertificateIsRefusedWithTheHostAndTheReason) {
  SelfSignedServer tls;
  ASSERT_GT(tls.Port(), 0) << "no self-signed certificate could be made and served";
  BrowserWindow window(tls.Url());
  ASSERT_TRUE(window.WaitForTitle("Certificate error -- Quorvane (TM)"));
  std::string text = PageText(window);
  EXPECT_NE(text.find("127.0.0.1"), std::string::npos) << text;
  EXPECT_NE(text.find("not signed by an authority"), std::string::npos) << text;
  EXPECT_EQ(window.Address(), tls.Url());
  EXPECT_EQ(window.View().GetLastURL(), tls.Url());
  EXPECT_EQ(window.EngineUri(), tls.Url());

  // Refresh tries the address again and is refused again; neither load passes the policy.
  window.Frame().AddressField().set_text(kTyped);
  window.RunScript("document.title = 'before refresh'");
  ASSERT_TRUE(window.WaitForTitle("before refresh -- Quorvane (TM)"));
  window.Command("refresh");
  ASSERT_TRUE(window.WaitForTitle("Certificate error -- Quorvane (TM)"));
  EXPECT_EQ(window.Address(), kTyped);
}

TEST_F(EngineTrustTest, KilledWebProcessIsSaidAndRefreshBringsThePageBack) {
  BrowserWindow window(server.Url("/a"));
  ASSERT_TRUE(window.WaitForTitle("Page A -- Quorvane (TM)"));
  window.Frame().AddressField().set_text(kTyped);
  std::vector<int> processes = DescendantsRunning(getpid(), "WebKitWebProcess");
  ASSERT_FALSE(processes.empty());
  for (int pid : processes) kill(pid, SIGKILL);

  ASSERT_TRUE(window.WaitForTitle("This page stopped -- Quorvane (TM)"));
  EXPECT_NE(PageText(window).find("Refresh"), std::string::npos);
  EXPECT_EQ(window.EngineUri(), server.Url("/a"));
  int before = server.CountRequests("/a");
  window.Command("refresh");
  ASSERT_TRUE(window.WaitForTitle("Page A -- Quorvane (TM)"));
  EXPECT_GT(server.CountRequests("/a"), before);
  // Neither the page of ours nor the load that replaced it passed the navigation policy.
  EXPECT_EQ(window.Address(), kTyped);
  EXPECT_EQ(window.View().GetLastURL(), server.Url("/a"));
}

TEST_F(EngineTrustTest, StartPageIsHomeAndSaysWhereTheSettingLives) {
  BrowserWindow window("");
  ASSERT_TRUE(window.WaitForTitle("Welcome to Quorvane -- Quorvane (TM)"));
  EXPECT_EQ(window.Address(), kStartPageUrl);
  std::string text = PageText(window);
  // The profile's name holds two blanks in a row, which the page's rendered text folds into one.
  std::string content = window.RunScript("document.body ? document.body.textContent : ''");
  EXPECT_NE(content.find(platform::ProfilePath()), std::string::npos) << content;
  EXPECT_NE(text.find("OpenNewWindowsMinimized"), std::string::npos);
  EXPECT_NE(text.find("New Window"), std::string::npos);
}

TEST_F(EngineTrustTest, StartPageLinksPassTheNavigationPolicy) {
  BrowserWindow window(kStartPageUrl);
  ASSERT_TRUE(window.WaitForTitle("Welcome to Quorvane -- Quorvane (TM)"));
  window.RunScript("document.getElementById('to-setting').click()");
  std::string target = std::string(kStartPageUrl) + "#setting";
  EXPECT_TRUE(RunUntil([&] { return window.Address() == target; }));
  EXPECT_EQ(window.View().GetLastURL(), target);
}

TEST_F(EngineTrustTest, UnknownAddressOfOurSchemeFails) {
  std::string url = std::string(kStartPageUrl) + "nothing";
  BrowserWindow window(url);
  WebKitWebView* view = EngineViewOf(window.View().Browser());
  ASSERT_TRUE(RunUntil([&] { return !webkit_web_view_is_loading(view) && window.EngineUri() == url; }));
  EXPECT_EQ(PageText(window).find("Welcome to Quorvane"), std::string::npos);
  EXPECT_EQ(window.Address(), url);
}

TEST_F(EngineTrustTest, WebPagesCannotOpenOurPages) {
  server.Page(
      "/linking",
      "<html><head><title>Linking</title></head><body><a id=start href='quorvane://start/'>start</a></body></html>");
  BrowserWindow window(server.Url("/linking"));
  ASSERT_TRUE(window.WaitForTitle("Linking -- Quorvane (TM)"));
  window.RunScript("document.getElementById('start').click()");
  RunUntil([] { return false; }, 1000);  // give a wrongly allowed load the chance to show up
  EXPECT_EQ(window.Title(), "Linking -- Quorvane (TM)");
  EXPECT_EQ(window.EngineUri(), server.Url("/linking"));
  EXPECT_EQ(window.Address(), server.Url("/linking"));
}

}  // namespace
