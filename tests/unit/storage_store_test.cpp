// The localStorage every instance shares: the order of changes, convergence whatever order they
// cross in, and several processes writing one file at once.
#include "storage_store.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "session_wire.h"
#include "test_home.h"

namespace {

using Kind = StorageChange::Kind;
constexpr const char* kOrigin = "http://127.0.0.1:8080";

// Tests of local changes pass clock 0, because RecordLocal assigns the clock; remote changes must
// bring their own.
StorageChange Change(Kind kind, const std::string& key, const std::string& value, std::uint64_t clock,
                     const std::string& instance, const std::string& origin = kOrigin) {
  return StorageChange{origin, kind, key, value, clock, instance};
}

// A change as a peer's StorageChanged signal carries it, and back.
std::optional<StorageChange> RoundTrip(const StorageChange& change) {
  g_autoptr(GVariant) value = g_variant_ref_sink(session::StorageChangeValue(change));
  return session::StorageChangeOf(value);
}

// Live items stand before the bar and removed keys after it, so a key that was removed ("|k;")
// differs from one never seen ("|"). Both containers are sorted, which makes the text independent
// of arrival order.
std::string Describe(const StorageContents& contents) {
  std::string text;
  for (const auto& [key, value] : contents.items) text += key + "=" + value + ";";
  text += "|";
  for (const auto& key : contents.removed) text += key + ";";
  return text;
}

// Gives only a path: the database file does not exist until a store writes to it.
std::string NewStorePath() { return MakeTempFolder("storage-store") + "/shared.sqlite"; }

}  // namespace

// Each case: changes made in other instances, and what every instance holds once all of them
// have arrived, in any order.
TEST(StorageStore, RemoteChangesConvergeInEveryOrder) {
  struct Case {
    const char* name;
    std::vector<StorageChange> changes;
    std::string expected;
  };
  // The larger clock wins, and at equal clocks the greater instance name does, so "b" beats "a" at
  // clock 3. A clear acts on its origin's keys by its own clock: at 5 it keeps out a set of clock
  // 4 that arrives later, and that key then counts as removed.
  const std::vector<Case> cases = {
      {"later clock wins", {Change(Kind::Set, "k", "old", 1, "a"), Change(Kind::Set, "k", "new", 2, "b")}, "k=new;|"},
      {"same clock: instance breaks the tie",
       {Change(Kind::Set, "k", "from-a", 3, "a"), Change(Kind::Set, "k", "from-b", 3, "b")},
       "k=from-b;|"},
      {"a removal after a set", {Change(Kind::Set, "k", "v", 1, "a"), Change(Kind::Remove, "k", "", 2, "b")}, "|k;"},
      {"a set after a removal", {Change(Kind::Remove, "k", "", 1, "a"), Change(Kind::Set, "k", "v", 2, "b")}, "k=v;|"},
      {"a clear drops what came before it, keeps what came after",
       {Change(Kind::Set, "old", "1", 1, "a"), Change(Kind::Clear, "", "", 2, "b"),
        Change(Kind::Set, "new", "2", 3, "a")},
       "new=2;|old;"},
      {"a late set ordered before a clear stays cleared",
       {Change(Kind::Clear, "", "", 5, "b"), Change(Kind::Set, "k", "v", 4, "a")},
       "|k;"},
      {"other origins are untouched",
       {Change(Kind::Set, "k", "mine", 1, "a"), Change(Kind::Clear, "", "", 9, "b", "https://other.example")},
       "k=mine;|"},
  };
  for (const Case& test : cases) {
    // The indices start sorted, and next_permutation returns false after the last order, so each
    // order runs once: two for a pair of changes, six for the case with three.
    std::vector<size_t> order(test.changes.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    do {
      // Every order needs an empty store, since clocks stored by the previous order would decide
      // the outcome.
      StorageStore store(NewStorePath());
      for (size_t i : order) store.RecordRemote(test.changes[i]);
      auto contents = store.Read(kOrigin);
      ASSERT_TRUE(contents) << test.name;
      EXPECT_EQ(Describe(*contents), test.expected) << test.name;
    } while (std::next_permutation(order.begin(), order.end()));
  }
}

TEST(StorageStore, RemoteChangeReportsWhetherPagesShowIt) {
  StorageStore store(NewStorePath());
  EXPECT_TRUE(store.RecordRemote(Change(Kind::Set, "k", "new", 2, "b")));
  // Clock 1 loses to the stored clock 2, and false tells the caller not to show the old value.
  EXPECT_FALSE(store.RecordRemote(Change(Kind::Set, "k", "old", 1, "a")));
  // A peer sharing the file stored its change before sending it: still the latest, so shown.
  EXPECT_TRUE(store.RecordRemote(Change(Kind::Set, "k", "new", 2, "b")));
}

TEST(StorageStore, LocalChangeIsOrderedAfterEverythingStored) {
  std::string path = NewStorePath();
  StorageStore other(path);
  ASSERT_TRUE(other.RecordRemote(Change(Kind::Set, "k", "theirs", 7, "zzz")));
  StorageStore store(path);
  // RecordLocal writes the clock it chose back into the change. With 7 stored it must take 8: at
  // an equal clock "aaa" would lose to "zzz" and the user's own change would vanish.
  StorageChange mine = Change(Kind::Set, "k", "mine", 0, "aaa");
  ASSERT_TRUE(store.RecordLocal(mine));
  EXPECT_EQ(mine.clock, 8u);
  // The clear takes a clock of its own, 9, so the set that follows at 10 survives it.
  StorageChange clear = Change(Kind::Clear, "", "", 0, "aaa");
  ASSERT_TRUE(store.RecordLocal(clear));
  EXPECT_EQ(clear.clock, 9u);
  StorageChange after = Change(Kind::Set, "n", "v", 0, "aaa");
  ASSERT_TRUE(store.RecordLocal(after));
  EXPECT_EQ(after.clock, 10u);
  // Reading through the other store shows that both work on one file and that neither answers from
  // a stale copy.
  EXPECT_EQ(Describe(*other.Read(kOrigin)), "n=v;|k;");
}

TEST(StorageStore, NothingIsReadOrCreatedBeforeTheFirstWrite) {
  std::string path = NewStorePath();
  StorageStore store(path);
  // Read returns no value at all here, not empty contents, and neither it nor the constructor may
  // create the file.
  EXPECT_FALSE(store.Read(kOrigin));
  EXPECT_FALSE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS));
}

TEST(StorageStore, ChangesRoundTripAndOthersAreRefused) {
  // The length is given because a plain C string would end at the nul and lose "with nul".
  StorageChange change = Change(Kind::Set, "key \"quoted\"\n", std::string("value\0with nul", 14), 42, "instance");
  auto decoded = RoundTrip(change);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->origin, change.origin);
  EXPECT_EQ(decoded->kind, change.kind);
  EXPECT_EQ(decoded->key, change.key);
  EXPECT_EQ(decoded->value, change.value);
  EXPECT_EQ(decoded->clock, 42u);
  EXPECT_EQ(decoded->instance, "instance");

  EXPECT_FALSE(session::StorageChangeOf(nullptr));
  // All three texts are valid GVariants, as the ASSERT checks, but of another type: a bare string,
  // a tuple without the instance, and one with text strings where the key and value must be byte
  // strings.
  for (const char* text : {"'not a change at all'", "('o', byte 0x73, b'k', b'v', uint64 1)",
                           "('o', byte 0x73, 'k', 'v', uint64 1, 'i')"}) {
    g_autoptr(GVariant) value = g_variant_parse(nullptr, text, nullptr, nullptr, nullptr);
    ASSERT_TRUE(value) << text;
    EXPECT_FALSE(session::StorageChangeOf(value)) << text;
  }
  // These three have the right type but a field that is out of range: an unknown kind, a clock of
  // 0, which a change has here before RecordLocal numbers it, and an empty instance, which names
  // no sender.
  EXPECT_FALSE(RoundTrip(Change(Kind(char('x')), "k", "v", 1, "i")));
  EXPECT_FALSE(RoundTrip(Change(Kind::Set, "k", "v", 0, "i")));
  EXPECT_FALSE(RoundTrip(Change(Kind::Set, "k", "v", 1, "")));
}

// A page's keys and values may hold U+0000 and lone surrogates (page_text.h): each is a key of its
// own and keeps every byte, in the file and on the way to the peers.
TEST(StorageStore, KeysAndValuesKeepEveryByte) {
  // Cut at its nul, the second key would become "k" and "evil" would overwrite "good". The bytes
  // ed a0 80 and ed b0 80 are lone surrogates, which are not valid UTF-8.
  const std::string nul("k\0x", 3), lone("\xed\xa0\x80"), value("a\0b\xed\xb0\x80", 6);
  std::string path = NewStorePath();
  StorageStore store(path);
  for (const auto& [key, text] : {std::pair<std::string, std::string>{"k", "good"}, {nul, "evil"}, {lone, value}}) {
    StorageChange change = Change(Kind::Set, key, text, 0, "a");
    ASSERT_TRUE(store.RecordLocal(change));
    auto decoded = RoundTrip(change);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->key, key);
    EXPECT_EQ(decoded->value, text);
  }
  // A second store on the same path has to get its contents from the file, so nothing held only by
  // the first can pass for stored.
  auto contents = StorageStore(path).Read(kOrigin);
  ASSERT_TRUE(contents);
  EXPECT_EQ(contents->items, (std::map<std::string, std::string>{{"k", "good"}, {nul, "evil"}, {lone, value}}));

  // Removing this key must leave "k" alone, although both begin with the same byte.
  StorageChange removal = Change(Kind::Remove, nul, "", 0, "a");
  ASSERT_TRUE(store.RecordLocal(removal));
  contents = store.Read(kOrigin);
  EXPECT_EQ(contents->items, (std::map<std::string, std::string>{{"k", "good"}, {lone, value}}));
  EXPECT_EQ(contents->removed, std::set<std::string>{nul});
}

// Four processes write 50 keys each to one origin at once, as four instances do: every key is
// kept, each with its value.
TEST(StorageStore, ProcessesWritingAtOnceLoseNothing) {
  std::string path = NewStorePath();
  constexpr int kProcesses = 4, kKeys = 50;
  std::vector<pid_t> writers;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = fork();
    if (pid == 0) {
      // Each child opens its store after the fork, because an SQLite connection must not be
      // carried across one.
      StorageStore store(path);
      int failures = 0;
      for (int k = 0; k < kKeys; ++k) {
        // The process number leads the key, as in "2-17", so no two writers share a key and a
        // missing one can only be a lost write.
        StorageChange change =
            Change(Kind::Set, std::to_string(p) + "-" + std::to_string(k), "v", 0, std::to_string(p));
        failures += !store.RecordLocal(change);
      }
      // _exit skips the exit handlers inherited from the test process; the exit status is all that
      // reaches the parent.
      _exit(failures == 0 ? 0 : 1);
    }
    writers.push_back(pid);
  }
  // All writers must have ended before the file is read, or the count could fall short of 4 * 50 =
  // 200.
  for (pid_t pid : writers) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto contents = StorageStore(path).Read(kOrigin);
  ASSERT_TRUE(contents);
  EXPECT_EQ(contents->items.size(), size_t(kProcesses * kKeys));
}
