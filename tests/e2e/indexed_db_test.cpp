// IndexedDB of several instances on one home, on real processes: the engine of each instance keeps
// the origin's databases in the same files, so the instances take turns per origin. A window whose
// site another window is using waits (its open request says `blocked`) until that window closes or
// leaves the site, then goes on; no transaction fails and no record is lost.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "http_server.h"
#include "main_loop.h"
#include "new_instances.h"
#include "test_home.h"

namespace {

constexpr int kRecords = 100;

// A page running script; in a frame, it tells its parent each title it takes.
HttpResponse Html(const std::string& script) {
  HttpResponse response;
  response.chunks = {
      "<html><head><title>loading</title></head><body style='margin:0'>"
      "<button id='go' style='position:fixed;inset:0;width:100%;height:100%'>go</button>"
      "<script>if (parent !== window) new MutationObserver(() => parent.postMessage(document.title, '*'))"
      ".observe(document.querySelector('title'), { childList: true, characterData: true, subtree: true });" +
      script + "</script></body></html>"};
  return response;
}

// "/framed?PATH": a page whose title is that of PATH, shown in a frame.
HttpResponse FramingPage(const HttpRequest&) {
  HttpResponse response;
  response.chunks = {
      "<html><head><title>loading</title></head><body><iframe id='frame'></iframe><script>"
      "addEventListener('message', (event) => { document.title = event.data; });"
      "document.getElementById('frame').src = location.search.slice(1);</script></body></html>"};
  return response;
}

// What the fixture page does, from its query: p names the window; v is the database's version
// (2 adds an index to the store of version 1); together=N waits at the server until N pages have
// arrived before opening, so that their transactions overlap; away is where a click takes the page;
// cache=1 first puts kRecords responses in a cache of Cache Storage.
// It adds kRecords records, each in a transaction of its own, then says in its title how many it
// added, how many records the store holds (and the cache), what failed and whether its open was
// blocked on the way.
HttpResponse AddingPage(const HttpRequest& request) {
  std::string name = QueryValue(request.path, "p");
  std::string version = QueryValue(request.path, "v");
  std::string together = QueryValue(request.path, "together");
  std::string away = QueryValue(request.path, "away");
  bool cache = !QueryValue(request.path, "cache").empty();
  return Html("const name = '" + name + "', version = " + (version.empty() ? "1" : version) +
              ", cache = " + (cache ? "true" : "false") + ", together = " + (together.empty() ? "0" : together) +
              ", away = '" + away + "';" +
              R"(
const errors = [];
let blocked = false;
document.getElementById('go').onclick = () => { if (away) location.href = away; };
const open = () => new Promise((resolve, reject) => {
  const request = indexedDB.open('fixture', version);
  request.onupgradeneeded = (event) => {
    const db = event.target.result;
    const store = event.oldVersion < 1 ? db.createObjectStore('items', { autoIncrement: true })
                                       : event.target.transaction.objectStore('items');
    if (version >= 2) store.createIndex('from', 'from');
  };
  request.onblocked = () => { blocked = true; document.title = name + ' blocked'; };
  // What libraries read of the request, whether or not the open had to wait.
  if (!(request instanceof IDBOpenDBRequest) || request.readyState !== 'pending') errors.push('not a pending request');
  let heard = false;
  request.addEventListener('success', (event) => { heard = event.target === request; });
  request.onsuccess = (event) => {
    if (!heard || request.result !== event.target.result || request.readyState !== 'done' ||
        !(request.result instanceof IDBDatabase) || request.error !== null)
      errors.push('success not as the engine says it');
    resolve(event.target.result);
  };
  request.onerror = () => reject(request.error);
});
const add = (db, i) => new Promise((resolve) => {
  let transaction;
  try {
    transaction = db.transaction('items', 'readwrite');
    transaction.objectStore('items').add({ from: name, i });
  } catch (error) {
    errors.push(error.name);
    return resolve();
  }
  transaction.oncomplete = resolve;
  transaction.onabort = () => { errors.push('abort ' + (transaction.error && transaction.error.message)); resolve(); };
});
const count = (db) => new Promise((resolve) => {
  const request = db.transaction('items').objectStore('items').count();
  request.onsuccess = () => resolve(request.result);
  request.onerror = () => resolve('failed');
});
// Puts kRecords responses of its own in the fixture's cache; the cache's number of entries.
const cacheResponses = async () => {
  try {
    const cache = await caches.open('fixture');
    for (let i = 0; i < )" +
              std::to_string(kRecords) + R"(; ++i) await cache.put('/cached/' + name + '/' + i, new Response('' + i));
    return (await cache.keys()).length;
  } catch (error) {
    errors.push('cache ' + error.name + ' ' + error.message);
  }
};
(async () => {
  if (together) await fetch('/together?n=' + together);
  const cached = cache ? ', cached ' + await cacheResponses() : '';
  let db;
  try {
    db = await open();
  } catch (error) {
    document.title = name + ' done: open failed ' + (error && error.message);
    return;
  }
  let added = 0;
  for (let i = 0; i < )" +
              std::to_string(kRecords) +
              R"(; ++i) {
    const before = errors.length;
    await add(db, i);
    if (errors.length === before) ++added;
  }
  const held = await count(db);
  document.title = name + ' done: added ' + added + ', count ' + held + cached + ', errors ' + errors.length +
                   (errors.length ? ' (' + errors.slice(0, 3).join('; ') + ')' : '') +
                   (blocked ? ', was blocked' : '');
})();
)");
}

// Counts the records of the fixture's store and the entries of its cache in its title.
HttpResponse CountingPage(const HttpRequest&) {
  return Html(R"(
const request = indexedDB.open('fixture');
request.onsuccess = () => {
  try {
    const counting = request.result.transaction('items').objectStore('items').count();
    counting.onsuccess = async () => {
      const cached = (await (await caches.open('fixture')).keys()).length;
      document.title = 'count ' + counting.result + ', cached ' + cached;
    };
  } catch (error) {
    document.title = 'count failed ' + error.name;
  }
};
request.onerror = () => { document.title = 'count failed ' + request.error; };
)");
}

// Deletes the fixture's database, then names the databases left in its title; "deleting blocked"
// while it waits.
HttpResponse DeletingPage(const HttpRequest&) {
  return Html(R"(
const request = indexedDB.deleteDatabase('fixture');
request.onblocked = () => { document.title = 'deleting blocked'; };
request.onerror = () => { document.title = 'delete failed ' + request.error; };
request.addEventListener('success', async (event) => {
  const names = (await indexedDB.databases()).map((database) => database.name);
  document.title = 'deleted ' + (event.target === request && request.result === undefined) + ', left: ' + (names.join(',') || 'none');
});
)");
}

class IndexedDbE2ETest : public testing::Test {
 protected:
  void SetUp() override {
    home = MakeTempFolder("shared-home");
    server.Route("/add", AddingPage);
    server.Route("/count", CountingPage);
    server.Route("/delete", DeletingPage);
    server.Route("/framed", FramingPage);
    // Answers once n requests have arrived, or after a minute.
    server.Route("/together", [this](const HttpRequest& request) {
      int n = std::stoi(QueryValue(request.path, "n"));
      std::unique_lock<std::mutex> lock(togetherMutex);
      ++arrived;
      togetherArrived.notify_all();
      togetherArrived.wait_for(lock, std::chrono::minutes(1), [&] { return arrived >= n; });
      HttpResponse response;
      response.contentType = "text/plain";
      response.chunks = {"go"};
      return response;
    });
    elsewhere.Page("/away", "<html><head><title>away</title></head><body>away</body></html>");
  }

  RunningInstance& Start(const std::string& path) {
    instances.push_back(
        std::make_unique<RunningInstance>(std::vector<std::string>{server.Url(path)}, Environment{}, home));
    return *instances.back();
  }

  // The instance's window once its caption contains caption; "" when it never does.
  std::string WaitForCaption(RunningInstance& instance, const std::string& caption) {
    return WaitForWindowOfProcess(instance.Pid(), caption, 90000);
  }

  // The caption of the instance's window whose caption contains text, "" when it has none.
  std::string Caption(RunningInstance& instance, const std::string& text) {
    auto windows = WindowsOfProcess(instance.Pid(), text);
    return windows.empty() ? "" : RunAndRead({"xdotool", "getwindowname", windows.front()});
  }
  // The page's title in that caption, without the program's name after it.
  std::string Title(RunningInstance& instance, const std::string& text) {
    std::string caption = Caption(instance, text);
    return caption.substr(0, caption.rfind(" -- "));
  }

  // File > Exit through its accelerator, with the pointer on the window as a user's would be.
  bool Exit(RunningInstance& instance, const std::string& window) {
    RunAndRead({"xdotool", "windowraise", window, "mousemove", "--window", window, "300", "300", "key", "ctrl+q"});
    int status = -1;
    return instance.WaitForExit(&status, 60000) && status == 0;
  }

  void Click(const std::string& window) {
    RunAndRead({"xdotool", "windowraise", window, "mousemove", "--window", window, "300", "300", "click", "1"});
  }

  // Once every window has gone, a new one counts the records.
  void ExpectCount(int records, int cached, const std::string& path = "/count") {
    RunningInstance& counter = Start(path);
    std::string expected = "count " + std::to_string(records) + ", cached " + std::to_string(cached);
    EXPECT_FALSE(WaitForCaption(counter, expected).empty()) << Caption(counter, "count");
  }

  std::string home;
  TestHttpServer server;
  TestHttpServer elsewhere;
  std::mutex togetherMutex;
  std::condition_variable togetherArrived;
  int arrived = 0;
  std::vector<std::unique_ptr<RunningInstance>> instances;
};

}  // namespace

// Both windows start adding at the same moment, to Cache Storage first, then to IndexedDB; the one
// that waits goes on as the other closes.
TEST_F(IndexedDbE2ETest, TwoWindowsAddingAtOnceLoseNothingAndSeeNoError) {
  Start("/add?p=a&together=2&cache=1");
  Start("/add?p=b&together=2&cache=1");
  const std::string added = " done: added " + std::to_string(kRecords) + ", count ";
  // Whichever finishes first is closed; the other must then finish too.
  std::vector<std::string> done(2);
  RunUntil(
      [&] {
        for (int i = 0; i < 2; ++i)
          if (done[i].empty()) {
            auto found = WindowsOfProcess(instances[i]->Pid(), " done");
            if (!found.empty()) done[i] = found.front();
          }
        return !done[0].empty() || !done[1].empty();
      },
      90000);
  int first = !done[0].empty() ? 0 : 1;
  ASSERT_FALSE(done[first].empty()) << Caption(*instances[0], "") << " / " << Caption(*instances[1], "");
  std::string caption = Caption(*instances[first], " done");
  EXPECT_NE(caption.find(added), std::string::npos) << caption;
  EXPECT_NE(caption.find(", errors 0"), std::string::npos) << caption;
  ASSERT_TRUE(Exit(*instances[first], done[first]));

  int second = 1 - first;
  std::string window = WaitForCaption(*instances[second], " done");
  ASSERT_FALSE(window.empty()) << Caption(*instances[second], "");
  caption = Caption(*instances[second], " done");
  EXPECT_NE(
      caption.find(added + std::to_string(2 * kRecords) + ", cached " + std::to_string(2 * kRecords) + ", errors 0"),
      std::string::npos)
      << caption;
  ASSERT_TRUE(Exit(*instances[second], window));
  ExpectCount(2 * kRecords, 2 * kRecords);
}

// A window opened while another uses the site waits, says so once with `blocked`, and goes on
// with everything the first wrote as soon as the first leaves the site: by closing, or by going to
// another site. The second may upgrade the database on the way. A first window that comes back to
// the site (its page kept for its history, or loaded again) waits its turn in its place. The same
// holds for pages that use them in a frame.
TEST_F(IndexedDbE2ETest, ASecondWindowWaitsBlockedUntilTheFirstLeavesTheSite) {
  enum class Leaving { Closes, NavigatesAway, NavigatesAwayAndBack };
  struct Case {
    const char* name;
    Leaving leaving;
    int version;
    // The pages use the databases from a frame of their own site.
    bool framed = false;
  };
  for (const Case& row : {Case{"closes", Leaving::Closes, 1}, Case{"navigates away", Leaving::NavigatesAway, 2},
                          Case{"navigates away and back", Leaving::NavigatesAwayAndBack, 1},
                          Case{"closes, from frames", Leaving::Closes, 1, true}}) {
    SCOPED_TRACE(row.name);
    home = MakeTempFolder("shared-home");
    instances.clear();
    const std::string frame = row.framed ? "/framed?" : "";
    RunningInstance& first = Start(frame + "/add?p=a&away=" + elsewhere.Url("/away"));
    std::string firstWindow = WaitForCaption(first, "a done");
    ASSERT_FALSE(firstWindow.empty()) << Caption(first, "");
    EXPECT_EQ(Title(first, "a done"), "a done: added 100, count 100, errors 0");

    RunningInstance& second = Start(frame + "/add?p=b&v=" + std::to_string(row.version));
    ASSERT_FALSE(WaitForCaption(second, "b blocked").empty()) << Caption(second, "");
    if (row.leaving == Leaving::Closes) {
      ASSERT_TRUE(Exit(first, firstWindow));
    } else {
      Click(firstWindow);
      ASSERT_FALSE(WaitForCaption(first, "away").empty()) << Caption(first, "");
    }
    std::string secondWindow = WaitForCaption(second, "b done");
    ASSERT_FALSE(secondWindow.empty()) << Caption(second, "");
    EXPECT_EQ(Title(second, "b done"), "b done: added 100, count 200, errors 0, was blocked");

    int records = 2 * kRecords;
    if (row.leaving == Leaving::NavigatesAwayAndBack) {
      RunAndRead({"xdotool", "windowraise", firstWindow, "mousemove", "--window", firstWindow, "300", "300", "key",
                  "alt+Left"});
      ASSERT_FALSE(WaitForCaption(first, "a blocked").empty()) << Caption(first, "");
      ASSERT_TRUE(Exit(second, secondWindow));
      ASSERT_FALSE(WaitForCaption(first, "a done").empty()) << Caption(first, "");
      EXPECT_EQ(Title(first, "a done"), "a done: added 100, count 300, errors 0, was blocked");
      records += kRecords;
    } else {
      ASSERT_TRUE(Exit(second, secondWindow));
    }
    if (row.leaving != Leaving::Closes) {
      ASSERT_TRUE(Exit(first, firstWindow));
    }
    ExpectCount(records, 0, frame + "/count");
  }
}

// Deleting a database another window uses waits for that window as opening it does.
TEST_F(IndexedDbE2ETest, DeletingADatabaseAnotherWindowUsesWaitsForIt) {
  RunningInstance& first = Start("/add?p=a");
  std::string firstWindow = WaitForCaption(first, "a done");
  ASSERT_FALSE(firstWindow.empty()) << Caption(first, "");
  RunningInstance& deleting = Start("/delete");
  ASSERT_FALSE(WaitForCaption(deleting, "deleting blocked").empty()) << Caption(deleting, "");
  ASSERT_TRUE(Exit(first, firstWindow));
  ASSERT_FALSE(WaitForCaption(deleting, "deleted").empty()) << Caption(deleting, "");
  EXPECT_EQ(Title(deleting, "deleted"), "deleted true, left: none");
}
