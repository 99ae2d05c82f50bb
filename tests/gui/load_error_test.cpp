// A page that cannot be loaded, on a real engine: our page says so in the caption, names the host
// and the reason, and its "Try again" loads the page once the server answers; a load the user
// stops shows nothing of the kind.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>

#include "browser_window.h"
#include "http_server.h"
#include "main_loop.h"
#include "new_instances.h"

namespace {

constexpr const char* kProblemCaption = "Problem loading page -- Quorvane (TM)";

std::string Page(const std::string& title) {
  return "<html><head><title>" + title + "</title></head><body>" + title + "</body></html>";
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string PageText(BrowserWindow& window) { return window.RunScript("document.body ? document.body.innerText : ''"); }

class LoadErrorTest : public testing::Test {
 protected:
  void SetUp() override { CQuorvaneApp::ChooseProfile(); }
};

TEST_F(LoadErrorTest, ARefusedConnectionIsSaidAndTryAgainLoadsThePageOnceTheServerIsUp) {
  // A port that answered a moment ago and is closed now: the connection is refused.
  int port = TestHttpServer().Port();
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/back";
  LaunchRecorder recorder;
  BrowserWindow window(url);
  ASSERT_TRUE(window.WaitForTitle(kProblemCaption));
  std::string text = PageText(window);
  EXPECT_TRUE(Contains(text, "127.0.0.1")) << text;
  EXPECT_TRUE(Contains(text, "The server refused the connection")) << text;
  EXPECT_TRUE(Contains(text, "Try again")) << text;
  EXPECT_EQ(window.EngineUri(), url);

  TestHttpServer server(port);
  ASSERT_EQ(server.Port(), port);
  server.Page("/back", Page("Back again"));
  // Like Refresh, "Try again" loads the page again where it failed, whatever the box says.
  window.Frame().NewWindowBox().set_active(true);
  ASSERT_TRUE(ClickElement(window, "try-again"));
  ASSERT_TRUE(window.WaitForTitle("Back again -- Quorvane (TM)"));
  EXPECT_TRUE(window.WaitForLoad(url));
  EXPECT_EQ(server.CountRequests("/back"), 1);
  EXPECT_TRUE(recorder.Launches().empty());
}

TEST_F(LoadErrorTest, AStoppedLoadLeavesThePageOnShow) {
  TestHttpServer server;
  server.Page("/a", Page("Page A"));
  // The answer waits until the test is over, so the load is stopped before anything arrives.
  auto over = std::make_shared<std::atomic<bool>>(false);
  server.Route("/slow", [over](const HttpRequest&) {
    for (int waited = 0; !*over && waited < 30000; waited += 10) g_usleep(10000);
    HttpResponse response;
    response.chunks = {Page("Slow")};
    return response;
  });
  BrowserWindow window(server.Url("/a"));
  ASSERT_TRUE(window.WaitForTitle("Page A -- Quorvane (TM)"));
  window.TypeAndGo(server.Url("/slow"));
  ASSERT_TRUE(RunUntil([&] { return server.CountRequests("/slow") == 1; }));
  window.Command("stop");
  WebKitWebView* view = EngineViewOf(window.View().Browser());
  ASSERT_TRUE(RunUntil([&] { return !webkit_web_view_is_loading(view); }));
  EXPECT_EQ(window.Title(), "Page A -- Quorvane (TM)");
  EXPECT_FALSE(Contains(PageText(window), "Try again"));
  *over = true;
}

}  // namespace
