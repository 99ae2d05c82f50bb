// localStorage of several instances at once, on real processes sharing one home: whatever the
// number of instances and the order they close in, no write a page was told succeeded is lost,
// and a list kept by a web app in several windows keeps every item.
#include <gtest/gtest.h>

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
  }

  RunningInstance& Start(const std::string& path) {
    instances.push_back(
        std::make_unique<RunningInstance>(std::vector<std::string>{server.Url(path)}, Environment{}, home));
    return *instances.back();
  }

  // The instance's window once its caption contains caption; "" when it never does.
  std::string WaitForCaption(RunningInstance& instance, const std::string& caption) {
    std::string window;
    RunUntil(
        [&] {
          auto found = WindowsOfProcess(instance.Pid(), caption);
          if (!found.empty()) window = found.front();
          return !window.empty();
        },
        60000);
    return window;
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
  RunAndRead({"sh", "-c",
              "xdotool getmouselocation >/tmp/lat/geo.txt; xdotool getwindowgeometry " + first.window + " " +
                  second.window + " >>/tmp/lat/geo.txt; sleep 2; xdotool getwindowname " + first.window +
                  " >>/tmp/lat/geo.txt; xdotool getwindowname " + second.window +
                  " >>/tmp/lat/geo.txt; xdotool search --name todos getwindowname %@ >> /tmp/lat/geo.txt"});
  ASSERT_FALSE(WaitForCaption(first.instance, "todos: two,clicked-1").empty());
  ASSERT_FALSE(WaitForCaption(second.instance, "todos: two,clicked-1").empty());
  Click(second.window);
  ASSERT_FALSE(WaitForCaption(first.instance, "todos: two,clicked-1,clicked-1").empty());

  EXPECT_FALSE(StartShowing("/todo", "todos: two,clicked-1,clicked-1").window.empty());
}
