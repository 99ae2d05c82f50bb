// Handing the engine's cookies to a new instance, when this instance ends before it got to it: the
// new instance's channel is closed all the same, so that it reads the end of it at once instead of
// waiting out its time limit for cookies that never come.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "browser_window.h"
#include "cookie_sync.h"
#include "main_loop.h"
#include "session_peers.h"
#include "test_home.h"

namespace {

TEST(CookieHandOverTest, AHandOverStillWaitingWhenTheInstanceEndsClosesTheChannel) {
  session::SessionPeers peers(MakeTempFolder("peers"));
  std::unique_ptr<session::CookieSync> sync = session::JoinEngineSession(TestEngine().CookieManager(), peers, -1);
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  fcntl(ends[1], F_SETFL, O_NONBLOCK);
  // The session has just asked the engine for its cookies; the hand-over waits behind that
  // answer, and the instance ends before it comes.
  sync->HandOver(ends[0]);
  sync.reset();

  // A process the engine is starting may hold a copy of the descriptor until it has started.
  char byte;
  EXPECT_TRUE(RunUntil([&] { return read(ends[1], &byte, 1) == 0; }, 10000)) << "the new instance's end is still open";
  close(ends[1]);
}

}  // namespace
