// The folder of an instance's own: made empty, and what ended instances left removed without
// touching the folders of running ones or following links out of the folder.
#include "instance_folder.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "test_home.h"

namespace {

bool Exists(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_EXISTS); }

// The id of a process that has ended.
pid_t EndedProcess() {
  pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

TEST(InstanceFolderTest, LeftOversOfEndedInstancesGoAndRunningOnesStay) {
  std::string meeting = MakeTempFolder("meeting") + "/quorvane";
  std::string outside = MakeTempFolder("outside");
  WriteTextFile(outside + "/keep", "data");
  std::string ended = meeting + "/localstorage-" + std::to_string(EndedProcess());
  std::string running = meeting + "/localstorage-" + std::to_string(getppid());
  std::string mine = meeting + "/localstorage-" + std::to_string(getpid());
  for (const std::string& folder : {ended, running, mine}) WriteTextFile(folder + "/origin.localstorage", "x");
  ASSERT_EQ(symlink(outside.c_str(), (ended + "/link").c_str()), 0);
  WriteTextFile(meeting + "/localstorage-notapid/file", "x");

  EXPECT_EQ(session::MakeInstanceFolder(meeting, "localstorage"), mine);
  EXPECT_FALSE(Exists(ended));
  EXPECT_TRUE(Exists(running + "/origin.localstorage"));
  EXPECT_TRUE(Exists(mine) && !Exists(mine + "/origin.localstorage")) << "this process's folder starts empty";
  EXPECT_TRUE(Exists(meeting + "/localstorage-notapid/file"));
  EXPECT_TRUE(Exists(outside + "/keep")) << "a link is removed, not followed";

  session::RemoveFolderTree(mine);
  EXPECT_FALSE(Exists(mine));
}

}  // namespace
