// The browser window on a real engine: first navigation, Go, the toolbar commands, the caption
// and the address field, with pages served on 127.0.0.1.
#include "browser_window.h"

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include "http_server.h"
#include "main_loop.h"
#include "profile.h"
#include "test_home.h"
#include "web_engine.h"

namespace {

// Puts both texts into the markup unescaped, so body may carry elements of its own. The title
// becomes the first half of the caption, which the tests wait for.
std::string Page(const std::string& title, const std::string& body = "") {
  return "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
}

class BrowserWindowTest : public testing::Test {
 protected:
  // Everything the tests load from this server is registered before a window exists, because a
  // window starts its first navigation as soon as it is built. /b is reached in two ways, by the
  // link in /a and by the frame in /frames.
  void SetUp() override {
    CQuorvaneApp::ChooseProfile();
    server.Page("/a", Page("Page A", "<a id=link href='/b'>to b</a>"));
    server.Page("/b", Page("Page B"));
    server.Page("/untitled", "<html><body>no title</body></html>");
    server.Page("/frames", Page("Frames", "<iframe name=f src='/b'></iframe>"));
  }
  TestHttpServer server;
};

TEST_F(BrowserWindowTest, FirstNavigationGoesToTheCommandLineUrl) {
  BrowserWindow window(server.Url("/a"));
  EXPECT_TRUE(RunUntil([&] { return window.Address() == server.Url("/a"); }));
  // Checked without another wait: once the field shows the address, the last URL must already
  // agree with it.
  EXPECT_EQ(window.View().GetLastURL(), server.Url("/a"));
  ASSERT_TRUE(window.WaitForTitle("Page A -- Quorvane (TM)"));
  EXPECT_TRUE(window.WaitForLoad(server.Url("/a")));
}

// A page without a title is named by its address, the first page too; a title replaces it.
TEST_F(BrowserWindowTest, CaptionBeforeAnyTitleAndForAnUntitledPage) {
  BrowserWindow window(server.Url("/untitled"));
  // Read straight after construction, so this is the caption the window starts with. It has a
  // single hyphen and no (TM), unlike the captions of loaded pages below.
  EXPECT_EQ(window.Title(), "Untitled - Quorvane");
  ASSERT_TRUE(window.WaitForTitle(server.Url("/untitled") + " -- Quorvane (TM)"));
  window.TypeAndGo(server.Url("/a"));
  ASSERT_TRUE(window.WaitForTitle("Page A -- Quorvane (TM)"));
  window.TypeAndGo(server.Url("/untitled"));
  EXPECT_TRUE(window.WaitForTitle(server.Url("/untitled") + " -- Quorvane (TM)"));
  // A script changes the title with no navigation, so the caption has to follow the title by
  // itself. Emptying it afterwards must bring the address back, as for a page that never had a
  // title.
  window.RunScript("document.title = 'Named now'");
  EXPECT_TRUE(window.WaitForTitle("Named now -- Quorvane (TM)"));
  window.RunScript("document.title = ''");
  EXPECT_TRUE(window.WaitForTitle(server.Url("/untitled") + " -- Quorvane (TM)"));
}

TEST_F(BrowserWindowTest, NoUrlGoesHome) {
  BrowserWindow window("");
  // The expected address is read from the engine's options, so the test holds whatever home page
  // is set there.
  std::string home = TestEngine().Options().homePage;
  EXPECT_TRUE(window.WaitForLoad(home));
  EXPECT_EQ(window.Address(), home);
}

TEST_F(BrowserWindowTest, GoTrimsBlanksAndIgnoresEmptyText) {
  BrowserWindow window(server.Url("/a"));
  ASSERT_TRUE(window.WaitForLoad(server.Url("/a")));
  // Blanks, a tab and a line end trim down to nothing, so Go must leave the last URL on /a.
  window.TypeAndGo(" \t  \r\n");
  EXPECT_EQ(window.View().GetLastURL(), server.Url("/a"));
  window.TypeAndGo("  " + server.Url("/b") + " \t");
  EXPECT_TRUE(window.WaitForTitle("Page B -- Quorvane (TM)"));
  // The field shows the trimmed address, without the two leading blanks and the trailing blank and
  // tab that were typed.
  EXPECT_EQ(window.Address(), server.Url("/b"));
}

TEST_F(BrowserWindowTest, EnterInTheAddressFieldDoesNotNavigate) {
  BrowserWindow window(server.Url("/a"));
  ASSERT_TRUE(window.WaitForLoad(server.Url("/a")));
  window.Frame().AddressField().set_text(server.Url("/b"));
  // Activating the entry is what the Enter key does in it. The typed address is a valid page, so a
  // navigation started by mistake would reach the server and be counted.
  window.Frame().AddressField().activate();
  RunUntil([] { return false; }, 500);  // give a wrongly started load the chance to show up
  EXPECT_EQ(server.CountRequests("/b"), 0);
  EXPECT_EQ(window.View().GetLastURL(), server.Url("/a"));
}

TEST_F(BrowserWindowTest, AddressWithoutSchemeIsCompletedAndReported) {
  BrowserWindow window(server.Url("/a"));
  ASSERT_TRUE(window.WaitForLoad(server.Url("/a")));
  std::string folder = MakeTempFolder("pages");
  WriteTextFile(folder + "/local.html", Page("Local"));
  window.TypeAndGo(folder + "/local.html");
  EXPECT_TRUE(window.WaitForTitle("Local -- Quorvane (TM)"));
  EXPECT_EQ(window.Address(), "file://" + folder + "/local.html");
}

TEST_F(BrowserWindowTest, LinkBackForwardFollowTheAddressField) {
  BrowserWindow window(server.Url("/a"));
  ASSERT_TRUE(window.WaitForLoad(server.Url("/a")));
  window.RunScript("document.getElementById('link').click()");
  ASSERT_TRUE(window.WaitForLoad(server.Url("/b")));
  EXPECT_EQ(window.Address(), server.Url("/b"));
  window.Command("back");
  ASSERT_TRUE(window.WaitForLoad(server.Url("/a")));
  EXPECT_EQ(window.Address(), server.Url("/a"));
  EXPECT_EQ(window.View().GetLastURL(), server.Url("/a"));
  window.Command("forward");
  ASSERT_TRUE(window.WaitForLoad(server.Url("/b")));
  EXPECT_EQ(window.Address(), server.Url("/b"));
  // With no page further on, Forward does nothing and says nothing.
  window.Command("forward");
  // /b is the newest entry of the history, so it has to be the loaded page still.
  EXPECT_TRUE(window.WaitForLoad(server.Url("/b")));
}

TEST_F(BrowserWindowTest, RefreshReloadsInPlaceWithoutThePolicy) {
  BrowserWindow window(server.Url("/a"));
  ASSERT_TRUE(window.WaitForLoad(server.Url("/a")));
  // Counted after the first load is complete, so a higher number can only come from Refresh.
  int before = server.CountRequests("/a");
  window.Frame().AddressField().set_text("typed but not gone to");
  window.Command("refresh");
  ASSERT_TRUE(RunUntil([&] { return server.CountRequests("/a") > before; }));
  // The request reaching the server shows only that the reload began. The field is read after the
  // reload has ended, when a rewrite would have happened.
  ASSERT_TRUE(window.WaitForLoad(server.Url("/a")));
  // A navigation that passed the policy would have rewritten the address field.
  EXPECT_EQ(window.Address(), "typed but not gone to");
}

TEST_F(BrowserWindowTest, StopEndsASlowLoad) {
  // With 20 seconds of delay between chunks this page cannot finish within the 5 seconds allowed
  // at the end of the test, so a load that ends in time was ended by Stop.
  server.Route("/slow", [](const HttpRequest&) {
    HttpResponse response;
    response.chunks = {"<html><head><title>Slow</title></head><body>", std::string(2000, ' '), "</body></html>"};
    response.chunkDelayMs = 20000;
    return response;
  });
  BrowserWindow window(server.Url("/a"));
  ASSERT_TRUE(window.WaitForLoad(server.Url("/a")));
  window.TypeAndGo(server.Url("/slow"));
  WebKitWebView* view = EngineViewOf(window.View().Browser());
  // Both conditions are needed: the request count proves that /slow itself is under way, and the
  // loading state that there is still something to stop.
  ASSERT_TRUE(RunUntil([&] { return webkit_web_view_is_loading(view) && server.CountRequests("/slow") > 0; }));
  window.Command("stop");
  EXPECT_TRUE(RunUntil([&] { return !webkit_web_view_is_loading(view); }, 5000));
}

TEST_F(BrowserWindowTest, FrameNavigationLeavesTheAddressFieldToThePage) {
  BrowserWindow window(server.Url("/frames"));
  ASSERT_TRUE(window.WaitForLoad(server.Url("/frames")));
  // Waits for the frame's own request, since the checks below would prove nothing if they ran
  // before the frame had navigated.
  ASSERT_TRUE(RunUntil([&] { return server.CountRequests("/b") > 0; }));
  // The frame's navigation is part of the page on screen: the field and the last URL stay on the
  // page.
  EXPECT_TRUE(window.WaitForLoad(server.Url("/frames")));
  EXPECT_EQ(window.Address(), server.Url("/frames"));
  EXPECT_EQ(window.View().GetLastURL(), server.Url("/frames"));
}

TEST_F(BrowserWindowTest, RefusedConnectionShowsTheEnginesErrorAndKeepsTheAddress) {
  int port;
  {
    // The server lives only in this inner block. Its port number outlasts it, which gives an
    // address on this machine where nothing listens any more.
    TestHttpServer closed;
    port = closed.Port();
  }
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/gone";
  BrowserWindow window(url);
  WebKitWebView* view = EngineViewOf(window.View().Browser());
  // A view that has not begun to load is not loading either, so the engine's address must match as
  // well before the load counts as ended.
  ASSERT_TRUE(RunUntil([&] { return !webkit_web_view_is_loading(view) && window.EngineUri() == url; }));
  EXPECT_EQ(window.Address(), url);
  EXPECT_EQ(window.View().GetLastURL(), url);
}

}  // namespace
