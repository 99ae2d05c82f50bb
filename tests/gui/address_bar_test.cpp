// Addresses as users type them and an address field that shows the page on screen: local hosts go
// over http, other hosts try https first and fall back to http when no https connection can be
// made (never past a bad certificate), a file name opens the file, words go to the search page;
// a load that never commits gives the field back, and a frame's navigation never reaches the field
// or the last URL.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "browser_window.h"
#include "http_server.h"
#include "main_loop.h"
#include "new_instances.h"
#include "profile.h"
#include "settings.h"
#include "spawn_program.h"
#include "test_home.h"
#include "tls_server.h"

namespace {

std::string Page(const std::string& title, const std::string& body = "") {
  return "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
}

// The engine's proxy, standing in for name resolution: every address the engine loads goes to it.
// An https host named in Tunnel reaches the given port on 127.0.0.1; any other https host answers
// in plain http, as a server with no TLS on its https port does, so the handshake fails before any
// certificate. Plain http requests go on to the http port.
class TestProxy {
 public:
  explicit TestProxy(int httpPort) : m_httpPort(httpPort) {
    m_service = g_threaded_socket_service_new(8);
    m_port = ListenOnLoopback(m_service);
    g_signal_connect(m_service, "run", G_CALLBACK(OnRun), this);
    g_socket_service_start(m_service);
    std::string uri = "http://127.0.0.1:" + std::to_string(m_port);
    WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(uri.c_str(), nullptr);
    webkit_website_data_manager_set_network_proxy_settings(DataManager(), WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
    webkit_network_proxy_settings_free(settings);
  }
  ~TestProxy() {
    webkit_website_data_manager_set_network_proxy_settings(DataManager(), WEBKIT_NETWORK_PROXY_MODE_DEFAULT, nullptr);
    g_socket_service_stop(m_service);
    g_socket_listener_close(G_SOCKET_LISTENER(m_service));
    g_object_unref(m_service);
  }

  void Tunnel(const std::string& hostAndPort, int port) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tunnels[hostAndPort] = port;
  }
  // The first line of every request, in order ("CONNECT plain.test:443 HTTP/1.1").
  std::vector<std::string> Requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
  }

 private:
  static WebKitWebsiteDataManager* DataManager() {
    return webkit_web_context_get_website_data_manager(TestEngine().Context());
  }

  static gboolean OnRun(GThreadedSocketService*, GSocketConnection* client, GObject*, gpointer data) {
    static_cast<TestProxy*>(data)->Serve(G_IO_STREAM(client));
    return TRUE;
  }

  void Serve(GIOStream* client) {
    std::string head;
    char c;
    GInputStream* in = g_io_stream_get_input_stream(client);
    while (head.find("\r\n\r\n") == std::string::npos && g_input_stream_read(in, &c, 1, nullptr, nullptr) == 1)
      head += c;
    // The engine may open a connection ahead of need and close it unused: nothing to serve.
    if (head.find(' ') == std::string::npos) return;
    std::string method = head.substr(0, head.find(' '));
    std::string target = head.substr(method.size() + 1, head.find(' ', method.size() + 1) - method.size() - 1);
    int port = m_httpPort;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_requests.push_back(head.substr(0, head.find("\r\n")));
      if (method == "CONNECT") port = m_tunnels.count(target) ? m_tunnels[target] : 0;
    }
    GOutputStream* out = g_io_stream_get_output_stream(client);
    if (method == "CONNECT") {
      Write(out, "HTTP/1.1 200 Connection established\r\n\r\n");
      if (port == 0) return Write(out, "HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n");
    }
    GSocketClient* connector = g_socket_client_new();
    GSocketConnection* upstream = g_socket_client_connect_to_host(connector, "127.0.0.1", port, nullptr, nullptr);
    g_object_unref(connector);
    if (!upstream) return;
    if (method != "CONNECT") Write(g_io_stream_get_output_stream(G_IO_STREAM(upstream)), head);
    Splice(client, G_IO_STREAM(upstream));
    g_object_unref(upstream);
  }

  static void Write(GOutputStream* out, const std::string& text) {
    g_output_stream_write_all(out, text.data(), text.size(), nullptr, nullptr, nullptr);
  }

  // Both ways until either end closes, then both are closed (a response that ends with its
  // connection ends for the engine too); on this worker thread's own main context.
  static void Splice(GIOStream* a, GIOStream* b) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    bool done = false;
    g_io_stream_splice_async(
        a, b, GIOStreamSpliceFlags(G_IO_STREAM_SPLICE_CLOSE_STREAM1 | G_IO_STREAM_SPLICE_CLOSE_STREAM2),
        G_PRIORITY_DEFAULT, nullptr, [](GObject*, GAsyncResult*, gpointer data) { *static_cast<bool*>(data) = true; },
        &done);
    while (!done) g_main_context_iteration(context, TRUE);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  int m_httpPort;
  int m_port = 0;
  GSocketService* m_service = nullptr;
  mutable std::mutex m_mutex;
  std::map<std::string, int> m_tunnels;
  std::vector<std::string> m_requests;
};

class AddressBarTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::SetRegistryKey("Merrowind", "AddressBarTest");
    server.Page("/a", Page("Page A"));
    server.Page("/b", Page("Page B"));
    server.Page("http://plain.test/", Page("Plain example"));
    server.Page("http://badcert.example/", Page("Should not be asked for"));
    server.Route("/slow", [](const HttpRequest&) {
      HttpResponse response;
      response.chunks = {"<html><head><title>Slow</title></head><body>", std::string(2000, ' '), "</body></html>"};
      response.chunkDelayMs = 20000;
      return response;
    });
    server.Route("/archive.zip", [](const HttpRequest&) {
      HttpResponse response;
      response.contentType = "application/zip";
      response.chunks = {std::string(4096, 'z')};
      return response;
    });
    // The frame moves itself once, then tells the page it has.
    server.Page("/framed", Page("Framed", "<iframe src='/inner?n=1' width=400 height=80></iframe>"));
    server.Page("/inner", Page("Inner",
                               "<script>if (location.search == '?n=1') setTimeout(function () {"
                               " location.href = '/inner?n=2'; }, 200);"
                               " else parent.document.title = 'Frame moved';</script>"));
  }

  // Sets the search page in the profile the program's windows read.
  static void SetSearchAddress(const std::string& searchAddress) {
    CQuorvaneApp::ChooseProfile();
    ASSERT_TRUE(platform::WriteProfileString(kSettingsSection, kSearchAddress, searchAddress));
  }
  // None is left for the next test.
  void TearDown() override { SetSearchAddress(""); }

  // Waits until the window is on url and has stopped loading there.
  static void Loaded(BrowserWindow& window, const std::string& url) { ASSERT_TRUE(window.WaitForLoad(url)) << url; }

  // The addresses of the page loads that the window's control starts, in order, while it lives.
  struct PageLoadStarts {
    explicit PageLoadStarts(BrowserWindow& window) {
      window.View().Browser().signal_page_load().connect([this](CWebBrowser2::PageLoad load, const std::string& url) {
        if (load == CWebBrowser2::PageLoad::Started) urls.push_back(url);
      });
    }
    bool Has(const std::string& url) const { return std::find(urls.begin(), urls.end(), url) != urls.end(); }
    std::vector<std::string> urls;
  };

  static bool Loading(BrowserWindow& window) {
    return webkit_web_view_is_loading(EngineViewOf(window.View().Browser()));
  }

  TestHttpServer server;
};

TEST_F(AddressBarTest, LocalHostsGoOverHttp) {
  std::string port = std::to_string(server.Port());
  BrowserWindow window("127.0.0.1:" + port + "/a");
  Loaded(window, server.Url("/a"));
  window.TypeAndGo("localhost:" + port + "/b");
  Loaded(window, "http://localhost:" + port + "/b");
  EXPECT_EQ(window.Address(), "http://localhost:" + port + "/b");
}

TEST_F(AddressBarTest, OtherHostsTryHttpsFirstThenHttp) {
  BrowserWindow window(server.Url("/a"));
  Loaded(window, server.Url("/a"));
  TestProxy proxy(server.Port());
  window.TypeAndGo("plain.test");
  Loaded(window, "http://plain.test/");
  EXPECT_TRUE(window.WaitForTitle("Plain example -- Quorvane (TM)"));
  EXPECT_EQ(window.Address(), "http://plain.test/");
  EXPECT_EQ(window.View().GetLastURL(), "http://plain.test/");
  std::vector<std::string> requests = proxy.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front(), "CONNECT plain.test:443 HTTP/1.1");
}

TEST_F(AddressBarTest, ABadCertificateNeverFallsBack) {
  SelfSignedServer tls;
  ASSERT_GT(tls.Port(), 0) << "no self-signed certificate could be made and served";
  BrowserWindow window(server.Url("/a"));
  Loaded(window, server.Url("/a"));
  TestProxy proxy(server.Port());
  proxy.Tunnel("badcert.example:443", tls.Port());
  window.TypeAndGo("badcert.example");
  ASSERT_TRUE(window.WaitForTitle("Certificate error -- Quorvane (TM)"));
  EXPECT_EQ(server.CountRequests("http://badcert.example/"), 0);
  EXPECT_EQ(window.Address(), "https://badcert.example/");
}

TEST_F(AddressBarTest, AFileNamedRelativeToTheCurrentFolderOpens) {
  std::string folder = MakeTempFolder("typed-files");
  WriteTextFile(folder + "/page2.html", Page("Page two"));
  WriteTextFile(folder + "/50% #1.html", Page("Odd name"));
  gchar* previous = g_get_current_dir();
  ASSERT_EQ(chdir(folder.c_str()), 0);
  {
    BrowserWindow window("page2.html");
    EXPECT_TRUE(window.WaitForTitle("Page two -- Quorvane (TM)"));
    EXPECT_EQ(window.Address(), "file://" + folder + "/page2.html");
    window.TypeAndGo("50% #1.html");
    EXPECT_TRUE(window.WaitForTitle("Odd name -- Quorvane (TM)"));
  }
  EXPECT_EQ(chdir(previous), 0);
  g_free(previous);
}

// Words go to the search page the profile names: at once when they cannot be an address, after
// asking the resolver when one word may name a host; a word it finds is that host. The first page
// given at start-up is taken as typed.
TEST_F(AddressBarTest, WordsAreSearchedAndAWordTheResolverFindsIsAHost) {
  server.Route("/search", [](const HttpRequest& request) {
    HttpResponse response;
    response.chunks = {Page("Search " + QueryValue(request.path, "q"))};
    return response;
  });
  SetSearchAddress(server.Url("/search?q=%s"));
  BrowserWindow window("python tutorial");
  PageLoadStarts starts(window);
  ASSERT_TRUE(window.WaitForTitle("Search python%20tutorial -- Quorvane (TM)"));
  EXPECT_EQ(window.Address(), server.Url("/search?q=python%20tutorial"));
  // A name reserved never to resolve.
  window.TypeAndGo("invalid");
  ASSERT_TRUE(window.WaitForTitle("Search invalid -- Quorvane (TM)"));
  window.TypeAndGo("localhost");
  ASSERT_TRUE(RunUntil([&] { return starts.Has("http://localhost/"); }));
  EXPECT_EQ(server.CountRequests("/search?q=localhost"), 0);
}

// No search page stored, or one the program cannot use (said in the trace): words go to the
// default search page (here to the test's proxy, which never reaches it).
TEST_F(AddressBarTest, AnUnusableSearchAddressGivesWayToTheDefault) {
  BrowserWindow window(server.Url("/a"));
  Loaded(window, server.Url("/a"));
  TestProxy proxy(server.Port());
  PageLoadStarts starts(window);
  TraceCapture trace;
  for (const char* stored : {"", "ftp://127.0.0.1/?q=%s", "https://127.0.0.1/?q="}) {
    SetSearchAddress(stored);
    starts.urls.clear();
    window.TypeAndGo("python tutorial");
    EXPECT_TRUE(RunUntil([&] { return starts.Has("https://duckduckgo.com/?q=python%20tutorial"); })) << stored;
    auto said = [&](const std::string& text) {
      return std::any_of(trace.Lines().begin(), trace.Lines().end(),
                         [&](const std::string& line) { return line.find(text) != line.npos; });
    };
    EXPECT_EQ(said(std::string("SearchAddress \"") + stored + "\""), *stored != '\0') << stored;
    window.Command("stop");
  }
}

TEST_F(AddressBarTest, StopGivesTheFieldBackToThePageOnScreen) {
  BrowserWindow window(server.Url("/a"));
  Loaded(window, server.Url("/a"));
  window.TypeAndGo(server.Url("/slow"));
  ASSERT_TRUE(RunUntil([&] { return window.View().GetLastURL() == server.Url("/slow"); }));
  EXPECT_EQ(window.Address(), server.Url("/slow"));
  window.Command("stop");
  ASSERT_TRUE(RunUntil([&] { return !Loading(window); }));
  EXPECT_EQ(window.Address(), server.Url("/a"));
  EXPECT_EQ(window.View().GetLastURL(), server.Url("/a"));
  EXPECT_EQ(window.EngineUri(), server.Url("/a"));
}

TEST_F(AddressBarTest, WhatTheUserTypesSinceStaysWhenTheLoadNeverCommits) {
  BrowserWindow window(server.Url("/a"));
  Loaded(window, server.Url("/a"));
  window.TypeAndGo(server.Url("/slow"));
  // The load has started (the last URL follows it) before the user types.
  ASSERT_TRUE(RunUntil([&] { return window.View().GetLastURL() == server.Url("/slow"); }));
  window.Frame().AddressField().set_text("half typ");
  window.Command("stop");
  ASSERT_TRUE(RunUntil([&] { return !Loading(window); }));
  EXPECT_EQ(window.Address(), "half typ");
  EXPECT_EQ(window.View().GetLastURL(), server.Url("/a"));
}

TEST_F(AddressBarTest, AResponseTheEngineCannotShowLeavesTheFieldOnThePage) {
  BrowserWindow window(server.Url("/a"));
  Loaded(window, server.Url("/a"));
  window.TypeAndGo(server.Url("/archive.zip"));
  ASSERT_TRUE(RunUntil([&] { return server.CountRequests("/archive.zip") > 0; }));
  ASSERT_TRUE(RunUntil([&] { return !Loading(window) && window.Address() == server.Url("/a"); }));
  EXPECT_EQ(window.View().GetLastURL(), server.Url("/a"));
  EXPECT_EQ(window.Title(), "Page A -- Quorvane (TM)");
}

TEST_F(AddressBarTest, AFrameThatNavigatesItselfNeverReachesTheFieldOrFileNew) {
  LaunchRecorder recorder;
  BrowserWindow window(server.Url("/framed"));
  Loaded(window, server.Url("/framed"));
  window.Frame().AddressField().set_text("typing");
  ASSERT_TRUE(window.WaitForTitle("Frame moved -- Quorvane (TM)"));
  EXPECT_EQ(server.CountRequests("/inner?n=2"), 1);
  EXPECT_EQ(window.Address(), "typing");
  EXPECT_EQ(window.View().GetLastURL(), server.Url("/framed"));
  window.Command("new");
  ASSERT_TRUE(recorder.WaitForLaunches(1));
  EXPECT_EQ(recorder.Launches(),
            (std::vector<Launch>{{std::to_string(platform::SW_SHOWNORMAL), server.Url("/framed")}}));
}

}  // namespace
