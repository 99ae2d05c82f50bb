// Pages of one origin talking across windows, each window a real process: a BroadcastChannel
// message posted in one reaches every channel of that name in the others, once each, in order,
// with its data copied as the platform copies it, and never a page of another origin.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "http_server.h"
#include "main_loop.h"
#include "new_instances.h"
#include "test_home.h"

namespace {

// A page with two channels named "x", each listing what it receives in the title; a click posts
// the page's messages (its query's "post" names them, comma-separated) on a third.
constexpr const char* kChannelPage = R"(<html><head><title>listening</title></head>
<body style='margin:0'><button id='post' style='position:fixed;inset:0;width:100%;height:100%'>post</button>
<script>
const seen = [[], []];
const show = () => { document.title = 'got ' + seen.map((list) => list.join('|')).join(' / '); };
const describe = (d, origin) => [d.text, d.when instanceof Date && d.when.getTime(),
  d.bytes instanceof Uint8Array && d.bytes.join('.'), JSON.stringify(d.nested), d.self === d,
  origin === location.origin].join(':');
[new BroadcastChannel('x'), new BroadcastChannel('x')].forEach((channel, i) => {
  channel.onmessage = (e) => { seen[i].push(describe(e.data, e.origin)); show(); };
});
const sender = new BroadcastChannel('x');
const names = new URLSearchParams(location.search).get('post');
document.getElementById('post').onclick = () => {
  for (const text of names.split(',')) {
    const data = { text, when: new Date(5), bytes: new Uint8Array([1, 2, 3]), nested: { list: [1, 'a', null] } };
    data.self = data;
    sender.postMessage(data);
  }
  document.title = 'posted ' + names;
};
</script></body></html>)";

// What a listening page shows once it has each of texts, on both of its channels.
std::string Received(const std::vector<std::string>& texts) {
  std::string list;
  for (const std::string& text : texts) list += (list.empty() ? "" : "|") + text + ":5:1.2.3:{\"list\":[1,\"a\",null]}:true:true";
  return "got " + list + " / " + list;
}

class PageMessagesE2ETest : public testing::Test {
 protected:
  void SetUp() override {
    home = MakeTempFolder("shared-home");
    for (TestHttpServer* server : {&site, &otherSite}) server->Route("/channel", [](const HttpRequest&) {
      HttpResponse response;
      response.chunks = {kChannelPage};
      return response;
    });
  }

  // An instance of the shared home on url, and its window once its caption contains caption.
  std::string Start(const std::string& url, const std::string& caption) {
    instances.push_back(std::make_unique<RunningInstance>(std::vector<std::string>{url}, Environment{}, home));
    return WaitForCaption(*instances.back(), caption);
  }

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

  std::string Caption(RunningInstance& instance) {
    auto windows = WindowsOfProcess(instance.Pid(), "Quorvane");
    return windows.empty() ? "" : RunAndRead({"xdotool", "getwindowname", windows.front()});
  }

  void Click(const std::string& window) {
    RunAndRead({"xdotool", "windowraise", window, "mousemove", "--window", window, "300", "300", "click", "1"});
  }

  std::string home;
  TestHttpServer site;
  TestHttpServer otherSite;
  std::vector<std::unique_ptr<RunningInstance>> instances;
};

TEST_F(PageMessagesE2ETest, ABroadcastReachesEveryWindowOfItsOriginOnceInOrderAndNoOther) {
  ASSERT_FALSE(Start(site.Url("/channel?post=none"), "listening").empty());
  ASSERT_FALSE(Start(site.Url("/channel?post=none"), "listening").empty());
  ASSERT_FALSE(Start(otherSite.Url("/channel?post=none"), "listening").empty());
  std::string sender = Start(site.Url("/channel?post=one,two"), "listening");
  std::string otherSender = Start(otherSite.Url("/channel?post=other"), "listening");
  ASSERT_FALSE(sender.empty() || otherSender.empty());

  Click(sender);
  for (int i : {0, 1})
    EXPECT_FALSE(WaitForCaption(*instances[i], Received({"one", "two"}) + " --").empty()) << Caption(*instances[i]);
  // The other origin's windows hear only their own origin's message.
  Click(otherSender);
  EXPECT_FALSE(WaitForCaption(*instances[2], Received({"other"}) + " --").empty()) << Caption(*instances[2]);
  // The sender's other channels hear its messages from the engine, and not again from another window.
  EXPECT_FALSE(WaitForCaption(*instances[3], Received({"one", "two"}) + " --").empty()) << Caption(*instances[3]);
}

}  // namespace
