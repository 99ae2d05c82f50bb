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

namespace {

constexpr const char* kTyped = "typed but not gone to";

// An HTTPS server on 127.0.0.1 with a certificate made for this test (by openssl) and signed by
// nobody. Each connection is served on a thread of its own, so that a connection the engine opens
// ahead of need never holds up the next.
class SelfSignedServer {
 public:
  SelfSignedServer() {
    std::string folder = MakeTempFolder("tls");
    std::string key = folder + "/key.pem", certificate = folder + "/cert.pem";
    const char* make[] = {"openssl",
                          "req",
                          "-x509",
                          "-newkey",
                          "ec",
                          "-pkeyopt",
                          "ec_paramgen_curve:prime256v1",
                          "-nodes",
                          "-keyout",
                          key.c_str(),
                          "-out",
                          certificate.c_str(),
                          "-days",
                          "2",
                          "-subj",
                          "/CN=127.0.0.1",
                          nullptr};
    int status = 0;
    if (!g_spawn_sync(nullptr, const_cast<char**>(make), nullptr,
                      GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                      nullptr, nullptr, nullptr, nullptr, &status, nullptr) ||
        !g_spawn_check_wait_status(status, nullptr))
      return;
    m_certificate = g_tls_certificate_new_from_files(certificate.c_str(), key.c_str(), nullptr);
    if (!m_certificate) return;
    m_service = g_threaded_socket_service_new(4);
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
    GSocketAddress* bound = nullptr;
    if (g_socket_listener_add_address(G_SOCKET_LISTENER(m_service), address, G_SOCKET_TYPE_STREAM,
                                      G_SOCKET_PROTOCOL_TCP, nullptr, &bound, nullptr)) {
      m_port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
      g_object_unref(bound);
    }
    g_object_unref(address);
    g_object_unref(loopback);
    // The certificate lives as long as the service, which a connection still being served holds.
    g_object_set_data_full(G_OBJECT(m_service), "certificate", m_certificate, g_object_unref);
    g_signal_connect(m_service, "run", G_CALLBACK(OnRun), m_certificate);
    g_socket_service_start(m_service);
  }
  ~SelfSignedServer() {
    if (m_service) {
      g_socket_service_stop(m_service);
      g_socket_listener_close(G_SOCKET_LISTENER(m_service));
      g_object_unref(m_service);
    } else if (m_certificate) {
      g_object_unref(m_certificate);
    }
  }
  std::string Url() const { return "https://127.0.0.1:" + std::to_string(m_port) + "/"; }
  int Port() const { return m_port; }

 private:
  static gboolean OnRun(GThreadedSocketService*, GSocketConnection* connection, GObject*, gpointer certificate) {
    GIOStream* tls = g_tls_server_connection_new(G_IO_STREAM(connection), G_TLS_CERTIFICATE(certificate), nullptr);
    if (!tls) return TRUE;
    // A client that refuses the certificate ends the handshake; one that accepts gets a page.
    if (g_tls_connection_handshake(G_TLS_CONNECTION(tls), nullptr, nullptr)) {
      const char reply[] =
          "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 44\r\n"
          "Connection: close\r\n\r\n<html><title>Accepted</title>accepted</html>";
      g_output_stream_write_all(g_io_stream_get_output_stream(tls), reply, sizeof reply - 1, nullptr, nullptr, nullptr);
    }
    g_io_stream_close(tls, nullptr, nullptr);
    g_object_unref(tls);
    return TRUE;
  }

  GTlsCertificate* m_certificate = nullptr;
  GSocketService* m_service = nullptr;
  int m_port = 0;
};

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
