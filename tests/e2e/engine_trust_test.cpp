// The engine people can trust, as the built program runs it: web data shared by every instance,
// web content in the sandbox, a clear message where the sandbox cannot start, our start page.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "e2e_support.h"
#include "http_server.h"
#include "main_loop.h"
#include "process_tree.h"
#include "sandbox_check.h"
#include "test_home.h"

namespace {

constexpr const char* kStartCaption = "Welcome to Quorvane -- Quorvane (TM)";

// Waits for a window with the caption that belongs to this instance, not to one that went before.
bool WaitForOwnWindow(RunningInstance& instance, const std::string& caption, TestHttpServer& server) {
  std::string pid = "= " + std::to_string(instance.Pid());
  gint64 nextLook = 0;
  return RunUntil(
      [&] {
        if (g_get_monotonic_time() < nextLook) return false;
        nextLook = g_get_monotonic_time() + 100000;
        for (const auto& window : FindWindows(caption))
          if (WindowProperty(window, "_NET_WM_PID").find(pid) != std::string::npos) return true;
        return false;
      },
      60000);
}

int FolderMode(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
}

TEST(EngineTrust, PersistentCookieOfOneInstanceIsSentByTheNext) {
  TestHttpServer server;
  server.Route("/login", [](const HttpRequest&) {
    HttpResponse response;
    response.headers = {{"Set-Cookie", "session=kept; Max-Age=3600; Path=/"}};
    response.chunks = {"<html><head><title>Logged in</title></head><body>in</body></html>"};
    return response;
  });
  server.Page("/check", "<html><head><title>Checked</title></head><body>checked</body></html>");
  std::string home = MakeTempFolder("home");

  RunningInstance first({server.Url("/login")}, {}, home);
  ASSERT_TRUE(first.WaitForWindow("Logged in -- Quorvane (TM)", server));
  std::string cookies = home + "/data/quorvane/cookies.sqlite";
  ASSERT_TRUE(RunUntil([&] { return ReadTextFile(cookies).find("session") != std::string::npos; }));

  RunningInstance second({server.Url("/check")}, {}, home);
  ASSERT_TRUE(second.WaitForWindow("Checked -- Quorvane (TM)", server));
  bool sent = false;
  for (const auto& request : server.Requests())
    if (request.path == "/check" && request.headers.count("cookie"))
      sent = sent || request.headers.at("cookie").find("session=kept") != std::string::npos;
  EXPECT_TRUE(sent);
  EXPECT_EQ(FolderMode(home + "/data/quorvane"), 0700);
  EXPECT_EQ(FolderMode(home + "/cache/quorvane"), 0700);
}

TEST(EngineTrust, BareStartShowsTheStartPageWithWebContentInTheSandbox) {
  TestHttpServer server;
  RunningInstance instance({});
  ASSERT_TRUE(WaitForOwnWindow(instance, kStartCaption, server));
  EXPECT_TRUE(RunUntil([&] {
    for (int pid : DescendantsRunning(instance.Pid(), "bwrap"))
      if (ProcessCommandLine(pid).find("WebKitWebProcess") != std::string::npos) return true;
    return false;
  }));
}

TEST(EngineTrust, WebContentSeesOfTheUsersCacheOnlyOurFolder) {
  if (platform::CheckSandbox() != platform::SandboxVerdict::Ready) GTEST_SKIP() << "no sandbox for web content here";
  TestHttpServer server;
  std::string home = MakeTempFolder("home");
  WriteTextFile(home + "/cache/another-program/secret", "not for web pages");
  RunningInstance instance({}, {}, home);
  ASSERT_TRUE(WaitForOwnWindow(instance, kStartCaption, server));
  int webProcess = 0;
  ASSERT_TRUE(RunUntil([&] {
    std::vector<int> found = DescendantsRunning(instance.Pid(), "WebKitWebProcess");
    webProcess = found.empty() ? 0 : found.front();
    return webProcess != 0;
  }));
  // The file system as the web process sees it.
  std::string root = "/proc/" + std::to_string(webProcess) + "/root";
  if (!g_file_test((root + "/usr").c_str(), G_FILE_TEST_IS_DIR)) GTEST_SKIP() << "cannot look into " << root;
  EXPECT_TRUE(g_file_test((home + "/cache/another-program/secret").c_str(), G_FILE_TEST_EXISTS));
  EXPECT_FALSE(g_file_test((root + home + "/cache/another-program").c_str(), G_FILE_TEST_EXISTS));
  EXPECT_TRUE(g_file_test((root + home + "/cache/quorvane").c_str(), G_FILE_TEST_IS_DIR));
  // What stays of the cache folder: ours, and what the engine itself binds (its bus proxies where
  // there is no runtime folder, the font cache), never another program's.
  GDir* cache = g_dir_open((root + home + "/cache").c_str(), 0, nullptr);
  ASSERT_NE(cache, nullptr);
  for (const char* name = g_dir_read_name(cache); name; name = g_dir_read_name(cache))
    EXPECT_TRUE(std::string(name) == "quorvane" || std::string(name) == "webkitgtk" ||
                std::string(name) == "fontconfig")
        << name;
  g_dir_close(cache);
}

TEST(EngineTrust, InstanceStartedOnTheStartPageShowsIt) {
  TestHttpServer server;
  RunningInstance instance({"quorvane://start/"});
  EXPECT_TRUE(WaitForOwnWindow(instance, kStartCaption, server));
}

TEST(EngineTrust, SandboxThatCannotStartIsAClearErrorNotAnAbort) {
  // The program runs in a mount namespace where what the sandbox needs is hidden.
  if (RunProgramToEnd("/usr/bin/bwrap", {"--dev-bind", "/", "/", "/usr/bin/true"}).exitStatus != 0)
    GTEST_SKIP() << "bubblewrap cannot run here to hide what the sandbox needs";
  // The helpers become files that cannot run.
  for (const char* helper : {"/usr/bin/bwrap", "/usr/bin/xdg-dbus-proxy"}) {
    ProcessResult result =
        RunProgramToEnd("/usr/bin/bwrap", {"--dev-bind", "/", "/", "--ro-bind", "/dev/null", helper, QUORVANE_BINARY});
    EXPECT_NE(result.exitStatus, -1) << helper << ": killed, not ended";
    EXPECT_NE(result.exitStatus, 0) << helper;
    EXPECT_NE(result.standardError.find("apt install bubblewrap"), std::string::npos) << result.standardError;
    EXPECT_NE(result.standardError.find("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1"), std::string::npos);
  }
}

}  // namespace
