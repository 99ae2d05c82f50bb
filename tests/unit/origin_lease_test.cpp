// The per-origin lease of the engine's databases: one holder at a time per origin, whichever
// process or descriptor asks, given back when released, when its holder ends or is killed, and
// never kept by a program the holder starts.
#include "origin_lease.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "test_home.h"

namespace {

// A child process that takes origin's lease in folder, says so on its pipe and waits to be killed.
pid_t ChildHolding(const std::string& folder, const std::string& origin) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    session::OriginLeases leases(folder);
    char taken = leases.TryTake(origin) ? 'y' : 'n';
    if (write(ready[1], &taken, 1) != 1) _exit(1);
    for (;;) pause();
  }
  close(ready[1]);
  char taken = 'n';
  if (read(ready[0], &taken, 1) != 1 || taken != 'y') {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    child = -1;
  }
  close(ready[0]);
  return child;
}

void Kill(pid_t child) {
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

TEST(OriginLeaseTest, FilesAreNamedByTheOriginsDigest) {
  std::string file = session::LeaseFile("/leases", "https://example.org");
  g_autofree gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, "https://example.org", -1);
  EXPECT_EQ(file, "/leases/" + std::string(digest) + ".lock");
  EXPECT_NE(file, session::LeaseFile("/leases", "https://example.org:8443"));
  EXPECT_EQ(session::LeaseFile("/leases", "http://a/../b").find("/leases/"), 0u);
}

// Two holders in one process each open the file themselves, and flock tells them apart.
TEST(OriginLeaseTest, OneHolderAtATimePerOrigin) {
  std::string folder = MakeTempFolder("leases") + "/indexeddb-leases";
  session::OriginLeases first(folder), second(folder);
  EXPECT_TRUE(first.TryTake("https://a.test"));
  EXPECT_TRUE(first.TryTake("https://a.test"));
  EXPECT_TRUE(first.Holds("https://a.test"));
  EXPECT_FALSE(second.TryTake("https://a.test"));
  EXPECT_FALSE(second.Holds("https://a.test"));
  EXPECT_TRUE(second.TryTake("https://b.test"));
  EXPECT_FALSE(first.TryTake("https://b.test"));

  first.Release("https://a.test");
  EXPECT_FALSE(first.Holds("https://a.test"));
  EXPECT_TRUE(second.TryTake("https://a.test"));
  EXPECT_FALSE(first.TryTake("https://a.test"));
}

TEST(OriginLeaseTest, EndingTheHolderGivesTheLeaseBack) {
  std::string folder = MakeTempFolder("leases");
  {
    session::OriginLeases holder(folder);
    ASSERT_TRUE(holder.TryTake("https://a.test"));
    session::OriginLeases other(folder);
    EXPECT_FALSE(other.TryTake("https://a.test"));
  }
  session::OriginLeases later(folder);
  EXPECT_TRUE(later.TryTake("https://a.test"));
}

TEST(OriginLeaseTest, AnotherProcessWaitsUntilTheHolderIsKilled) {
  std::string folder = MakeTempFolder("leases");
  pid_t child = ChildHolding(folder, "https://a.test");
  ASSERT_GT(child, 0);
  session::OriginLeases mine(folder);
  EXPECT_FALSE(mine.TryTake("https://a.test"));
  EXPECT_TRUE(mine.TryTake("https://b.test"));
  Kill(child);
  EXPECT_TRUE(mine.TryTake("https://a.test"));
}

// The engine's processes and launched instances are started from the holder: the lease must stay
// the holder's alone, or it would outlive its release.
TEST(OriginLeaseTest, AProgramTheHolderStartsDoesNotKeepTheLease) {
  std::string folder = MakeTempFolder("leases");
  session::OriginLeases holder(folder);
  ASSERT_TRUE(holder.TryTake("https://a.test"));
  GPid started = 0;
  const char* argv[] = {"sleep", "60", nullptr};
  ASSERT_TRUE(
      g_spawn_async(nullptr, const_cast<char**>(argv), nullptr,
                    GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_LEAVE_DESCRIPTORS_OPEN),
                    nullptr, nullptr, &started, nullptr));
  holder.Release("https://a.test");
  session::OriginLeases other(folder);
  EXPECT_TRUE(other.TryTake("https://a.test"));
  Kill(started);
}

}  // namespace
