// localStorage of several instances at once, on real processes sharing one home: whatever the
// number of instances, the order they close in and the way a page writes, no write a page was told
// succeeded is lost, and a list kept by a web app in several windows keeps every item.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "e2e_support.h"
#include "http_server.h"
#include "main_loop.h"
#include "new_instances.h"
#include "test_home.h"

namespace {

constexpr int kKeys = 50;

// The value of parameter name in the request's query ("" when absent).
std::string Parameter(const HttpRequest& request, const std::string& name) {
  size_t at = request.path.find(name + "=");
  if (at == std::string::npos) return "";
  at += name.size() + 1;
  return request.path.substr(at, request.path.find('&', at) - at);
}

HttpResponse Html(const std::string& script) {
  HttpResponse response;
  response.chunks = {
      "<html><head><title>loading</title></head><body style='margin:0'>"
      "<button id='add' style='position:fixed;inset:0;width:100%;height:100%'>add</button>"
      "<script>" +
      script + "</script></body></html>"};
  return response;
}

// A to-do list as such apps keep it: the whole list under one key, read back before each change.
// "add" names an item to add as the page loads; a click anywhere adds "clicked-N".
HttpResponse TodoPage(const HttpRequest& request) {
  return Html(
      "const key = 'todos-fixture';"
      "const load = () => JSON.parse(localStorage.getItem(key) || '[]');"
      "const show = () => { document.title = 'todos: ' + load().map((t) => t.title).join(','); };"
      "const add = (title) => { const todos = load(); todos.push({ title, completed: false });"
      " localStorage.setItem(key, JSON.stringify(todos)); show(); };"
      "let clicks = 0;"
      "document.getElementById('add').onclick = () => add('clicked-' + ++clicks);"
      "addEventListener('storage', show);"
      "const first = '" +
      Parameter(request, "add") + "'; if (first) add(first); else show();");
}

// The ways a page writes localStorage. Each row writes its key in a first window (first) and changes
// it in a second one (then, "" for no change); what the key holds after each, as JSON ("" when it
// is not there). Keys and values are JSON, which script source reads too.
struct WriteStyle {
  const char* name;
  std::string key;
  std::string first;
  std::string then;
  std::string afterFirst;
  std::string afterThen;
};
const std::vector<WriteStyle> kWriteStyles = {
    {"method", R"("method")", "localStorage.setItem('method', 'm1')", "localStorage.removeItem('method')", R"("m1")",
     ""},
    {"property", R"("token")", "localStorage.token = 't1'", "delete localStorage.token", R"("t1")", ""},
    {"bracket", R"("a key")", "localStorage['a key'] = 'b1'", "localStorage['a key'] = 'b2'", R"("b1")", R"("b2")"},
    {"Object.assign", R"("assigned")", "Object.assign(localStorage, { assigned: 'a1' })",
     "Object.assign(localStorage, { assigned: 'a2' })", R"("a1")", R"("a2")"},
    {"Object.defineProperty", R"("defined")", "Object.defineProperty(localStorage, 'defined', { value: 'd1' })",
     "delete localStorage['defined']", R"("d1")", ""},
    {"Storage.prototype", R"("explicit")", "Storage.prototype.setItem.call(localStorage, 'explicit', 'e1')",
     "Storage.prototype.removeItem.call(localStorage, 'explicit')", R"("e1")", ""},
    {"an event's storage area", R"("evented")",
     "new StorageEvent('storage', { storageArea: localStorage }).storageArea.evented = 'v1'", "", R"("v1")", R"("v1")"},
    {"a frame's storage", R"("framed")",
     "document.body.appendChild(document.createElement('iframe')).contentWindow.localStorage.framed = 'f1'", "",
     R"("f1")", R"("f1")"},
    {"a key", R"("k")", "localStorage.k = 'good'", "", R"("good")", R"("good")"},
    {"the key with U+0000 after it", R"("k\u0000x")", R"(localStorage.setItem('k\0x', 'evil'))",
     R"(localStorage['k\0x'] += '!')", R"("evil")", R"("evil!")"},
    {"a value with U+0000", R"("nul")", R"(localStorage.nul = 'a\0b')", "", R"("a\u0000b")", R"("a\u0000b")"},
    {"lone surrogates", R"("\ud800")", R"(localStorage['\ud800'] = '\udc00')", R"(localStorage['\ud800'] += '\ud800')",
     R"("\udc00")", R"("\udc00\ud800")"},
};

// The contents the rows leave after their first writes (then = false) or after the second.
std::string ContentsAfter(bool then) {
  std::string json;
  for (const WriteStyle& style : kWriteStyles) {
    const std::string& value = then ? style.afterThen : style.afterFirst;
    if (!value.empty()) json += (json.empty() ? "" : ",") + style.key + ":" + value;
  }
  return "{" + json + "}";
}

// A page that compares its localStorage as it starts with expected (a JSON object), runs script,
// then says in its title whether they were the same ("start ok") or what it found; at each storage
// event it also compares with later ("seen ok").
HttpResponse CheckingPage(const std::string& expected, const std::string& script, const std::string& later) {
  return Html(
      "const ascii = (text) => text.replace(/[^\\x20-\\x7e]/g, (c) => '\\\\u' + "
      "c.charCodeAt(0).toString(16).padStart(4, '0'));"
      "const entries = (items) => JSON.stringify(Object.keys(items).sort().map((key) => [key, items[key]]));"
      "const verdict = (expected) => { const now = entries(localStorage);"
      " return now === entries(expected) ? 'ok' : 'wrong ' + ascii(now); };"
      "const started = verdict(" +
      expected + ");" + script + ";document.title = 'start ' + started;" +
      "addEventListener('storage', () => { document.title = 'start ' + started + ', seen ' + verdict(" + later +
      "); });");
}

class LocalStorageE2ETest : public testing::Test {
 protected:
  void SetUp() override {
    home = MakeTempFolder("shared-home");
    server.Route("/write", [](const HttpRequest& request) {
      std::string name = Parameter(request, "p");
      return Html("for (let i = 0; i < " + std::to_string(kKeys) + "; ++i) localStorage.setItem('" + name +
                  "-' + i, 'value ' + i); document.title = 'written " + name + "';");
    });
    server.Route("/count", [](const HttpRequest&) { return Html("document.title = 'count ' + localStorage.length;"); });
    server.Route("/todo", TodoPage);
    server.Route("/styles", [](const HttpRequest& request) {
      std::string step = Parameter(request, "step"), first, then;
      for (const WriteStyle& style : kWriteStyles) {
        first += style.first + ";";
        if (!style.then.empty()) then += style.then + ";";
      }
      if (step == "1") return CheckingPage("{}", first, ContentsAfter(true));
      if (step == "2") return CheckingPage(ContentsAfter(false), then, "{}");
      if (step == "3")
        return CheckingPage(ContentsAfter(true), "localStorage.clear(); localStorage.after = 'clear'", "{}");
      return CheckingPage(R"({"after":"clear"})", "", "{}");
    });
  }

  RunningInstance& Start(const std::string& path) {
    instances.push_back(
        std::make_unique<RunningInstance>(std::vector<std::string>{server.Url(path)}, Environment{}, home));
    return *instances.back();
  }

  // The instance's window once its caption contains caption; "" when it never does.
  std::string WaitForCaption(RunningInstance& instance, const std::string& caption) {
    return WaitForWindowOfProcess(instance.Pid(), caption, 60000);
  }

  // An instance started on path, and its window once its caption contains caption ("" if never).
  struct Shown {
    RunningInstance& instance;
    std::string window;
  };
  Shown StartShowing(const std::string& path, const std::string& caption) {
    RunningInstance& instance = Start(path);
    return {instance, WaitForCaption(instance, caption)};
  }

  // File > Exit through its accelerator, with the pointer on the window as a user's would be.
  bool Exit(RunningInstance& instance, const std::string& window) {
    RunAndRead({"xdotool", "windowraise", window, "mousemove", "--window", window, "300", "300", "key", "ctrl+q"});
    int status = -1;
    return instance.WaitForExit(&status, 60000) && status == 0;
  }

  // The caption of the instance's window whose caption contains text, "" when it has none.
  std::string Caption(RunningInstance& instance, const std::string& text) {
    auto windows = WindowsOfProcess(instance.Pid(), text);
    return windows.empty() ? "" : RunAndRead({"xdotool", "getwindowname", windows.front()});
  }

  // Starts an instance on the given step of /styles; its window once the page found what it
  // expected at its start ("" if never, with what it found on the failure's record).
  std::string StartStep(int step) {
    RunningInstance& instance = Start("/styles?step=" + std::to_string(step));
    std::string window = WaitForCaption(instance, "start ok");
    if (window.empty()) ADD_FAILURE() << "step " << step << ": " << Caption(instance, "start");
    return window;
  }

  void Click(const std::string& window) {
    RunAndRead({"xdotool", "windowraise", window, "mousemove", "--window", window, "300", "300", "click", "1"});
  }

  std::string home;
  TestHttpServer server;
  std::vector<std::unique_ptr<RunningInstance>> instances;
};

}  // namespace

TEST_F(LocalStorageE2ETest, FourInstancesWritingAtOnceLoseNoKeyWhateverOrderTheyClose) {
  for (const std::vector<int>& order : {std::vector<int>{2, 0, 3, 1}, std::vector<int>{3, 2, 1, 0}}) {
    home = MakeTempFolder("shared-home");
    instances.clear();
    for (int i = 0; i < 4; ++i) Start("/write?p=w" + std::to_string(i));
    std::vector<std::string> windows;
    for (int i = 0; i < 4; ++i) {
      windows.push_back(WaitForCaption(*instances[i], "written w" + std::to_string(i)));
      ASSERT_FALSE(windows.back().empty()) << "instance " << i << " did not write";
    }
    for (int i : order) ASSERT_TRUE(Exit(*instances[i], windows[i])) << "instance " << i;
    RunningInstance& later = Start("/count");
    EXPECT_FALSE(WaitForCaption(later, "count " + std::to_string(4 * kKeys)).empty())
        << "order " << order[0] << order[1] << order[2] << order[3];
  }
}

// Each window adds an item after the other has; a third window and a restart see them all.
TEST_F(LocalStorageE2ETest, TodoListWrittenFromSeveralWindowsKeepsEveryItem) {
  Shown first = StartShowing("/todo?add=one", "todos: one");
  Shown second = StartShowing("/todo?add=two", "todos: one,two");
  Shown third = StartShowing("/todo?add=three", "todos: one,two,three");
  ASSERT_FALSE(first.window.empty() || second.window.empty() || third.window.empty());

  ASSERT_TRUE(Exit(second.instance, second.window));
  ASSERT_TRUE(Exit(first.instance, first.window));
  ASSERT_TRUE(Exit(third.instance, third.window));
  EXPECT_FALSE(StartShowing("/todo", "todos: one,two,three").window.empty());
}

// Two windows open at once take turns without reloading: each reads the list the other wrote.
TEST_F(LocalStorageE2ETest, TodoListWrittenInTurnFromTwoOpenWindowsLosesNoItem) {
  Shown first = StartShowing("/todo", "todos: ");
  Shown second = StartShowing("/todo?add=two", "todos: two");
  ASSERT_FALSE(first.window.empty() || second.window.empty());
  // The first window shows the second's item as a tab would, then adds its own after it.
  ASSERT_FALSE(WaitForCaption(first.instance, "todos: two").empty());
  Click(first.window);
  ASSERT_FALSE(WaitForCaption(first.instance, "todos: two,clicked-1").empty());
  ASSERT_FALSE(WaitForCaption(second.instance, "todos: two,clicked-1").empty());
  Click(second.window);
  ASSERT_FALSE(WaitForCaption(first.instance, "todos: two,clicked-1,clicked-1").empty());

  EXPECT_FALSE(StartShowing("/todo", "todos: two,clicked-1,clicked-1").window.empty());
}

// Every way of writing is kept: read in another window at once, and after every window closed.
TEST_F(LocalStorageE2ETest, EveryWayOfWritingIsSharedAndKept) {
  std::string first = StartStep(1);
  ASSERT_FALSE(first.empty());
  std::string second = StartStep(2);
  ASSERT_FALSE(second.empty());
  // The first window sees the second's changes as another tab's.
  EXPECT_FALSE(WaitForCaption(*instances[0], "seen ok").empty()) << Caption(*instances[0], "seen");
  ASSERT_TRUE(Exit(*instances[0], first));
  ASSERT_TRUE(Exit(*instances[1], second));

  // The third clears everything and writes after it; the fourth finds only that.
  std::string third = StartStep(3);
  ASSERT_FALSE(third.empty());
  ASSERT_TRUE(Exit(*instances[2], third));
  EXPECT_FALSE(StartStep(4).empty());
}

// A window that is killed keeps what it had written: every write the page made before it said so.
TEST_F(LocalStorageE2ETest, AKilledWindowKeepsWhatItHadWritten) {
  ASSERT_FALSE(StartStep(1).empty());
  kill(instances[0]->Pid(), SIGKILL);
  int status = 0;
  ASSERT_TRUE(instances[0]->WaitForExit(&status));
  EXPECT_FALSE(StartStep(2).empty());
}
