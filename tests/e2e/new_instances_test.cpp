// New instances started for real: the built program on the display, found among the running
// processes by its exact argument vector and ended by its id.
#include "new_instances.h"

#include <gtest/gtest.h>

#include "QuorvaneView.h"
#include "e2e_support.h"
#include "http_server.h"
#include "launcher.h"
#include "main_loop.h"
#include "process_tree.h"
#include "spawn_program.h"
#include "test_home.h"
#include "window_manager.h"

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// How many children of pid are zombies, waiting for it to reap them.
int ZombieChildren(int pid) {
  int zombies = 0;
  GDir* proc = g_dir_open("/proc", 0, nullptr);
  while (const gchar* name = proc ? g_dir_read_name(proc) : nullptr) {
    gchar* contents = nullptr;
    if (!g_file_get_contents((std::string("/proc/") + name + "/stat").c_str(), &contents, nullptr, nullptr)) continue;
    std::string stat = contents;
    g_free(contents);
    size_t paren = stat.rfind(')');
    char state = 0;
    int parent = 0;
    if (paren != std::string::npos && sscanf(stat.c_str() + paren + 2, "%c %d", &state, &parent) == 2 &&
        parent == pid && state == 'Z')
      ++zombies;
  }
  if (proc) g_dir_close(proc);
  return zombies;
}

// A page whose title names the case it was asked for: "/echo?n=CASE&...".
HttpResponse Echo(const HttpRequest& request) {
  size_t at = request.path.find("?n=");
  std::string name = at == std::string::npos ? "" : request.path.substr(at + 3, request.path.find('&', at) - at - 3);
  HttpResponse response;
  response.chunks = {"<html><head><title>Echo " + name + "</title></head><body>echo</body></html>"};
  return response;
}

class NewInstancesE2ETest : public testing::Test {
 protected:
  void SetUp() override {
    // The new instances inherit this process's (private) home.
    home = UsePrivateHome();
    launcher.SetProgram(Program());
    server.Route("/echo", Echo);
  }
  void TearDown() override {
    for (int pid : started) EndProcess(pid);
  }

  // Launches the program on url as a window would, and finds the process it started.
  int Launch(const std::string& url, int show) {
    std::optional<platform::Error> failed = launcher.Start(url, show, 0);
    EXPECT_FALSE(failed) << failed->message;
    int pid = WaitForProcess({Program(), url});
    if (pid) started.push_back(pid);
    return pid;
  }

  // Serves a page titled Opener with body at "/opener", starts an instance on it and finds its
  // window; the window's id ("" when none showed) and the instance's id in pid.
  std::string StartOpener(const std::string& body, int* pid) {
    server.Page("/opener", "<html><head><title>Opener</title></head><body style='margin:0'>" + body + "</body></html>");
    *pid = Launch(server.Url("/opener"), platform::SW_SHOWNORMAL);
    return *pid ? WaitForWindowOfProcess(*pid, "Opener -- Quorvane (TM)") : "";
  }

  std::string home;
  Launcher launcher;
  TestHttpServer server;
  std::vector<int> started;
};

TEST_F(NewInstancesE2ETest, EveryUrlArrivesWholeAsTheOnlyArgument) {
  const std::vector<std::string> queries = {
      "a b  c",
      "say \"hi\" and 'bye'",
      "$HOME $(id) ${PATH}",
      "`id` `uname -a`",
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE2\x82\xAC",
      "x/RegServer",
      "x -UnregServer",
      std::string(8192, 'q'),
  };
  for (size_t i = 0; i < queries.size(); ++i) {
    std::string pathAndQuery = "/echo?n=" + std::to_string(i) + "&q=" + queries[i];
    std::string url = server.Url(pathAndQuery);
    int pid = Launch(url, platform::SW_SHOWNORMAL);
    ASSERT_NE(pid, 0) << url;
    EXPECT_EQ(ProcessArguments(pid), (std::vector<std::string>{Program(), url}));
    // Its window shows that page: the case's title, fetched with the whole query.
    EXPECT_NE(WaitForWindowOfProcess(pid, "Echo " + std::to_string(i) + " -- Quorvane (TM)"), "") << url;
    bool fetched = false;
    for (const HttpRequest& request : server.Requests()) {
      gchar* path = g_uri_unescape_string(request.path.c_str(), nullptr);
      fetched = fetched || (path && path == pathAndQuery);
      g_free(path);
    }
    EXPECT_TRUE(fetched) << url;
    EndProcess(pid);
  }
  // None of them took its URL for a registration switch.
  EXPECT_FALSE(g_file_test((home + "/data/quorvane/registry").c_str(), G_FILE_TEST_EXISTS));
  EXPECT_FALSE(g_file_test((home + "/data/dbus-1/services").c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(NewInstancesE2ETest, MinimisedAndNormalStartsOnTheRealWindow) {
  WindowManager manager;
  bool managed = WindowManager::Running();
  int minimised = Launch(server.Url("/echo?n=min"), platform::SW_MINIMIZE);
  // No URL: the normal window shows the home page.
  int normal = Launch("", platform::SW_SHOWNORMAL);
  ASSERT_NE(minimised, 0);
  ASSERT_NE(normal, 0);
  // The minimised window asks for it before it is first mapped, and stays so once its page is in.
  std::string minimisedWindow = WaitForWindowOfProcess(minimised, "Echo min -- Quorvane (TM)");
  std::string normalWindow = WaitForWindowOfProcess(normal, "Quorvane");
  ASSERT_NE(minimisedWindow, "");
  ASSERT_NE(normalWindow, "");
  EXPECT_TRUE(Contains(WindowProperty(minimisedWindow, "WM_HINTS"), "Initial state is Iconic State"));
  EXPECT_TRUE(Contains(WindowProperty(normalWindow, "WM_HINTS"), "Initial state is Normal State"));
  if (!managed) GTEST_SKIP() << "no window manager to report WM_STATE";
  EXPECT_TRUE(RunUntil([&] { return Contains(WindowProperty(minimisedWindow, "WM_STATE"), "window state: Iconic"); }));
  EXPECT_TRUE(RunUntil([&] { return Contains(WindowProperty(normalWindow, "WM_STATE"), "window state: Normal"); }));
  EXPECT_TRUE(Contains(RunAndRead({"xprop", "-id", minimisedWindow, "_NET_WM_STATE"}), "_NET_WM_STATE_HIDDEN"));
}

TEST_F(NewInstancesE2ETest, APopupOpensAsAMinimisedWindowOfItsOwn) {
  int opener = 0;
  std::string window =
      StartOpener("<a href='/echo?n=popup' target=_blank style='position:fixed;inset:0'>pop</a>", &opener);
  ASSERT_NE(window, "");
  // The link covers the page: a click in the middle of the window follows it.
  RunAndRead({"xdotool", "mousemove", "--window", window, "400", "400", "click", "1"});
  // The opener launched the program itself, by its real path.
  int popup = WaitForProcess({Program(), server.Url("/echo?n=popup")});
  ASSERT_NE(popup, 0);
  started.push_back(popup);
  std::string popupWindow = WaitForWindowOfProcess(popup, "Echo popup -- Quorvane (TM)");
  ASSERT_NE(popupWindow, "");
  EXPECT_TRUE(Contains(WindowProperty(popupWindow, "WM_HINTS"), "Initial state is Iconic State"));
  // The opener stayed on its page, and has no child of the launch left to reap.
  EXPECT_FALSE(WindowsOfProcess(opener, "Opener -- Quorvane (TM)").empty());
  EXPECT_EQ(ZombieChildren(opener), 0);
  // Killing the opener leaves the new window alone.
  EndProcess(opener);
  EXPECT_FALSE(FindProcesses({Program(), server.Url("/echo?n=popup")}).empty());
  // Asked of that window alone: a search of every window can fail on the opener's, as they go.
  EXPECT_TRUE(Contains(WindowProperty(popupWindow, "WM_NAME"), "Echo popup -- Quorvane (TM)"));
}

// Each pop-up reaches the server once, from the instance that shows it, however the page opens
// it; once that instance has gone, nothing of the pop-up runs on in the window that opened it.
TEST_F(NewInstancesE2ETest, EachPopupIsRequestedOnceByTheInstanceThatShowsIt) {
  server.Page("/pinger",
              "<html><head><title>Pinger</title></head><body>"
              "<script>setInterval(() => fetch('/ping'), 100)</script></body></html>");
  // Every click on the page opens the next pop-up, each in its own way.
  int opener = 0;
  std::string window = StartOpener(
      "<a id=blank href='/echo?n=blank' target=_blank></a>"
      "<form id=form method=post action='/echo?n=posted' target=_blank><input name=q value=posted></form>"
      "<div style='position:fixed;inset:0' onclick='steps[clicks++]()'></div>"
      "<script>let clicks = 0; const steps = [() => window.open('/echo?n=open'),"
      " () => document.getElementById('blank').click(), () => document.getElementById('form').submit(),"
      " () => window.open('/pinger')];</script>",
      &opener);
  ASSERT_NE(window, "");
  struct Case {
    std::string path, caption;
  };
  int popup = 0;
  for (const Case& c : {Case{"/echo?n=open", "Echo open"}, Case{"/echo?n=blank", "Echo blank"},
                        Case{"/echo?n=posted", "Echo posted"}, Case{"/pinger", "Pinger"}}) {
    // Without a window manager the earlier pop-ups' windows may lie on top of the opener.
    RunAndRead({"xdotool", "windowraise", window, "mousemove", "--window", window, "400", "400", "click", "1"});
    popup = WaitForProcess({Program(), server.Url(c.path)});
    std::string asked;
    for (const HttpRequest& request : server.Requests()) asked += " " + request.method + " " + request.path;
    ASSERT_NE(popup, 0) << c.path << "; the server was asked for:" << asked;
    started.push_back(popup);
    ASSERT_NE(WaitForWindowOfProcess(popup, c.caption + " -- Quorvane (TM)"), "") << c.path;
    EXPECT_EQ(server.CountRequests(c.path), 1) << c.path;
  }
  // The form's new window was asked for its address alone, never posted to.
  for (const HttpRequest& request : server.Requests()) EXPECT_EQ(request.method, "GET") << request.path;

  // The pop-up pings from its own window; when that instance and its engine have gone, the
  // pinging ends.
  ASSERT_TRUE(RunUntil([&] { return server.CountRequests("/ping") > 0; }));
  std::vector<int> helpers = DescendantProcesses(popup);
  EndProcess(popup);
  for (int helper : helpers) EndProcess(helper);
  int pings = server.CountRequests("/ping");
  EXPECT_FALSE(RunUntil([&] { return server.CountRequests("/ping") > pings; }, 3000));
  EXPECT_TRUE(Contains(WindowProperty(window, "WM_NAME"), "Opener -- Quorvane (TM)"));
}

// A path given on the command line opens that file, whatever "%", "#" and "?" it holds; the files
// that an unescaped URL would name instead are there too, with titles of their own.
TEST_F(NewInstancesE2ETest, APathWithPercentHashAndQuestionMarkOpensThatFile) {
  std::string folder = MakeTempFolder("paths");
  auto page = [](const std::string& title) { return "<html><head><title>" + title + "</title></head></html>"; };
  WriteTextFile(folder + "/x%41 #1?.html", page("Escaped file"));
  WriteTextFile(folder + "/xA #1?.html", page("Wrong file"));
  WriteTextFile(folder + "/x%41 ", page("Wrong file"));
  RunningInstance instance({folder + "/x%41 #1?.html"});
  EXPECT_TRUE(instance.WaitForWindow("Escaped file -- Quorvane (TM)", server));
  EXPECT_TRUE(FindWindows("Wrong file").empty());
}

}  // namespace
