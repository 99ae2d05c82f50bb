// Several instances of the program share one profile: writers in two processes at once must
// leave a whole file every time, never a torn or empty one.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "profile.h"
#include "test_home.h"

namespace {

constexpr int kWrites = 200;

// Writes the setting kWrites times in a child process; returns its id.
pid_t StartWriter(const std::string& path, const char* value) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  platform::Profile profile(path);
  int failures = 0;
  for (int i = 0; i < kWrites; ++i) failures += !profile.WriteString("Settings", "OpenNewWindowsMinimized", value);
  _exit(failures == 0 ? 0 : 1);
}

bool HasCorruptCopy(const std::string& folder) {
  bool found = false;
  GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
  while (const char* name = dir ? g_dir_read_name(dir) : nullptr)
    found |= std::string(name).find(".corrupt-") != std::string::npos;
  if (dir) g_dir_close(dir);
  return found;
}

}  // namespace

TEST(ProfileConcurrency, TwoProcessesWritingLeaveAWholeFile) {
  std::string folder = MakeTempFolder("shared-profile");
  std::string path = folder + "/App.ini";
  platform::Profile profile(path);
  ASSERT_TRUE(profile.WriteString("Other", "Kept", "still here"));

  pid_t writers[] = {StartWriter(path, "TRUE"), StartWriter(path, "FALSE")};
  ASSERT_GT(writers[0], 0);
  ASSERT_GT(writers[1], 0);
  // Meanwhile every read sees one of the two whole values.
  int torn = 0;
  for (int i = 0; i < kWrites; ++i) {
    std::string value = profile.GetString("Settings", "OpenNewWindowsMinimized");
    torn +=
        !(value == "TRUE" || value == "FALSE" || value.empty()) || profile.GetString("Other", "Kept") != "still here";
  }
  for (pid_t writer : writers) {
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer failed";
  }
  EXPECT_EQ(torn, 0);

  GKeyFile* file = g_key_file_new();
  EXPECT_TRUE(g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, nullptr));
  g_key_file_free(file);
  std::string last = profile.GetString("Settings", "OpenNewWindowsMinimized");
  EXPECT_TRUE(last == "TRUE" || last == "FALSE") << last;
  EXPECT_EQ(profile.GetString("Other", "Kept"), "still here");
  EXPECT_FALSE(HasCorruptCopy(folder));
}
