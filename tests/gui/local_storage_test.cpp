// localStorage kept in step, the page side on a real engine: a page's writes are reported with
// its origin, even one no hook saw; another instance's write reaches the page with a storage event
// but never over a newer write of the page's; and a document that starts reads the latest contents
// even where the engine's process kept an older copy, never older ones over the page's writes.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "browser_window.h"
#include "http_server.h"
#include "main_loop.h"
#include "storage_sync.h"
#include "web_engine.h"

namespace {

// Records every event the page receives and shows a key's value as its title once loaded.
constexpr const char* kPage =
    "<html><head><title>loading</title><script>"
    "window.events = [];"
    "addEventListener('storage', (e) => events.push([e.key, e.oldValue, e.newValue].join('/')));"
    "addEventListener('load', () => { document.title = 'k=' + localStorage.getItem('k'); });"
    "</script></head><body>storage</body></html>";

class LocalStorageTest : public testing::Test {
 protected:
  void SetUp() override {
    server.Page("/page", kPage);
    window.emplace(server.Url("/page"));
    sync = window->App().GetStorageSync();
    ASSERT_TRUE(sync);
    sync->signal_local_change().connect([this](const StorageChange& change) { sent.push_back(change); });
    ASSERT_TRUE(window->WaitForLoad(server.Url("/page")));
  }

  // Runs a script in the page's document without waiting for it, in the page's world or another.
  void StartScript(const std::string& script, const char* world = nullptr) {
    webkit_web_view_evaluate_javascript(EngineViewOf(window->View().Browser()), script.c_str(), -1, world, nullptr,
                                        nullptr, nullptr, nullptr);
  }

  bool Sent(const std::string& key, const std::string& value) const {
    return std::any_of(sent.begin(), sent.end(), [&](const StorageChange& change) {
      return change.kind == StorageChange::Kind::Set && change.key == key && change.value == value;
    });
  }

  std::string Origin() const { return "http://127.0.0.1:" + std::to_string(server.Port()); }

  // A change as another instance makes it, ordered after anything this test stored.
  StorageChange PeerChange(StorageChange::Kind kind, const std::string& key, const std::string& value) {
    return StorageChange{Origin(), kind, key, value, ++peerClock, "peer-instance"};
  }

  TestHttpServer server;
  std::optional<BrowserWindow> window;
  StorageSync* sync = nullptr;
  std::vector<StorageChange> sent;
  std::uint64_t peerClock = 1000;
};

}  // namespace

TEST_F(LocalStorageTest, PageWritesAreSentWithTheirOrigin) {
  window->RunScript(
      "localStorage.setItem('k', 'one'); localStorage.setItem('k', 'two'); localStorage.removeItem('k');"
      "localStorage.setItem('other', 'x'); localStorage.clear(); sessionStorage.setItem('s', 'not sent');");
  ASSERT_TRUE(RunUntil([&] { return sent.size() >= 5; }));
  ASSERT_EQ(sent.size(), 5u);
  using Kind = StorageChange::Kind;
  std::vector<std::pair<Kind, std::string>> expected = {
      {Kind::Set, "k=one"}, {Kind::Set, "k=two"}, {Kind::Remove, "k="}, {Kind::Set, "other=x"}, {Kind::Clear, "="}};
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].origin, Origin());
    EXPECT_EQ(sent[i].kind, expected[i].first) << i;
    EXPECT_EQ(sent[i].key + "=" + sent[i].value, expected[i].second) << i;
  }
  // Each change to a key is ordered after the one before; a clear after every change.
  EXPECT_GT(sent[1].clock, sent[0].clock);
  EXPECT_GT(sent[2].clock, sent[1].clock);
  EXPECT_GT(sent[4].clock, std::max(sent[2].clock, sent[3].clock));
}

TEST_F(LocalStorageTest, PeerWritesReachThePageWithStorageEvents) {
  window->RunScript("localStorage.setItem('k', 'mine')");
  ASSERT_TRUE(RunUntil([&] { return sent.size() == 1; }));
  sync->OnPeerChange(PeerChange(StorageChange::Kind::Set, "k", "theirs"));
  ASSERT_TRUE(RunUntil([&] { return window->RunScript("events.join(',')") == "k/mine/theirs"; }));
  EXPECT_EQ(window->RunScript("localStorage.getItem('k')"), "theirs");

  sync->OnPeerChange(PeerChange(StorageChange::Kind::Remove, "k", ""));
  ASSERT_TRUE(RunUntil([&] { return window->RunScript("events.length") == "2"; }));
  EXPECT_EQ(window->RunScript("events[1] + '|' + localStorage.getItem('k')"), "k/theirs/|null");

  window->RunScript("localStorage.setItem('a', '1')");
  sync->OnPeerChange(PeerChange(StorageChange::Kind::Clear, "", ""));
  ASSERT_TRUE(RunUntil([&] { return window->RunScript("events.length") == "3"; }));
  EXPECT_EQ(window->RunScript("events[2] + '|' + localStorage.length"), "//|0");
  // Applied writes are not the page's own: nothing goes back to the peers.
  EXPECT_EQ(sent.size(), 2u);
}

TEST_F(LocalStorageTest, OlderPeerWritesAndOtherOriginsLeaveThePageAlone) {
  window->RunScript("localStorage.setItem('k', 'draft'); localStorage.setItem('k', 'mine')");
  ASSERT_TRUE(RunUntil([&] { return sent.size() == 2; }));
  // Ordered before the page's latest write.
  sync->OnPeerChange(StorageChange{Origin(), StorageChange::Kind::Set, "k", "old", 1, "peer"});
  sync->OnPeerChange(StorageChange{"http://other.example", StorageChange::Kind::Set, "k", "x", 5000, "peer"});
  // A write that does arrive after them shows that they were handled and dropped.
  sync->OnPeerChange(PeerChange(StorageChange::Kind::Set, "marker", "m"));
  ASSERT_TRUE(RunUntil([&] { return window->RunScript("events.length") == "1"; }));
  EXPECT_EQ(window->RunScript("events[0] + '|' + localStorage.getItem('k')"), "marker//m|mine");
}

// Another instance wrote while this one's engine kept the origin's items from its first visit;
// there is no peer to say so (it has ended): the next document reads the stored value.
TEST_F(LocalStorageTest, DocumentsStartFromTheStoredContentsNotTheEnginesCopy) {
  window->RunScript("localStorage.setItem('k', 'first'); localStorage.setItem('gone', 'soon')");
  ASSERT_TRUE(RunUntil([&] { return sent.size() == 2; }));
  {
    StorageStore elsewhere(TestEngine().Options().dataDirectory + "/localstorage-shared.sqlite");
    ASSERT_TRUE(elsewhere.RecordRemote(StorageChange{Origin(), StorageChange::Kind::Set, "k", "second", 900, "ended"}));
    ASSERT_TRUE(elsewhere.RecordRemote(StorageChange{Origin(), StorageChange::Kind::Remove, "gone", "", 901, "ended"}));
  }
  window->Command("refresh");
  ASSERT_TRUE(window->WaitForTitle("k=second -- Quorvane (TM)")) << window->Title();
  EXPECT_EQ(window->RunScript("String(localStorage.getItem('gone'))"), "null");
}

// A write that reaches the engine's storage past every hook of the page's world (here from a script
// world of its own) is found by comparing the storage with what was reported.
TEST_F(LocalStorageTest, WritesNoHookSawAreFoundAndSent) {
  StartScript("localStorage.setItem('unseen', 'found'); localStorage.removeItem('k')", "elsewhere");
  ASSERT_TRUE(RunUntil([&] { return Sent("unseen", "found"); }));
  EXPECT_EQ(sent.size(), 1u);  // nothing was there to remove
}

// The page writes a key while another instance's write of it crosses on the way: the other write
// was ordered first and reaches the page last. The page keeps its own value, which the store holds
// as the latest, and which the peers are sent.
TEST_F(LocalStorageTest, CrossingWritesEndTheSameOnThePageAndInTheStore) {
  StartScript("localStorage.k = 'mine'");
  sync->OnPeerChange(PeerChange(StorageChange::Kind::Set, "k", "theirs"));
  ASSERT_TRUE(RunUntil([&] { return Sent("k", "mine"); }));
  StorageStore store(TestEngine().Options().dataDirectory + "/localstorage-shared.sqlite");
  EXPECT_EQ(store.Read(Origin())->items["k"], "mine");
  // A write of the page after the crossing one shows that the page has taken it.
  window->RunScript("localStorage.after = 'x'");
  ASSERT_TRUE(RunUntil([&] { return Sent("after", "x"); }));
  EXPECT_EQ(window->RunScript("localStorage.k"), "mine");
}

// The page saves as it is left, then another page of the origin starts: it reads what was saved,
// not the contents the program had read before that.
TEST_F(LocalStorageTest, WritesAsThePageIsLeftReachTheNextPageOfTheOrigin) {
  window->RunScript("localStorage.k = 'draft'; addEventListener('pagehide', () => { localStorage.k = 'left'; })");
  ASSERT_TRUE(RunUntil([&] { return Sent("k", "draft"); }));
  window->TypeAndGo(server.Url("/page?next"));
  EXPECT_TRUE(window->WaitForTitle("k=left -- Quorvane (TM)")) << window->Title();
}

// A document of another origin starts from that origin's stored contents; a frame the page adds
// after writing (a document of the same origin) does not take them again over the page's writes.
TEST_F(LocalStorageTest, FramesAddedLaterKeepThePagesWrites) {
  std::string other = "http://localhost:" + std::to_string(server.Port());
  {
    StorageStore elsewhere(TestEngine().Options().dataDirectory + "/localstorage-shared.sqlite");
    ASSERT_TRUE(elsewhere.RecordRemote(StorageChange{other, StorageChange::Kind::Set, "k", "stored", 900, "ended"}));
  }
  window->TypeAndGo(other + "/page");
  ASSERT_TRUE(window->WaitForTitle("k=stored -- Quorvane (TM)")) << window->Title();
  EXPECT_EQ(window->RunScript("localStorage.k = 'newer';"
                              "document.body.appendChild(document.createElement('iframe'));"
                              "localStorage.k"),
            "newer");
}
