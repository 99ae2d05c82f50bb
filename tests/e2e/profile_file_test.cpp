// The profile as the built program meets it at start-up: kept in a dotfiles folder behind a
// symbolic link, or replaced by something that is no file at all.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "e2e_support.h"
#include "new_instances.h"
#include "profile.h"
#include "test_home.h"

namespace {

const std::string kProfileName = "Quorvane (TM)  Copyright (C) 2026 Merrowind.ini";

// A home whose profile folder exists; the profile's path in it.
std::string PrepareHome(const std::string& home) {
  g_mkdir_with_parents((home + "/config/Merrowind").c_str(), 0700);
  return home + "/config/Merrowind/" + kProfileName;
}

}  // namespace

TEST(ProfileFile, ALinkedProfileGetsItsDefaultAtTheLinksTarget) {
  std::string home = MakeTempFolder("home"), target = home + "/dotfiles/quorvane.ini";
  std::string profile = PrepareHome(home);
  ASSERT_EQ(symlink("../../dotfiles/quorvane.ini", profile.c_str()), 0);
  RunningInstance instance({}, {}, home);
  // This instance's window: one that an earlier test left on the display must not pass for it.
  ASSERT_FALSE(WaitForWindowOfProcess(instance.Pid(), "Quorvane").empty());
  EXPECT_TRUE(g_file_test(profile.c_str(), G_FILE_TEST_IS_SYMLINK));
  EXPECT_EQ(platform::Profile(target).GetString("Settings", "OpenNewWindowsMinimized"), "TRUE");
}

TEST(ProfileFile, AFifoInThePlaceOfTheProfileDoesNotHoldUpStartUp) {
  std::string home = MakeTempFolder("home");
  std::string profile = PrepareHome(home);
  ASSERT_EQ(mkfifo(profile.c_str(), 0600), 0);
  RunningInstance instance({}, {}, home);
  EXPECT_FALSE(WaitForWindowOfProcess(instance.Pid(), "Quorvane").empty());
  struct stat status {};
  ASSERT_EQ(lstat(profile.c_str(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
}
