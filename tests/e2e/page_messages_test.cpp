// Pages talking across windows, each window a real process: a BroadcastChannel message posted in
// one reaches every channel of that name in the others, once each, in order, with its data copied
// as the platform copies it, and never a page of another origin; and a pop-up log-in completes
// across two processes as it does in one: the pop-up posts to its opener, which replies, the
// pop-up closes itself, and the opener's handle reads closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "http_server.h"
#include "main_loop.h"
#include "new_instances.h"
#include "process_tree.h"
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

// The opener: a click opens the pop-up (its query says how: "script", "noopener", "link"); it
// lists the tokens it is posted with their origins and whether they came from the handle, replies
// to each, and says when the handle reads closed.
constexpr const char* kOpenerPage = R"(<html><head><title>Opener</title></head><body style='margin:0'>
<a id='link' rel='noopener' target='_blank'
   style='position:fixed;inset:0;width:100%;height:100%;display:block'>open</a>
<script>
const query = new URLSearchParams(location.search);
const how = query.get('how'), popup = query.get('popup');
const link = document.getElementById('link');
let handle = null, got = [], closed = '';
const show = () => { document.title = 'Opener got ' + got.join(',') + closed; };
if (how === 'link') link.href = popup;
else link.onclick = (e) => {
  e.preventDefault();
  handle = window.open(popup, 'login', how === 'noopener' ? 'noopener' : '');
  if (handle) setInterval(() => { if (handle.closed && !closed) { closed = ' closed'; show(); } }, 50);
};
addEventListener('message', (e) => {
  got.push(e.data.token + '@' + e.origin + (e.source === handle ? ' from handle' : ''));
  show();
  e.source.postMessage({ reply: 'thanks ' + e.data.token }, e.origin);
});
</script></body></html>)";

// The pop-up: says whether it has an opener; posts "wrong" to an origin that is not its opener's,
// then "tok" to its opener's; once it has the reply, tells the server what it got (its window closes
// too soon for the display to be watched for it) and closes itself.
constexpr const char* kPopupPage = R"(<html><head><title>Popup</title></head><body><script>
const opener = new URLSearchParams(location.search).get('opener');
document.title = 'Popup opener ' + (window.opener !== null);
addEventListener('message', (e) => {
  document.title = 'Popup got ' + e.data.reply + '@' + e.origin + (e.source === window.opener ? ' from opener' : '');
  fetch('/popup-got?' + encodeURIComponent(document.title)).finally(() => setTimeout(() => window.close(), 200));
});
if (window.opener) {
  window.opener.postMessage({ token: 'wrong' }, 'http://wrong.example');
  window.opener.postMessage({ token: 'tok' }, opener);
}
</script></body></html>)";

// What a listening page shows once it has each of texts, on both of its channels.
std::string Received(const std::vector<std::string>& texts) {
  std::string list;
  for (const std::string& text : texts)
    list += (list.empty() ? "" : "|") + text + ":5:1.2.3:{\"list\":[1,\"a\",null]}:true:true";
  return "got " + list + " / " + list;
}

class PageMessagesE2ETest : public testing::Test {
 protected:
  void SetUp() override {
    home = MakeTempFolder("shared-home");
    for (TestHttpServer* server : {&site, &otherSite}) {
      for (auto [path, page] : {std::pair{"/channel", kChannelPage}, {"/opener", kOpenerPage}, {"/popup", kPopupPage}})
        server->Route(path, [page = page](const HttpRequest& request) {
          HttpResponse response;
          response.chunks = {page};
          if (request.path.find("how=coop") != std::string::npos)
            response.headers = {{"Cross-Origin-Opener-Policy", "same-origin"}};
          return response;
        });
      server->Route("/popup-got", [this](const HttpRequest& request) {
        g_autofree gchar* text =
            g_uri_unescape_string(request.path.substr(request.path.find('?') + 1).c_str(), nullptr);
        if (text) popupGot.push_back(text);
        return HttpResponse{};
      });
    }
  }

  // Whether the pop-up told the server it got text.
  bool PopupGot(const std::string& text) {
    return RunUntil([&] { return std::find(popupGot.begin(), popupGot.end(), text) != popupGot.end(); }, 60000);
  }

  // An instance of the shared home on url, and its window once its caption contains caption.
  std::string Start(const std::string& url, const std::string& caption) {
    instances.push_back(std::make_unique<RunningInstance>(std::vector<std::string>{url}, Environment{}, home));
    return WaitForCaption(*instances.back(), caption);
  }

  std::string WaitForCaption(RunningInstance& instance, const std::string& caption) {
    return WaitForWindowOfProcess(instance.Pid(), caption, 60000);
  }

  std::string Caption(RunningInstance& instance) {
    auto windows = WindowsOfProcess(instance.Pid(), "Quorvane");
    if (windows.empty()) return "";
    std::string caption = RunAndRead({"xdotool", "getwindowname", windows.front()});
    return caption.substr(0, caption.find('\n'));
  }

  void Click(const std::string& window) {
    RunAndRead({"xdotool", "windowraise", window, "mousemove", "--window", window, "300", "300", "click", "1"});
  }

  // The opener on site, whose pop-up (on the other site) is opened as how says; the opener's window
  // and the pop-up's process ("" and 0 when either never showed).
  std::string OpenPopup(const std::string& how, int* popup) {
    std::string popupUrl = otherSite.Url("/popup?how=" + how + "&opener=" + Origin(site));
    std::string window = Start(site.Url("/opener?how=" + how + "&popup=" + Escaped(popupUrl)), "Opener");
    *popup = 0;
    if (window.empty()) return "";
    Click(window);
    *popup = WaitForProcess({Program(), popupUrl});
    if (*popup) launched.push_back(*popup);
    return window;
  }

  static std::string Origin(const TestHttpServer& server) {
    return "http://127.0.0.1:" + std::to_string(server.Port());
  }
  static std::string Escaped(const std::string& text) {
    g_autofree gchar* escaped = g_uri_escape_string(text.c_str(), nullptr, TRUE);
    return escaped;
  }

  void TearDown() override {
    for (int pid : launched) EndProcess(pid);
  }

  std::vector<int> launched;
  std::vector<std::string> popupGot;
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

TEST_F(PageMessagesE2ETest, APopupLogInCompletesAcrossTwoWindows) {
  int popup = 0;
  std::string opener = OpenPopup("script", &popup);
  ASSERT_FALSE(opener.empty());
  ASSERT_NE(popup, 0);
  // The message to another origin is not delivered; the one to the opener's origin comes from the
  // handle window.open returned, with the pop-up's real origin.
  std::string got = "Opener got tok@" + Origin(otherSite) + " from handle";
  EXPECT_FALSE(WaitForCaption(*instances[0], got + " --").empty()) << Caption(*instances[0]);
  // The reply reaches the pop-up from its opener, which then closes itself; the handle reads closed.
  EXPECT_TRUE(PopupGot("Popup got thanks tok@" + Origin(site) + " from opener"));
  EXPECT_TRUE(RunUntil([&] { return !IsRunning(popup); }, 30000)) << "the pop-up did not close itself";
  EXPECT_FALSE(WaitForCaption(*instances[0], got + " closed --").empty()) << Caption(*instances[0]);
}

// A window opened without an opener has none, as in one process: by noopener, by a link the user
// follows, or by its own Cross-Origin-Opener-Policy (which also makes the opener's handle read
// closed, the pop-up having left its browsing context group).
TEST_F(PageMessagesE2ETest, APopupOpenedWithoutAnOpenerHasNone) {
  struct Case {
    const char* how;
    const char* opener;
  };
  for (const Case& c : {Case{"noopener", "Opener"}, Case{"link", "Opener"}, Case{"coop", "Opener got closed"}}) {
    SCOPED_TRACE(c.how);
    int popup = 0;
    ASSERT_FALSE(OpenPopup(c.how, &popup).empty());
    ASSERT_NE(popup, 0);
    EXPECT_NE(WaitForWindowOfProcess(popup, "Popup opener false"), "");
    EXPECT_FALSE(WaitForCaption(*instances.back(), std::string(c.opener) + " -- ").empty())
        << Caption(*instances.back());
  }
}

}  // namespace
