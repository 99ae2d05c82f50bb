// The engine people can trust, on a real engine: a certificate that does not verify is refused
// with its reason, a web process that ends is said in the page and Refresh brings the page back,
// and the start page of our own is the home page, with links that pass the navigation policy.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include "browser_window.h"
#include "engine_setup.h"
#include "http_server.h"
#include "main_loop.h"
#include "process_tree.h"
#include "profile.h"
#include "resource.h"
#include "test_home.h"

namespace {

constexpr const char* kTyped = "typed but not gone to";

// An HTTPS server on 127.0.0.1 with a certificate made for this test and signed by nobody.
class SelfSignedServer {
 public:
  SelfSignedServer() {
    std::string folder = MakeTempFolder("tls");
    std::string key = folder + "/key.pem", certificate = folder + "/cert.pem";
    const char* make[] = {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                          "-nodes", "-keyout", key.c_str(), "-out", certificate.c_str(), "-days", "2", "-subj",
                          "/CN=127.0.0.1", nullptr};
    int status = 0;
    if (!g_spawn_sync(nullptr, const_cast<char**>(make), nullptr,
                      GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                      nullptr, nullptr, nullptr, nullptr, &status, nullptr) ||
        !g_spawn_check_wait_status(status, nullptr))
      return;
    const char* serve[] = {"openssl", "s_server", "-accept", "127.0.0.1:0", "-cert", certificate.c_str(),
                           "-key", key.c_str(), "-www", nullptr};
    int out = -1;
    if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(serve), nullptr,
                                  GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDERR_TO_DEV_NULL),
                                  nullptr, nullptr, &m_pid, nullptr, &out, nullptr, nullptr))
      return;
    // It names the port it listens on in a line "ACCEPT 127.0.0.1:PORT".
    GIOChannel* channel = g_io_channel_unix_new(out);
    g_io_channel_set_close_on_unref(channel, TRUE);
    gchar* line = nullptr;
    while (m_port == 0 && g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr) == G_IO_STATUS_NORMAL) {
      std::string text = line;
      g_free(line);
      if (text.rfind("ACCEPT ", 0) == 0) m_port = std::atoi(text.c_str() + text.rfind(':') + 1);
    }
    g_io_channel_unref(channel);
  }
  ~SelfSignedServer() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    g_spawn_close_pid(m_pid);
  }
  std::string Url() const { return "https://127.0.0.1:" + std::to_string(m_port) + "/"; }
  int Port() const { return m_port; }

 private:
  GPid m_pid = 0;
  int m_port = 0;
};

// The text of the page the window shows.
std::string PageText(BrowserWindow& window) {
  struct Result {
    bool done = false;
    std::string text;
  } result;
  webkit_web_view_evaluate_javascript(
      window.View().Browser().Control()->EngineView(), "document.body ? document.body.innerText : ''", -1, nullptr,
      nullptr, nullptr,
      [](GObject* view, GAsyncResult* async, gpointer data) {
        auto* result = static_cast<Result*>(data);
        if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), async, nullptr)) {
          gchar* text = jsc_value_to_string(value);
          result->text = text ? text : "";
          g_free(text);
          g_object_unref(value);
        }
        result->done = true;
      },
      &result);
  RunUntil([&] { return result.done; }, 10000);
  return result.text;
}

class EngineTrustTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::SetRegistryKey("Merrowind", "EngineTrustTest");
    server.Page("/a", "<html><head><title>Page A</title></head><body>a</body></html>");
  }
  TestHttpServer server;
};

TEST_F(EngineTrustTest, SelfSignedCertificateIsRefusedWithTheHostAndTheReason) {
  SelfSignedServer tls;
  ASSERT_GT(tls.Port(), 0) << "openssl could not serve a self-signed certificate";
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
  window.Command(IDC_REFRESH);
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
  window.Command(IDC_REFRESH);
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
  EXPECT_NE(text.find(platform::ProfilePath()), std::string::npos) << text;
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
  WebKitWebView* view = window.View().Browser().Control()->EngineView();
  ASSERT_TRUE(RunUntil([&] { return !webkit_web_view_is_loading(view) && window.EngineUri() == url; }));
  EXPECT_EQ(PageText(window).find("Welcome to Quorvane"), std::string::npos);
  EXPECT_EQ(window.Address(), url);
}

}  // namespace
