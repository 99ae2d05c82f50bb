#include "profile.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "test_home.h"

namespace {

std::string NewProfilePath() { return MakeTempFolder("profile") + "/Merrowind/App.ini"; }

int CountFilesStartingWith(const std::string& folder, const std::string& prefix) {
  int count = 0;
  GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
  while (const char* name = dir ? g_dir_read_name(dir) : nullptr) count += std::string(name).rfind(prefix, 0) == 0;
  if (dir) g_dir_close(dir);
  return count;
}

}  // namespace

TEST(Profile, MissingFileSectionOrEntryReadsEmpty) {
  platform::Profile profile(NewProfilePath());
  EXPECT_EQ(profile.GetString("Settings", "OpenNewWindowsMinimized"), "");
  ASSERT_TRUE(profile.WriteString("Other", "Key", "v"));
  EXPECT_EQ(profile.GetString("Settings", "OpenNewWindowsMinimized"), "");
  EXPECT_EQ(profile.GetString("Other", "Missing"), "");
}

TEST(Profile, ValuesReadBackWholeAndOtherEntriesStay) {
  platform::Profile profile(NewProfilePath());
  for (const char* value : {"TRUE", "FALSE", " TRUE", "TRUE ", "", "a=b;c#d", "line\nbreak", "\xc3\xa9"}) {
    ASSERT_TRUE(profile.WriteString("Settings", "OpenNewWindowsMinimized", value));
    EXPECT_EQ(profile.GetString("Settings", "OpenNewWindowsMinimized"), value);
  }
  ASSERT_TRUE(profile.WriteString("Settings", "Other", "kept"));
  ASSERT_TRUE(profile.WriteString("Settings", "OpenNewWindowsMinimized", "FALSE"));
  EXPECT_EQ(profile.GetString("Settings", "Other"), "kept");
}

TEST(Profile, CorruptFileIsKeptAsideBeforeTheFirstWrite) {
  std::string path = NewProfilePath();
  WriteTextFile(path, "this is [not an ini file\n\x01\x02");
  platform::Profile profile(path);
  EXPECT_EQ(profile.GetString("Settings", "OpenNewWindowsMinimized"), "");
  EXPECT_EQ(ReadTextFile(path), "this is [not an ini file\n\x01\x02");  // reading changes nothing
  ASSERT_TRUE(profile.WriteString("Settings", "OpenNewWindowsMinimized", "TRUE"));
  EXPECT_EQ(profile.GetString("Settings", "OpenNewWindowsMinimized"), "TRUE");
  gchar* folder = g_path_get_dirname(path.c_str());
  EXPECT_EQ(CountFilesStartingWith(folder, "App.ini.corrupt-"), 1);
  g_free(folder);
}

TEST(Profile, UnreadableFileIsNotOverwritten) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  std::string path = NewProfilePath();
  WriteTextFile(path, "[Settings]\nOpenNewWindowsMinimized=FALSE\n");
  g_chmod(path.c_str(), 0);
  platform::Profile profile(path);
  EXPECT_EQ(profile.GetString("Settings", "OpenNewWindowsMinimized"), "");
  EXPECT_FALSE(profile.WriteString("Settings", "OpenNewWindowsMinimized", "TRUE"));
  g_chmod(path.c_str(), 0600);
  EXPECT_EQ(profile.GetString("Settings", "OpenNewWindowsMinimized"), "FALSE");
}

TEST(Profile, AFolderInTheWayIsAnErrorNotALoss) {
  std::string path = NewProfilePath();
  g_mkdir_with_parents(path.c_str(), 0700);  // the profile's own name is taken by a folder
  platform::Profile profile(path);
  EXPECT_EQ(profile.GetString("Settings", "OpenNewWindowsMinimized"), "");
  EXPECT_FALSE(profile.WriteString("Settings", "OpenNewWindowsMinimized", "TRUE"));
  EXPECT_TRUE(g_file_test(path.c_str(), G_FILE_TEST_IS_DIR));
}

TEST(Profile, ApplicationProfileLivesUnderTheMakersFolder) {
  std::string config = MakeTempFolder("config");
  g_setenv("XDG_CONFIG_HOME", config.c_str(), TRUE);
  // GLib reads the variable once per process; the path follows what it read first.
  platform::SetRegistryKey("Merrowind", "Quorvane (TM)  Copyright (C) 2026 Merrowind");
  std::string expected =
      std::string(g_get_user_config_dir()) + "/Merrowind/Quorvane (TM)  Copyright (C) 2026 Merrowind.ini";
  EXPECT_EQ(platform::ProfilePath(), expected);
  ASSERT_TRUE(platform::WriteProfileString("Settings", "OpenNewWindowsMinimized", "TRUE"));
  EXPECT_EQ(platform::GetProfileString("Settings", "OpenNewWindowsMinimized"), "TRUE");
  EXPECT_TRUE(g_file_test(expected.c_str(), G_FILE_TEST_IS_REGULAR));
}
