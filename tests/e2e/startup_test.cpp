// The built program as a user starts it: its window found on the display by its caption.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <set>
#include <string>

#include "e2e_support.h"
#include "http_server.h"
#include "test_home.h"

TEST(Startup, ShowsTheCommandLinePageWithItsCaption) {
  TestHttpServer server;
  server.Page("/hello", "<html><head><title>Hello E2E</title></head><body>hi</body></html>");
  RunningInstance instance({server.Url("/hello")});
  EXPECT_TRUE(instance.WaitForWindow("Hello E2E -- Quorvane (TM)", server));
  EXPECT_TRUE(
      g_file_test((instance.Home() + "/config/Merrowind/Quorvane (TM)  Copyright (C) 2026 Merrowind.ini").c_str(),
                  G_FILE_TEST_IS_REGULAR));
}

TEST(Startup, NoDisplayIsAClearErrorNotASilentSuccess) {
  ProcessResult result = RunToEnd({"http://127.0.0.1:1/"}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
  EXPECT_NE(result.exitStatus, 0);
  EXPECT_NE(result.standardError.find("display"), std::string::npos) << result.standardError;
}

// "-h", "--help" and "--version" answer on standard output and end at once, even without a
// display.
TEST(Startup, HelpAndVersionPrintWithoutADisplay) {
  struct Case {
    const char* argument;
    const char* expected;
  } cases[] = {{"--help", "Usage: quorvane [URL]"}, {"-h", "Usage: quorvane [URL]"}, {"--version", "Quorvane 1.1.0"}};
  for (const Case& c : cases) {
    ProcessResult result = RunToEnd({c.argument}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
    EXPECT_EQ(result.exitStatus, 0) << c.argument;
    EXPECT_EQ(result.standardOutput.rfind(c.expected, 0), 0u) << result.standardOutput;
    EXPECT_EQ(result.standardError, "") << c.argument;
  }
}

// A switch the program does not know is a usage error, said on standard error, before any display
// or window (without one, a start that went on would end for want of a display instead).
TEST(Startup, AnUnknownSwitchIsAUsageErrorWithoutAWindow) {
  for (const char* argument : {"-x", "--HELP", "-"}) {
    ProcessResult result = RunToEnd({argument, "http://127.0.0.1:1/"}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
    EXPECT_EQ(result.exitStatus, 2) << argument;
    EXPECT_EQ(result.standardOutput, "") << argument;
    EXPECT_EQ(result.standardError,
              std::string("quorvane: unknown switch ") + argument + "\nTry 'quorvane --help' for how to start it.\n");
  }
}

// An address that is not opened, as the desktop or a shell may hand it over (not valid, a script,
// a device or a FIFO, which the instance must never block on): the user is told why in a page of
// ours, with no box to answer, and the instance keeps its window.
TEST(Startup, ARefusedAddressIsReportedAndTheWindowStays) {
  std::string fifo = MakeTempFolder("startup") + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string address;
    const char* caption;
  } cases[] = {
      {"http://[::1", "Not a valid address -- Quorvane (TM)"},
      {"http://a b", "Not a valid address -- Quorvane (TM)"},
      {"javascript:alert(1)", "Not an address to open -- Quorvane (TM)"},
      {"file:///dev/zero", "Not a file to open -- Quorvane (TM)"},
      {fifo, "Not a file to open -- Quorvane (TM)"},
  };
  for (const Case& c : cases) {
    TestHttpServer server;
    RunningInstance instance({c.address});
    EXPECT_TRUE(instance.WaitForWindow(c.caption, server)) << c.address;
    int status = 0;
    EXPECT_FALSE(instance.WaitForExit(&status, 2000)) << c.address << " ended with " << status;
  }
}

namespace {

// What the folder holds, by name; empty when there is no folder.
std::set<std::string> FolderNames(const std::string& folder) {
  std::set<std::string> names;
  GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
  while (const char* name = dir ? g_dir_read_name(dir) : nullptr) names.insert(name);
  if (dir) g_dir_close(dir);
  return names;
}

}  // namespace

// The signals a session, a terminal or a service manager ends a program with end the instance as
// File > Exit does: it exits with 0 and takes its socket and its engine's folder with it. (The
// engine's sandbox keeps files of its own elsewhere in the runtime folder, after File > Exit too.)
TEST(Startup, EndingSignalsEndTheInstanceAsExitDoesAndLeaveNothingBehind) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    TestHttpServer server;
    server.Page("/page", "<html><head><title>Signalled</title></head><body>hi</body></html>");
    std::string runtime = MakeTempFolder("runtime");
    ASSERT_EQ(g_chmod(runtime.c_str(), 0700), 0);
    RunningInstance instance({server.Url("/page")}, {{"XDG_RUNTIME_DIR", runtime}});
    ASSERT_TRUE(instance.WaitForWindow("Signalled -- Quorvane (TM)", server)) << signal;
    const std::string meeting = runtime + "/quorvane";
    const std::string pid = std::to_string(instance.Pid());
    // The instance's session socket (named by its process and a random part) and its engine folder.
    std::set<std::string> names = FolderNames(meeting);
    std::string socket;
    for (const std::string& name : names)
      if (g_str_has_prefix(name.c_str(), (pid + "-").c_str()) && g_str_has_suffix(name.c_str(), ".sock")) socket = name;
    EXPECT_EQ(names, (std::set<std::string>{socket, "localstorage-" + pid})) << signal;
    EXPECT_FALSE(socket.empty()) << signal;
    ASSERT_EQ(kill(instance.Pid(), signal), 0);
    int status = -1;
    ASSERT_TRUE(instance.WaitForExit(&status)) << signal;
    EXPECT_EQ(status, 0) << signal;
    EXPECT_EQ(FolderNames(meeting), std::set<std::string>{}) << signal;
  }
}

// Without hardware acceleration nothing the window draws uses OpenGL: its own process never loads
// the system's GL driver (a software one is tens of MiB per process and a tenth of a second of
// start-up), while the page still shows.
TEST(Startup, AWindowWithoutAccelerationLeavesTheGLDriverOutOfItsProcess) {
  TestHttpServer server;
  server.Page("/plain", "<html><head><title>Plain</title></head><body>no GL here</body></html>");
  RunningInstance instance({server.Url("/plain")}, {{"QUORVANE_HARDWARE_ACCELERATION", "off"}});
  ASSERT_TRUE(instance.WaitForWindow("Plain -- Quorvane (TM)", server));
  gchar* maps = nullptr;
  ASSERT_TRUE(
      g_file_get_contents(("/proc/" + std::to_string(instance.Pid()) + "/maps").c_str(), &maps, nullptr, nullptr));
  std::string loaded(maps);
  g_free(maps);
  for (const char* driver : {"/dri/", "libGLX_mesa", "libEGL_mesa", "libLLVM"})
    EXPECT_EQ(loaded.find(driver), std::string::npos) << driver << " is mapped";
}
