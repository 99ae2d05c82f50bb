/*
 * Checks the ini file of settings behind platform::Profile: a read gives an empty string when the
 * value is missing or the file cannot be read, while a write tells success or failure by its
 * result. Most tests take a path in a temporary folder, put a file, folder, link or FIFO there if
 * the case needs one, then go through a Profile and look at what is left on disk. The
 * application's own profile is tested through free functions instead, which depend on state of the
 * whole process, so the registry key is set before the path is asked for.
 */
#include "profile.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "test_home.h"

namespace {

// The Merrowind folder is not created here, so a WriteString on a new path has to make it. Tests
// that put a link or a FIFO at the path make the folder themselves first.
std::string NewProfilePath() { return MakeTempFolder("profile") + "/Merrowind/App.ini"; }

// rfind with position 0 can match only at the start of a name. A folder that cannot be opened
// counts as 0, since the loop then ends at once.
int CountFilesStartingWith(const std::string& folder, const std::string& prefix) {
  int count = 0;
  GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
  while (const char* name = dir ? g_dir_read_name(dir) : nullptr) count += std::string(name).rfind(prefix, 0) == 0;
  if (dir) g_dir_close(dir);
  return count;
}

}  // namespace

// The write to another section brings the file into being, so the three reads meet a missing file,
// then a missing section, then a missing entry in a section that exists.
TEST(Profile, MissingFileSectionOrEntryReadsEmpty) {
  platform::Profile profile(NewProfilePath());
  EXPECT_EQ(profile.GetString("Settings", "OpenNewWindowsMinimized"), "");
  ASSERT_TRUE(profile.WriteString("Other", "Key", "v"));
  EXPECT_EQ(profile.GetString("Settings", "OpenNewWindowsMinimized"), "");
  EXPECT_EQ(profile.GetString("Other", "Missing"), "");
}

// The values are ones a key file could lose or misread: blanks at either end, an empty string,
// separators, a comment sign, a line break and UTF-8. Each replaces the one before under the same
// entry.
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
  // The first write cannot merge into a file that does not parse, so it starts a new one, and the
  // old bytes must survive under another name.
  ASSERT_TRUE(profile.WriteString("Settings", "OpenNewWindowsMinimized", "TRUE"));
  EXPECT_EQ(profile.GetString("Settings", "OpenNewWindowsMinimized"), "TRUE");
  gchar* folder = g_path_get_dirname(path.c_str());
  EXPECT_EQ(CountFilesStartingWith(folder, "App.ini.corrupt-"), 1);
  g_free(folder);
}

TEST(Profile, UnreadableFileIsNotOverwritten) {
  // Permission bits do not stop root, so mode 0 below would not make the file unreadable.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  std::string path = NewProfilePath();
  WriteTextFile(path, "[Settings]\nOpenNewWindowsMinimized=FALSE\n");
  g_chmod(path.c_str(), 0);
  platform::Profile profile(path);
  EXPECT_EQ(profile.GetString("Settings", "OpenNewWindowsMinimized"), "");
  EXPECT_FALSE(profile.WriteString("Settings", "OpenNewWindowsMinimized", "TRUE"));
  // Access is given back only to look inside: the old value shows that the refused write left the
  // content alone.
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
  // Built from what GLib reports and not from the folder made above, because an earlier call in
  // the same process may already have fixed the answer.
  std::string expected =
      std::string(g_get_user_config_dir()) + "/Merrowind/Quorvane (TM)  Copyright (C) 2026 Merrowind.ini";
  EXPECT_EQ(platform::ProfilePath(), expected);
  ASSERT_TRUE(platform::WriteProfileString("Settings", "OpenNewWindowsMinimized", "TRUE"));
  EXPECT_EQ(platform::GetProfileString("Settings", "OpenNewWindowsMinimized"), "TRUE");
  EXPECT_TRUE(g_file_test(expected.c_str(), G_FILE_TEST_IS_REGULAR));
}

// Blanks before the equals sign do not belong to the entry's name, but those after it belong to
// the value. The key file escape \s reads as a space.
TEST(Profile, StoredValuesAreReadAsWrittenBlanksIncluded) {
  struct Case {
    const char* line;
    const char* read;
  } cases[] = {
      {"OpenNewWindowsMinimized=TRUE", "TRUE"},      {"OpenNewWindowsMinimized= TRUE", " TRUE"},
      {"OpenNewWindowsMinimized =\tTRUE", "\tTRUE"}, {"OpenNewWindowsMinimized=TRUE ", "TRUE "},
      {"OpenNewWindowsMinimized=\\sTRUE", " TRUE"},  {"OpenNewWindowsMinimized=", ""},
  };
  for (const Case& c : cases) {
    std::string path = NewProfilePath();
    // The same entry stands in another section with the value x, so a lookup that ignored sections
    // would be noticed.
    WriteTextFile(path, std::string("[Other]\nOpenNewWindowsMinimized=x\n[Settings]\n") + c.line + "\n");
    EXPECT_EQ(platform::Profile(path).GetString("Settings", "OpenNewWindowsMinimized"), c.read) << c.line;
  }
}

TEST(Profile, ALinkedProfileIsWrittenAtItsTarget) {
  std::string folder = MakeTempFolder("dotfiles");
  std::string path = NewProfilePath(), target = folder + "/App.ini";
  WriteTextFile(target, "[Settings]\nOther=kept\n");
  gchar* profileFolder = g_path_get_dirname(path.c_str());
  g_mkdir_with_parents(profileFolder, 0700);
  g_free(profileFolder);
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
  platform::Profile profile(path);
  ASSERT_TRUE(profile.WriteString("Settings", "OpenNewWindowsMinimized", "FALSE"));
  EXPECT_TRUE(g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK));
  // Reading through the target's own path proves that the new value went there and not into a file
  // that took the link's place.
  EXPECT_EQ(platform::Profile(target).GetString("Settings", "OpenNewWindowsMinimized"), "FALSE");
  EXPECT_EQ(profile.GetString("Settings", "Other"), "kept");
  // A link to a profile that does not exist yet gets its target created.
  std::string dangling = NewProfilePath(), later = folder + "/later/App.ini";
  // The folder named later does not exist either, so the write has to create the target's folder
  // as well as the target.
  profileFolder = g_path_get_dirname(dangling.c_str());
  g_mkdir_with_parents(profileFolder, 0700);
  g_free(profileFolder);
  ASSERT_EQ(symlink(later.c_str(), dangling.c_str()), 0);
  ASSERT_TRUE(platform::Profile(dangling).WriteString("Settings", "OpenNewWindowsMinimized", "TRUE"));
  EXPECT_TRUE(g_file_test(dangling.c_str(), G_FILE_TEST_IS_SYMLINK));
  EXPECT_EQ(platform::Profile(later).GetString("Settings", "OpenNewWindowsMinimized"), "TRUE");
}

TEST(Profile, AFifoInItsPlaceIsRefusedWithoutWaiting) {
  std::string path = NewProfilePath();
  gchar* folder = g_path_get_dirname(path.c_str());
  g_mkdir_with_parents(folder, 0700);
  g_free(folder);
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  platform::Profile profile(path);
  // Opening a FIFO for reading would wait for a writer for ever.
  EXPECT_EQ(profile.GetString("Settings", "OpenNewWindowsMinimized"), "");
  EXPECT_FALSE(profile.WriteString("Settings", "OpenNewWindowsMinimized", "TRUE"));
  // lstat looks at the name itself, so this shows that the refused write did not put a regular
  // file where the FIFO was.
  struct stat status {};
  ASSERT_EQ(lstat(path.c_str(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
}
