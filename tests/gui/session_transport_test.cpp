// The session's transport on real GDBus connections in this process: instances that meet in one
// folder exchange typed cookie and storage changes both ways, a connection that never
// authenticates holds up nobody, a value of the wrong type is dropped without ending the
// connection, and the launch hand-over answers GetSession or ends.
#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <vector>

#include "launch_link.h"
#include "main_loop.h"
#include "session_peers.h"
#include "session_wire.h"
#include "test_home.h"

namespace {

using session::CookieEntry;
using session::CookieValue;

const CookieEntry kSid{{"sid", "127.0.0.1", "/"}, CookieValue{"s3cret", -1, false, true}, {3, "first"}};
const StorageChange kWrite{"http://127.0.0.1:8080", StorageChange::Kind::Set, std::string("k\0x", 3), "v", 7, "first"};

// What one instance heard from its peers.
struct Heard {
  explicit Heard(session::SessionPeers& peers) {
    peers.signal_cookies_changed().connect([this](const std::vector<CookieEntry>& c) { cookies.push_back(c); });
    peers.signal_storage_changed().connect([this](const StorageChange& change) { storage.push_back(change); });
    peers.signal_peer_joined().connect([this](int peer) { joined.push_back(peer); });
  }
  std::vector<std::vector<CookieEntry>> cookies;
  std::vector<StorageChange> storage;
  std::vector<int> joined;
};

bool SameChange(const StorageChange& a, const StorageChange& b) {
  return a.origin == b.origin && a.kind == b.kind && a.key == b.key && a.value == b.value && a.clock == b.clock &&
         a.instance == b.instance;
}

TEST(SessionTransportTest, InstancesOfOneFolderExchangeChangesBothWays) {
  std::string folder = MakeTempFolder("peers");
  session::SessionPeers first(folder);
  ASSERT_TRUE(first.Listening());
  Heard firstHeard(first);
  // A process that connects and says nothing holds up nobody.
  g_autoptr(GSocketClient) client = g_socket_client_new();
  g_autoptr(GSocketAddress) address = g_unix_socket_address_new(first.SocketPath().c_str());
  g_autoptr(GSocketConnection) silent =
      g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), nullptr, nullptr);
  ASSERT_TRUE(silent);
  session::SessionPeers second(folder);
  Heard secondHeard(second);
  ASSERT_TRUE(RunUntil([&] { return first.PeerCount() == 1 && second.PeerCount() == 1; }));
  EXPECT_EQ(firstHeard.joined.size(), 1u);
  EXPECT_EQ(secondHeard.joined.size(), 1u);

  first.EmitCookiesChanged({kSid});
  first.EmitStorageChanged(kWrite);
  second.EmitCookiesChanged({{kSid.key, std::nullopt, {4, "second"}}}, secondHeard.joined.front());
  ASSERT_TRUE(RunUntil([&] { return !secondHeard.storage.empty() && !firstHeard.cookies.empty(); }));
  ASSERT_EQ(secondHeard.cookies.size(), 1u);
  EXPECT_EQ(secondHeard.cookies.front(), std::vector<CookieEntry>{kSid});
  EXPECT_TRUE(SameChange(secondHeard.storage.front(), kWrite));
  EXPECT_EQ(firstHeard.cookies.front().front().value, std::nullopt);

  // An instance that ends is dropped by the others.
  std::optional<session::SessionPeers> third(std::in_place, folder);
  ASSERT_TRUE(RunUntil([&] { return first.PeerCount() == 2 && third->PeerCount() == 2; }));
  third.reset();
  EXPECT_TRUE(RunUntil([&] { return first.PeerCount() == 1 && second.PeerCount() == 1; }));
}

TEST(SessionTransportTest, ASignalOfTheWrongTypeIsDroppedAndTheConnectionStays) {
  std::string folder = MakeTempFolder("peers");
  session::SessionPeers instance(folder);
  Heard heard(instance);
  g_autofree gchar* escaped = g_dbus_address_escape_value(instance.SocketPath().c_str());
  std::string address = std::string("unix:path=") + escaped;
  // The instance accepts on this thread's main loop, so this peer connects without blocking it.
  g_autoptr(GDBusConnection) peer = nullptr;
  g_dbus_connection_new_for_address(
      address.c_str(), G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT, nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer connection) {
        *static_cast<GDBusConnection**>(connection) = g_dbus_connection_new_for_address_finish(result, nullptr);
      },
      &peer);
  ASSERT_TRUE(RunUntil([&] { return peer && instance.PeerCount() == 1; }));
  for (const char* text : {"('origin',)", "('o', byte 0x73, 'k', 'v', uint64 1, 'i')", "([<1>],)"}) {
    const char* member = g_str_has_prefix(text, "([") ? "CookiesChanged" : "StorageChanged";
    g_dbus_connection_emit_signal(peer, nullptr, session::kSessionPath, session::kSessionInterface, member,
                                  g_variant_parse(nullptr, text, nullptr, nullptr, nullptr), nullptr);
  }
  g_dbus_connection_emit_signal(peer, nullptr, session::kSessionPath, session::kSessionInterface, "StorageChanged",
                                session::StorageChangeValue(kWrite), nullptr);
  ASSERT_TRUE(RunUntil([&] { return !heard.storage.empty(); }));
  EXPECT_EQ(heard.storage.size(), 1u);
  EXPECT_TRUE(heard.cookies.empty());
  EXPECT_EQ(instance.PeerCount(), 1u);
}

TEST(SessionTransportTest, TheLaunchChannelAnswersGetSessionOrEnds) {
  using session::LaunchLink;
  struct Case {
    const char* name;
    bool serve;
    bool endLauncher;
    bool expectSession;
  };
  for (const Case& c : {Case{"served", true, false, true}, Case{"launcher ended first", true, true, false},
                        Case{"channel closed unserved", false, false, false}}) {
    SCOPED_TRACE(c.name);
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    std::unique_ptr<LaunchLink> launcher;
    if (c.serve) {
      launcher = std::make_unique<LaunchLink>(ends[0], LaunchLink::Side::Launcher);
      // The answer waits for both of its parts.
      launcher->SetOpener(false);
      launcher->SetCookies({kSid});
    } else {
      close(ends[0]);
    }
    if (c.endLauncher) launcher.reset();
    LaunchLink launched(ends[1], LaunchLink::Side::Launched);
    bool done = false;
    std::optional<session::HandedSession> received;
    launched.AskSession([&](std::optional<session::HandedSession> handed) {
      received = std::move(handed);
      done = true;
    });
    // Whatever the launcher does, the new instance hears its answer or its end well within the
    // hand-over's time limit.
    ASSERT_TRUE(RunUntil([&] { return done; }, 4000));
    ASSERT_EQ(received.has_value(), c.expectSession);
    if (received) {
      EXPECT_EQ(received->cookies, std::vector<CookieEntry>{kSid});
      EXPECT_FALSE(received->opener);
    }
  }
}

// A pop-up's channel stays: the two pages' messages cross it both ways, the opener's request to
// close arrives, and the end of either side reaches the other.
TEST(SessionTransportTest, APopupsChannelCarriesMessagesAndItsEnd) {
  using session::LaunchLink;
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  auto launcher = std::make_unique<LaunchLink>(ends[0], LaunchLink::Side::Launcher);
  LaunchLink launched(ends[1], LaunchLink::Side::Launched);
  std::optional<session::HandedSession> received;
  launched.AskSession([&](std::optional<session::HandedSession> handed) { received = std::move(handed); });
  launcher->SetCookies({});
  launcher->SetOpener(true);
  ASSERT_TRUE(RunUntil([&] { return received.has_value(); }, 4000));
  EXPECT_TRUE(received->opener);

  std::vector<std::string> atLauncher, atLaunched;
  bool closeAsked = false, ended = false;
  launcher->signal_message().connect([&](const std::string& d, const std::string& o, const std::string& t) {
    atLauncher.push_back(d + "|" + o + "|" + t);
  });
  launched.signal_message().connect([&](const std::string& d, const std::string& o, const std::string& t) {
    atLaunched.push_back(d + "|" + o + "|" + t);
  });
  launched.signal_close_requested().connect([&] { closeAsked = true; });
  launched.signal_ended().connect([&] { ended = true; });
  launched.Post("\"token\"", "https://provider.example", "http://127.0.0.1:8080");
  ASSERT_TRUE(RunUntil([&] { return !atLauncher.empty(); }, 4000));
  EXPECT_EQ(atLauncher, std::vector<std::string>{"\"token\"|https://provider.example|http://127.0.0.1:8080"});
  launcher->Post("\"reply\"", "http://127.0.0.1:8080", "*");
  launcher->RequestClose();
  // What was sent before the end still arrives.
  launcher.reset();
  ASSERT_TRUE(RunUntil([&] { return ended; }, 4000));
  EXPECT_EQ(atLaunched, std::vector<std::string>{"\"reply\"|http://127.0.0.1:8080|*"});
  EXPECT_TRUE(closeAsked);
}

}  // namespace
