// One web session across instances, each a real process with its own engine: a log-in made in
// one window reaches the windows it opens and those already open, and nothing else can reach it.
#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "MainFrm.h"
#include "QuorvaneView.h"
#include "browser_window.h"
#include "cookie_state.h"
#include "e2e_support.h"
#include "http_server.h"
#include "main_loop.h"
#include "new_instances.h"
#include "process_tree.h"
#include "spawn_program.h"
#include "test_home.h"

namespace {

std::string Caption(const std::string& title) { return title + " -- Quorvane (TM)"; }

// Presses keys in another process's window. The keyboard is given to it first: a window of the
// test process may have taken it and gone since.
void PressKeysIn(const std::string& window, const std::string& keys) {
  RunAndRead({"xdotool", "windowraise", window, "windowfocus", window, "mousemove", "--window", window, "300", "300",
              "key", keys});
}

void ClickIn(const std::string& window) {
  RunAndRead({"xdotool", "windowraise", window, "mousemove", "--window", window, "400", "400", "click", "1"});
}

// Every regular file below folder whose bytes contain text (a FIFO that another test left in the
// shared test root would hold the read up for ever).
std::vector<std::string> FilesContaining(const std::string& folder, const std::string& text) {
  std::vector<std::string> found;
  GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
  while (const gchar* name = dir ? g_dir_read_name(dir) : nullptr) {
    std::string path = folder + "/" + name;
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK)) continue;
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
      auto inner = FilesContaining(path, text);
      found.insert(found.end(), inner.begin(), inner.end());
    } else if (g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR) &&
               ReadTextFile(path).find(text) != std::string::npos) {
      found.push_back(path);
    }
  }
  if (dir) g_dir_close(dir);
  return found;
}

class SharedSessionE2ETest : public testing::Test {
 protected:
  void SetUp() override {
    root = UsePrivateHome();
    home = MakeTempFolder("home");
    secret = AddLogInSite(server);
    // A page whose every click opens a pop-up.
    server.Route("/opener", [this](const HttpRequest& request) {
      HttpResponse response;
      response.chunks = {"<html><head><title>Opener " + User(request) +
                         "</title></head><body><a href='/whoami' target=_blank "
                         "style='position:fixed;inset:0'>pop</a></body></html>"};
      return response;
    });
  }
  void TearDown() override {
    for (int pid : launched) EndProcess(pid);
  }

  std::string User(const HttpRequest& request) const { return LoggedInUser(request, secret); }

  // Starts an instance of the shared home on path; its window with title, or "" when none showed.
  std::string Start(std::unique_ptr<RunningInstance>& instance, const std::string& path, const std::string& title) {
    instance = std::make_unique<RunningInstance>(std::vector<std::string>{server.Url(path)}, Environment{}, home);
    return WaitForWindowOfProcess(instance->Pid(), Caption(title));
  }

  // The instance an instance launched on path, and its window once it shows title.
  std::string Launched(const std::string& path, const std::string& title, int* pid = nullptr) {
    int found = WaitForProcess({Program(), server.Url(path)});
    if (!found) return "";
    launched.push_back(found);
    if (pid) *pid = found;
    return WaitForWindowOfProcess(found, Caption(title));
  }

  // Refreshes the window until its title is title (a change reaches other instances within a
  // moment, not at once); false when it never does.
  bool RefreshUntil(int pid, const std::string& window, const std::string& title) {
    gint64 nextRefresh = 0;
    int before = server.CountRequests("/whoami");
    bool shown = RunUntil(
        [&] {
          if (g_get_monotonic_time() < nextRefresh) return false;
          nextRefresh = g_get_monotonic_time() + 1000000;
          if (!WindowsOfProcess(pid, Caption(title)).empty()) return true;
          PressKeysIn(window, "F5");
          return false;
        },
        30000);
    EXPECT_TRUE(shown) << "refreshed " << server.CountRequests("/whoami") - before << " times";
    return shown;
  }

  std::string root, home, secret;
  TestHttpServer server;
  std::vector<int> launched;
};

TEST_F(SharedSessionE2ETest, WindowsOpenedAfterALogInArriveLoggedIn) {
  std::unique_ptr<RunningInstance> first;
  std::string window = Start(first, "/login?next=opener", "Opener alice");
  ASSERT_NE(window, "");

  // File > New opens the page on show in a new instance, whose first request carries the cookie.
  PressKeysIn(window, "ctrl+n");
  int fromNew = 0;
  EXPECT_NE(Launched("/opener", "Opener alice", &fromNew), "");
  EXPECT_EQ(server.CountRequests("/login?next=opener"), 1);

  // A pop-up (target=_blank) likewise.
  ClickIn(window);
  int popup = 0;
  EXPECT_NE(Launched("/whoami", "Who: alice", &popup), "");

  // The session cookie's value is in no file, no argument vector and no environment of any
  // instance or of the engine's processes.
  EXPECT_EQ(FilesContaining(root, secret), std::vector<std::string>{});
  std::vector<int> processes{first->Pid(), fromNew, popup};
  for (int pid : std::vector<int>(processes)) {
    auto helpers = DescendantProcesses(pid);
    processes.insert(processes.end(), helpers.begin(), helpers.end());
  }
  for (int pid : processes) {
    for (const char* part : {"cmdline", "environ"}) {
      std::string text = ReadTextFile("/proc/" + std::to_string(pid) + "/" + part);
      EXPECT_EQ(text.find(secret), std::string::npos) << pid << " " << part;
      EXPECT_EQ(text.find("sid="), std::string::npos) << pid << " " << part;
    }
  }
}

// The launch from a window of this test process, started as the program starts: with "New Window"
// checked, a navigation opens in a real instance, handed the session by the window.
TEST_F(SharedSessionE2ETest, TheNewWindowBoxOpensLoggedIn) {
  SetLaunchProgramOfNewWindows(Program());
  {
    BrowserWindow window(server.Url("/login?next=whoami"));
    ASSERT_TRUE(window.WaitForTitle(Caption("Who: alice")));
    window.Frame().NewWindowBox().set_active(true);
    window.TypeAndGo(server.Url("/whoami?n=box"));
    EXPECT_NE(Launched("/whoami?n=box", "Who: alice"), "");
  }
  SetLaunchProgramOfNewWindows("");
}

TEST_F(SharedSessionE2ETest, ALogInAndALogOutReachAWindowAlreadyOpen) {
  std::unique_ptr<RunningInstance> open, other;
  std::string openWindow = Start(open, "/whoami", "Who: nobody");
  ASSERT_NE(openWindow, "");
  std::string otherWindow = Start(other, "/login?next=whoami", "Who: alice");
  ASSERT_NE(otherWindow, "");
  EXPECT_TRUE(RefreshUntil(open->Pid(), openWindow, "Who: alice"));

  // The whole page of the other window is a link to the log-out.
  ClickIn(otherWindow);
  ASSERT_NE(WaitForWindowOfProcess(other->Pid(), Caption("Who: nobody")), "");
  EXPECT_TRUE(RefreshUntil(open->Pid(), openWindow, "Who: nobody"));
}

TEST_F(SharedSessionE2ETest, AKilledOrStoppedPeerLeavesTheOthersInStep) {
  std::unique_ptr<RunningInstance> open, stopped, killed;
  std::string openWindow = Start(open, "/whoami", "Who: nobody");
  ASSERT_NE(openWindow, "");
  ASSERT_NE(Start(stopped, "/whoami", "Who: nobody"), "");
  ASSERT_NE(Start(killed, "/whoami", "Who: nobody"), "");
  // One peer hangs (never reads again), one dies as the log-in is being exchanged.
  kill(stopped->Pid(), SIGSTOP);
  auto otherInstance = std::make_unique<RunningInstance>(std::vector<std::string>{server.Url("/login?next=whoami")},
                                                         Environment{}, home);
  ASSERT_TRUE(RunUntil([&] { return server.CountRequests("/login?next=whoami") > 0; }));
  kill(killed->Pid(), SIGKILL);
  std::string otherWindow = WaitForWindowOfProcess(otherInstance->Pid(), Caption("Who: alice"));
  ASSERT_NE(otherWindow, "");
  EXPECT_TRUE(RefreshUntil(open->Pid(), openWindow, "Who: alice"));
  // And the next change still travels.
  ClickIn(otherWindow);
  EXPECT_TRUE(RefreshUntil(open->Pid(), openWindow, "Who: nobody"));
  kill(stopped->Pid(), SIGCONT);
}

TEST_F(SharedSessionE2ETest, TwoChangesAtTheSameMomentConverge) {
  // Both pages wait for one answer of the server, set their own colour at once when it comes, and
  // then keep reporting the colour they see.
  std::mutex mutex;
  bool go = false;
  std::map<std::string, std::string> seen;
  server.Route("/go", [&](const HttpRequest&) {
    while (true) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (go) break;
      }
      g_usleep(1000);
    }
    HttpResponse response;
    response.contentType = "text/plain";
    response.chunks = {"go"};
    return response;
  });
  server.Route("/seen", [&](const HttpRequest& request) {
    std::lock_guard<std::mutex> lock(mutex);
    seen[QueryValue(request.path, "me")] = QueryValue(request.path, "colour");
    return HttpResponse{};
  });
  server.Route("/race", [](const HttpRequest& request) {
    std::string me = QueryValue(request.path, "me");
    HttpResponse response;
    response.chunks = {"<html><head><title>Race " + me +
                       "</title></head><body><script>"
                       "const colour = () => (document.cookie.match(/colour=(\\w+)/) || [, 'none'])[1];"
                       "fetch('/ready?me=" +
                       me +
                       "');"
                       "fetch('/go').then(() => { document.cookie = 'colour=" +
                       me +
                       "; path=/';"
                       " setInterval(() => fetch('/seen?me=" +
                       me +
                       "&colour=' + colour()), 200); });"
                       "</script></body></html>"};
    return response;
  });
  std::unique_ptr<RunningInstance> red, blue;
  ASSERT_NE(Start(red, "/race?me=red", "Race red"), "");
  ASSERT_NE(Start(blue, "/race?me=blue", "Race blue"), "");
  ASSERT_TRUE(
      RunUntil([&] { return server.CountRequests("/ready?me=red") + server.CountRequests("/ready?me=blue") == 2; }));
  {
    std::lock_guard<std::mutex> lock(mutex);
    go = true;
  }
  // Both end with one colour, the same, whichever change each saw first.
  auto agreed = [&] {
    std::lock_guard<std::mutex> lock(mutex);
    return seen.size() == 2 && seen["red"] == seen["blue"] && seen["red"] != "none";
  };
  EXPECT_TRUE(RunUntil(agreed, 30000));
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(seen["red"], seen["blue"]);
}

// The instances' socket speaks the session interface to authenticated peers of the user alone: a
// process that connects and writes anything else is dropped without a word.
TEST_F(SharedSessionE2ETest, AConnectionThatDoesNotAuthenticateIsRefused) {
  std::unique_ptr<RunningInstance> instance;
  std::string window = Start(instance, "/login?next=whoami", "Who: alice");
  ASSERT_NE(window, "");
  std::string folder = root + "/runtime/quorvane";
  std::string socketPath;
  ASSERT_TRUE(RunUntil([&] {
    GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
    while (const gchar* name = dir ? g_dir_read_name(dir) : nullptr)
      if (g_str_has_prefix(name, (std::to_string(instance->Pid()) + "-").c_str())) socketPath = folder + "/" + name;
    if (dir) g_dir_close(dir);
    return !socketPath.empty();
  }));

  // This test program connects and offers a cookie of its own, without authenticating.
  GSocketClient* client = g_socket_client_new();
  g_socket_client_set_timeout(client, 10);
  GSocketAddress* address = g_unix_socket_address_new(socketPath.c_str());
  GSocketConnection* connection = g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), nullptr, nullptr);
  g_object_unref(address);
  g_object_unref(client);
  ASSERT_NE(connection, nullptr);
  std::string frame = "CookiesChanged sid=forged; Domain=127.0.0.1; Path=/\r\n";
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
  g_output_stream_write_all(out, frame.data(), frame.size(), nullptr, nullptr, nullptr);
  // The instance closes the connection without a word: it sends none of its cookies.
  GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
  char buffer[256];
  gssize read = g_input_stream_read(in, buffer, sizeof buffer, nullptr, nullptr);
  EXPECT_LE(read, 0);
  g_object_unref(connection);

  // And its session is still the user's own.
  PressKeysIn(window, "F5");
  ASSERT_TRUE(RunUntil([&] { return server.CountRequests("/whoami") >= 2; }));
  EXPECT_NE(WaitForWindowOfProcess(instance->Pid(), Caption("Who: alice")), "");
  for (const HttpRequest& request : server.Requests()) {
    auto cookie = request.headers.find("cookie");
    if (cookie != request.headers.end()) {
      EXPECT_EQ(cookie->second.find("forged"), std::string::npos);
    }
  }
}

}  // namespace

// A launcher that never hands its cookies over holds back only the first request, and only for
// the time limit: the window comes up at once and the page then loads without them.
TEST_F(SharedSessionE2ETest, ALauncherThatHandsNothingOverHoldsBackOnlyTheFirstRequest) {
  gint64 launchedAt = g_get_monotonic_time();
  platform::Result<int> started = platform::SpawnWithChannel({Program(), server.Url("/whoami")}, HomeEnvironment(home));
  ASSERT_TRUE(started) << started.error().message;
  int channel = *started;
  int pid = WaitForProcess({Program(), server.Url("/whoami")});
  ASSERT_NE(pid, 0);
  launched.push_back(pid);
  EXPECT_NE(WaitForWindowOfProcess(pid, "Quorvane"), "");
  EXPECT_EQ(server.CountRequests("/whoami"), 0) << "the first request left before the cookies could arrive";
  EXPECT_NE(WaitForWindowOfProcess(pid, Caption("Who: nobody")), "");
  std::vector<HttpRequest> requests = server.Requests();
  auto first = std::find_if(requests.begin(), requests.end(), [](const HttpRequest& r) { return r.path == "/whoami"; });
  ASSERT_NE(first, requests.end());
  EXPECT_GE(first->receivedAt - launchedAt, 1900 * G_TIME_SPAN_MILLISECOND)
      << "the first request left before the cookies could arrive";
  close(channel);
}
