// The profile as the built program meets it at start-up: kept in a dotfiles folder behind a
// symbolic link, or replaced by something that is no file at all.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "e2e_support.h"
#include "http_server.h"
#include "profile.h"
#include "test_home.h"

namespace {

const std::string kProfileName = "Quorvane (TM)  Copyright (C) 2026 Merrowind.ini";

// A home whose profile folder exists; the profile's path in it.
std::string PrepareHome(const std::string& home) {
  g_mkdir_with_parents((home + "/config/Merrowind").c_str(), 0700);
  return home + "/config/Merrowind/" + kProfileName;
}

// A page whose caption no other test's window has: a window an earlier test left on the display
// must not pass for this instance's.
std::string OwnPage(TestHttpServer& server, const std::string& title) {
  server.Page("/own", "<html><head><title>" + title + "</title></head><body>profile</body></html>");
  return server.Url("/own");
}

}  // namespace

TEST(ProfileFile, ALinkedProfileGetsItsDefaultAtTheLinksTarget) {
  TestHttpServer server;
  std::string home = MakeTempFolder("home"), target = home + "/dotfiles/quorvane.ini";
  std::string profile = PrepareHome(home);
  ASSERT_EQ(symlink("../../dotfiles/quorvane.ini", profile.c_str()), 0);
  RunningInstance instance({OwnPage(server, "Linked profile")}, {}, home);
  ASSERT_TRUE(instance.WaitForWindow("Linked profile -- Quorvane (TM)", server));
  EXPECT_TRUE(g_file_test(profile.c_str(), G_FILE_TEST_IS_SYMLINK));
  EXPECT_EQ(platform::Profile(target).GetString("Settings", "OpenNewWindowsMinimized"), "TRUE");
}

TEST(ProfileFile, AFifoInThePlaceOfTheProfileDoesNotHoldUpStartUp) {
  TestHttpServer server;
  std::string home = MakeTempFolder("home");
  std::string profile = PrepareHome(home);
  ASSERT_EQ(mkfifo(profile.c_str(), 0600), 0);
  RunningInstance instance({OwnPage(server, "Profile in a FIFO")}, {}, home);
  EXPECT_TRUE(instance.WaitForWindow("Profile in a FIFO -- Quorvane (TM)", server));
  struct stat status {};
  ASSERT_EQ(lstat(profile.c_str(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
}
