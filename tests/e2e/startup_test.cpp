// The built program as a user starts it: its window found on the display by its caption.
#include <gtest/gtest.h>
#include <sys/stat.h>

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
