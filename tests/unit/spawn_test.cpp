// Starting other programs detached, and the show command handed over outside the arguments.
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "main_loop.h"
#include "spawn_program.h"
#include "test_home.h"

namespace {

TEST(TakeStartupShowCommand, ReadsTheNumberOnceAndRemovesIt) {
  const std::vector<std::pair<const char*, int>> cases = {
      {nullptr, platform::SW_SHOWNORMAL}, {"6", platform::SW_MINIMIZE},    {"1", platform::SW_SHOWNORMAL},
      {"", platform::SW_SHOWNORMAL},      {"x", platform::SW_SHOWNORMAL},  {"6 ", platform::SW_SHOWNORMAL},
      {"-1", platform::SW_SHOWNORMAL},    {"12", platform::SW_SHOWNORMAL}, {"3", 3}};
  for (const auto& [value, expected] : cases) {
    if (value)
      setenv(platform::kShowCommandVariable, value, 1);
    else
      unsetenv(platform::kShowCommandVariable);
    EXPECT_EQ(platform::TakeStartupShowCommand(), expected) << (value ? value : "(unset)");
    // Gone, so that whatever this process starts does not inherit it.
    EXPECT_EQ(getenv(platform::kShowCommandVariable), nullptr);
  }
}

TEST(SpawnDetached, NothingToStartOrAMissingProgramIsAnError) {
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{}, std::vector<std::string>{MakeTempFolder("none") + "/no-such-program"}}) {
    std::optional<platform::Error> failed = platform::SpawnDetached(argv, {});
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->message.empty());
  }
}

TEST(SpawnDetached, TheProgramRunsInASessionOfItsOwnWithTheAddedEnvironment) {
  std::string folder = MakeTempFolder("spawn");
  // cp copies what the kernel says of cp itself: its environment and its status line.
  ASSERT_FALSE(platform::SpawnDetached({"/bin/cp", "/proc/self/environ", folder + "/environ"},
                                       {{platform::kShowCommandVariable, "6"}}));
  ASSERT_FALSE(platform::SpawnDetached({"/bin/cp", "/proc/self/stat", folder + "/stat"}, {}));
  ASSERT_TRUE(
      RunUntil([&] { return !ReadTextFile(folder + "/environ").empty() && !ReadTextFile(folder + "/stat").empty(); }));
  std::string environ = std::string(1, '\0') + ReadTextFile(folder + "/environ");
  EXPECT_NE(environ.find(std::string("\0WINDOW_SHOW_COMMAND=6\0", 23)), std::string::npos);
  // Fields after the command name: state, parent, process group, session.
  std::string stat = ReadTextFile(folder + "/stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string state;
  long pid = std::stol(stat), parent = 0, group = 0, session = 0;
  fields >> state >> parent >> group >> session;
  EXPECT_EQ(session, pid);
  // Once it has ended, our main loop reaps it: no zombie is left.
  std::string status = "/proc/" + std::to_string(pid) + "/stat";
  EXPECT_TRUE(RunUntil([&] { return !g_file_test(status.c_str(), G_FILE_TEST_EXISTS); }));
}

TEST(SpawnDetached, TheChildStartsWithNoSignalIgnoredOrBlocked) {
  std::string folder = MakeTempFolder("spawn-signals");
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  sigset_t blocked, before;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &blocked, &before);
  bool started = !platform::SpawnDetached({"/bin/cp", "/proc/self/status", folder + "/status"}, {});
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  sigaction(SIGPIPE, &previous, nullptr);
  ASSERT_TRUE(started);
  ASSERT_TRUE(RunUntil([&] { return !ReadTextFile(folder + "/status").empty(); }));
  std::string status = ReadTextFile(folder + "/status");
  // The kernel's signal sets in hex, signal n at bit n - 1.
  auto set = [&](const std::string& field) {
    std::string::size_type at = status.find("\n" + field + ":\t");
    return at == std::string::npos ? ~0ull : std::stoull(status.substr(at + field.size() + 3, 16), nullptr, 16);
  };
  EXPECT_EQ(set("SigBlk") & (1ull << (SIGUSR1 - 1)), 0u) << status;
  EXPECT_EQ(set("SigIgn") & (1ull << (SIGPIPE - 1)), 0u) << status;
}

TEST(SpawnDetached, TheChildHasNoneOfOurDescriptorsAndNoStandardInput) {
  std::string folder = MakeTempFolder("spawn-fds");
  // A descriptor of ours that does not close on exec, at a number the shell does not use itself.
  constexpr int kInheritable = 57;
  int opened = open("/dev/null", O_RDONLY);
  ASSERT_EQ(dup2(opened, kInheritable), kInheritable);
  close(opened);
  // The shell lists its own descriptors and what its standard input is.
  bool started = !platform::SpawnDetached(
      {"/bin/sh", "-c",
       "ls /proc/$$/fd > \"$0/fds.part\"; readlink /proc/$$/fd/0 >> \"$0/fds.part\"; mv \"$0/fds.part\" \"$0/fds\"",
       folder},
      {});
  close(kInheritable);
  ASSERT_TRUE(started);
  ASSERT_TRUE(RunUntil([&] { return !ReadTextFile(folder + "/fds").empty(); }));
  std::string listing = "\n" + ReadTextFile(folder + "/fds");
  EXPECT_EQ(listing.find("\n" + std::to_string(kInheritable) + "\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("\n/dev/null\n"), std::string::npos) << listing;
}

}  // namespace
