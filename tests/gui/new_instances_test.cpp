// Where new windows go: with "New Window" checked every navigation becomes a new instance, every
// window a page opens becomes a minimised one, and File > New duplicates the page. The new
// instances are recorded by a stand-in program; the pages are clicked with the display's pointer.
#include "new_instances.h"

#include <gtest/gtest.h>
#include <gtkmm/messagedialog.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <set>

#include "browser_window.h"
#include "http_server.h"
#include "launch_rules.h"
#include "main_loop.h"
#include "process_tree.h"
#include "profile.h"
#include "settings.h"
#include "spawn_program.h"
#include "test_home.h"

namespace {

const std::string kNormal = std::to_string(platform::SW_SHOWNORMAL);
const std::string kMinimized = std::to_string(platform::SW_MINIMIZE);

std::string Page(const std::string& title, const std::string& body = "") {
  return "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
}

// A link that fills its frame, so a click in the frame's middle follows it.
std::string BigLink(const std::string& id, const std::string& href, const std::string& extra = "") {
  return "<a id=" + id + " href=\"" + href + "\" " + extra +
         " style='display:block;width:300px;height:40px;margin:4px'>" + id + "</a>";
}

class NewInstancesTest : public testing::Test {
 protected:
  void SetUp() override {
    CQuorvaneApp::ChooseProfile();
    SetSetting("FALSE");
    server.Page("/a", Page("Page A", BigLink("toB", "/b")));
    server.Page("/b", Page("Page B", BigLink("toC", "/c")));
    server.Page("/c", Page("Page C"));
    server.Page("/framed", Page("Framed", "<iframe id=frame name=f src='/inner' width=400 height=80></iframe>"));
    server.Page("/inner", Page("Inner", BigLink("innerLink", "/c")));
  }

  static void SetSetting(const std::string& value) {
    platform::WriteProfileString(kSettingsSection, kOpenNewWindowsMinimized, value);
  }

  // The window still on url, with its last URL; the address field shows url, or what the user
  // typed into it.
  static void ExpectUnchanged(BrowserWindow& window, const std::string& url, const std::string& typed = "") {
    EXPECT_EQ(window.EngineUri(), url);
    EXPECT_EQ(window.Address(), typed.empty() ? url : typed);
    EXPECT_EQ(window.View().GetLastURL(), url);
  }

  TestHttpServer server;
  LaunchRecorder recorder;
};

TEST_F(NewInstancesTest, TypedAddressStartsOneInstanceAndLeavesTheWindow) {
  BrowserWindow window(server.Url("/a"));
  ASSERT_TRUE(window.WaitForLoad(server.Url("/a")));
  window.Frame().NewWindowBox().set_active(true);
  window.TypeAndGo(server.Url("/b"));
  ASSERT_TRUE(recorder.WaitForLaunches(1));
  EXPECT_EQ(recorder.Launches(), (std::vector<Launch>{{kNormal, server.Url("/b")}}));
  EXPECT_EQ(server.CountRequests("/b"), 0);
  ExpectUnchanged(window, server.Url("/a"), server.Url("/b"));
}

TEST_F(NewInstancesTest, ClickedLinkStartsOneInstanceAndLeavesTheWindow) {
  BrowserWindow window(server.Url("/a"));
  ASSERT_TRUE(window.WaitForLoad(server.Url("/a")));
  window.Frame().NewWindowBox().set_active(true);
  ASSERT_TRUE(ClickElement(window, "toB"));
  ASSERT_TRUE(recorder.WaitForLaunches(1));
  EXPECT_EQ(recorder.Launches(), (std::vector<Launch>{{kNormal, server.Url("/b")}}));
  ExpectUnchanged(window, server.Url("/a"));
}

TEST_F(NewInstancesTest, BackAndForwardStartInstancesAndLeaveTheWindow) {
  BrowserWindow window(server.Url("/a"));
  ASSERT_TRUE(window.WaitForLoad(server.Url("/a")));
  window.TypeAndGo(server.Url("/b"));
  ASSERT_TRUE(window.WaitForLoad(server.Url("/b")));
  window.TypeAndGo(server.Url("/c"));
  ASSERT_TRUE(window.WaitForLoad(server.Url("/c")));
  window.Command("back");
  ASSERT_TRUE(window.WaitForLoad(server.Url("/b")));

  window.Frame().NewWindowBox().set_active(true);
  window.Command("back");
  ASSERT_TRUE(recorder.WaitForLaunches(1));
  EXPECT_TRUE(window.WaitForLoad(server.Url("/b")));
  WebKitBackForwardList* history = webkit_web_view_get_back_forward_list(EngineViewOf(window.View().Browser()));
  auto current = [&] {
    WebKitBackForwardListItem* item = webkit_back_forward_list_get_current_item(history);
    return std::string(item ? webkit_back_forward_list_item_get_uri(item) : "");
  };
  // The engine moves its history back onto the current page once the cancel has reached it.
  ASSERT_TRUE(RunUntil([&] { return current() == server.Url("/b"); }));
  window.Command("forward");
  ASSERT_TRUE(recorder.WaitForLaunches(2));
  EXPECT_EQ(recorder.Launches(), (std::vector<Launch>{{kNormal, server.Url("/a")}, {kNormal, server.Url("/c")}}));
  EXPECT_TRUE(window.WaitForLoad(server.Url("/b")));
  ExpectUnchanged(window, server.Url("/b"));
}

TEST_F(NewInstancesTest, FileOpenStartsOneInstanceAndLeavesTheWindow) {
  std::string file = MakeTempFolder("open") + "/a b.html";
  WriteTextFile(file, Page("Local"));
  BrowserWindow window(server.Url("/a"));
  ASSERT_TRUE(window.WaitForLoad(server.Url("/a")));
  window.Frame().NewWindowBox().set_active(true);
  AnswerFileDialog(file);
  window.Command("open");
  ASSERT_TRUE(recorder.WaitForLaunches(1));
  ASSERT_EQ(recorder.Launches().size(), 1u);
  gchar* launched = g_filename_from_uri(recorder.Launches()[0].url.c_str(), nullptr, nullptr);
  EXPECT_EQ(launched ? launched : "", file) << recorder.Launches()[0].url;
  g_free(launched);
  ExpectUnchanged(window, server.Url("/a"));
}

TEST_F(NewInstancesTest, FrameNavigationLoadsInPlaceAndStartsNoInstance) {
  BrowserWindow window(server.Url("/framed"));
  ASSERT_TRUE(window.WaitForLoad(server.Url("/framed")));
  ASSERT_TRUE(RunUntil([&] { return server.CountRequests("/inner") > 0; }));
  window.Frame().NewWindowBox().set_active(true);
  ASSERT_TRUE(ClickElement(window, "frame"));
  // The frame follows its link in place; nothing is handed on, and the page stays the page.
  ASSERT_TRUE(RunUntil([&] { return server.CountRequests("/c") == 1; }));
  window.TypeAndGo(server.Url("/b"));
  ASSERT_TRUE(recorder.WaitForLaunches(1));
  EXPECT_EQ(recorder.Launches(), (std::vector<Launch>{{kNormal, server.Url("/b")}}));
  ExpectUnchanged(window, server.Url("/framed"), server.Url("/b"));
}

TEST_F(NewInstancesTest, TheSettingIsReadAfreshAtEachLaunch) {
  BrowserWindow window(server.Url("/a"));
  ASSERT_TRUE(window.WaitForLoad(server.Url("/a")));
  window.Frame().NewWindowBox().set_active(true);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"TRUE", kMinimized}, {"true", kMinimized}, {"tRuE", kMinimized}, {"FALSE", kNormal},
      {"", kNormal},        {"1", kNormal},       {" TRUE", kNormal},   {"True", kMinimized}};
  std::vector<Launch> expected;
  for (const auto& [stored, show] : cases) {
    SetSetting(stored);
    std::string url = server.Url("/b?setting=" + std::to_string(expected.size()));
    window.TypeAndGo(url);
    expected.push_back({show, url});
    ASSERT_TRUE(recorder.WaitForLaunches(expected.size())) << stored;
  }
  EXPECT_EQ(recorder.Launches(), expected);
  ExpectUnchanged(window, server.Url("/a"), expected.back().url);
}

TEST_F(NewInstancesTest, WithTheBoxClearTheNavigationGoesOnInPlace) {
  BrowserWindow window(server.Url("/a"));
  ASSERT_TRUE(window.WaitForLoad(server.Url("/a")));
  ASSERT_TRUE(ClickElement(window, "toB"));
  ASSERT_TRUE(window.WaitForLoad(server.Url("/b")));
  EXPECT_EQ(window.Address(), server.Url("/b"));
  EXPECT_TRUE(recorder.Launches().empty());
}

// A launch that fails is said in the window and traced; the window stays where it was.
TEST_F(NewInstancesTest, FailedLaunchIsATraceLineAndTheNavigationIsCancelled) {
  BrowserWindow window(server.Url("/a"));
  ASSERT_TRUE(window.WaitForLoad(server.Url("/a")));
  window.Frame().NewWindowBox().set_active(true);
  window.App().GetLauncher().SetProgram(MakeTempFolder("none") + "/no-such-program");
  TraceCapture trace;
  window.TypeAndGo(server.Url("/b"));
  ASSERT_TRUE(RunUntil([&] {
    for (const std::string& line : trace.Lines())
      if (line.find("Failed to start a new instance on " + server.Url("/b")) == 0) return true;
    return false;
  }));
  EXPECT_NE(window.View().Notice().Text().find("No new window was opened"), std::string::npos)
      << window.View().Notice().Text();
  EXPECT_EQ(server.CountRequests("/b"), 0);
  ExpectUnchanged(window, server.Url("/a"), server.Url("/b"));
}

TEST_F(NewInstancesTest, FileNewOpensTheLastUrlInANormalWindow) {
  SetSetting("TRUE");
  BrowserWindow window(server.Url("/a"));
  ASSERT_TRUE(window.WaitForLoad(server.Url("/a")));
  PressKeys(window, "ctrl+n");
  ASSERT_TRUE(recorder.WaitForLaunches(1));
  // With the box checked, the last accepted URL stays what it was.
  window.Frame().NewWindowBox().set_active(true);
  window.TypeAndGo(server.Url("/b"));
  ASSERT_TRUE(recorder.WaitForLaunches(2));
  window.Command("new");
  ASSERT_TRUE(recorder.WaitForLaunches(3));
  EXPECT_EQ(
      recorder.Launches(),
      (std::vector<Launch>{{kNormal, server.Url("/a")}, {kMinimized, server.Url("/b")}, {kNormal, server.Url("/a")}}));
  ExpectUnchanged(window, server.Url("/a"), server.Url("/b"));
}

TEST_F(NewInstancesTest, FileNewBeforeAnyAcceptedUrlHandsOnAnEmptyUrl) {
  BrowserWindow window(server.Url("/a"));
  // The first navigation has not reached the policy yet: no last URL.
  ASSERT_EQ(window.View().GetLastURL(), "");
  window.Command("new");
  ASSERT_TRUE(recorder.WaitForLaunches(1));
  EXPECT_EQ(recorder.Launches(), (std::vector<Launch>{{kNormal, ""}}));
}

TEST_F(NewInstancesTest, FileNewPastTheLimitAsksInsteadOfLaunching) {
  SetSetting("TRUE");
  BrowserWindow window(server.Url("/a"));
  ASSERT_TRUE(window.WaitForLoad(server.Url("/a")));
  auto prompt = [&] {
    Gtk::MessageDialog* shown = window.View().LaunchPrompt();
    return shown && shown->get_visible() ? shown : nullptr;
  };
  // A held-down Ctrl+N: every press before the question started one instance.
  size_t presses = 0;
  while (presses < 40 && !prompt()) {
    window.Command("new");
    ++presses;
  }
  ASSERT_NE(prompt(), nullptr) << presses;
  EXPECT_TRUE(prompt()->get_modal());
  // The user's own presses: the question names no page as their cause.
  EXPECT_EQ(std::string(prompt()->property_text().get_value()), "Start more new windows?");
  size_t started = presses - 1;
  EXPECT_GE(started, 10u);
  ASSERT_TRUE(recorder.WaitForLaunches(started));
  // While the question is up, more presses start nothing; allowed, the press that asked starts its
  // instance, a normal window on the last URL like all the others.
  for (int i = 0; i < 5; ++i) window.Command("new");
  prompt()->response(Gtk::RESPONSE_ACCEPT);
  EXPECT_EQ(prompt(), nullptr);
  ASSERT_TRUE(recorder.WaitForLaunches(started + 1));
  EXPECT_EQ(recorder.Launches(), std::vector<Launch>(started + 1, Launch{kNormal, server.Url("/a")}));
}

// How each kind of page hands a navigation over, each case in a window of its own: what the user
// does on the page, and what the window starts or says while it stays where it is.
class HandOverTest : public NewInstancesTest {
 protected:
  void SetUp() override {
    NewInstancesTest::SetUp();
    const std::string open =
        "<button id=open style='width:300px;height:60px' onclick=\"window.open('" + kData + "')\">open</button>";
    server.Page("/links", Page("Links", BigLink("link1", "/target?x=1") + BigLink("link2", "/target?x=2") +
                                            BigLink("self", "/links") + BigLink("data", kData) + open));
    server.Page("/target", Page("Target"));
    std::string folder = MakeTempFolder("local");
    WriteTextFile(folder + "/l1.htm",
                  Page("Local 1", BigLink("local", "l2.htm") + BigLink("blank", "l2.htm", "target=_blank") + open));
    WriteTextFile(folder + "/l2.htm", Page("Local 2"));
    m_local1 = FileUri(folder + "/l1.htm");
    m_local2 = FileUri(folder + "/l2.htm");
  }

  static std::string FileUri(const std::string& path) {
    g_autofree gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    return uri ? uri : "";
  }

  int RequestsFor(const std::string& path) const {
    int count = 0;
    for (const HttpRequest& request : server.Requests())
      count += request.path.substr(0, request.path.find('?')) == path;
    return count;
  }

  static inline const std::string kData = "data:text/html,<title>Data</title>data";
  std::string m_local1;
  std::string m_local2;
};

TEST_F(HandOverTest, EachKindOfPageHandsOverWhatItMayAndSaysWhatItMayNot) {
  struct Case {
    std::string name;
    std::string page;  // "" for the local page
    bool box;          // "New Window" checked
    int button;
    std::vector<std::string> clicks;
    std::vector<Launch> launches;  // paths on the server, or kLocal2
    std::string notice;            // what the window says instead, "" for nothing
  };
  const std::string kLocal2 = "";
  const std::vector<Case> cases = {
      {"the same link twice",
       "/links",
       true,
       1,
       {"link1", "link1"},
       {{kNormal, "/target?x=1"}, {kNormal, "/target?x=1"}},
       ""},
      {"another link, then the first again",
       "/links",
       true,
       1,
       {"link2", "link1"},
       {{kNormal, "/target?x=2"}, {kNormal, "/target?x=1"}},
       ""},
      {"a link to the page itself",
       "/links",
       true,
       1,
       {"self", "self"},
       {{kNormal, "/links"}, {kNormal, "/links"}},
       ""},
      {"a local link", "", true, 1, {"local"}, {{kNormal, kLocal2}}, ""},
      {"a local link in a new window", "", false, 1, {"blank"}, {{kMinimized, kLocal2}}, ""},
      {"a middle-click on a local link", "", false, 2, {"local"}, {{kNormal, kLocal2}}, ""},
      {"a data: link", "/links", true, 1, {"data"}, {}, "may not open data:text/html,"},
      {"a data: pop-up", "/links", false, 1, {"open"}, {}, "may not open data:text/html,"},
      {"a data: pop-up from a local page", "", false, 1, {"open"}, {}, "may not open data:text/html,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LaunchRecorder launches;
    std::string page = c.page.empty() ? m_local1 : server.Url(c.page);
    int targetsBefore = RequestsFor("/target");
    BrowserWindow window(page);
    ASSERT_TRUE(window.WaitForLoad(page));
    int pageLoads = RequestsFor(c.page);
    window.Frame().NewWindowBox().set_active(c.box);
    std::vector<Launch> expected;
    for (const Launch& launch : c.launches)
      expected.push_back({launch.show, launch.url.empty() ? m_local2 : server.Url(launch.url)});
    for (size_t i = 0; i < c.clicks.size(); ++i) {
      ASSERT_TRUE(ClickElement(window, c.clicks[i], c.button)) << c.clicks[i];
      if (!c.launches.empty()) {
        ASSERT_TRUE(launches.WaitForLaunches(i + 1)) << c.clicks[i] << " " << i;
      }
    }
    if (!c.notice.empty()) {
      EXPECT_TRUE(RunUntil([&] { return window.View().Notice().Text().find(c.notice) != std::string::npos; }))
          << window.View().Notice().Text();
    }
    EXPECT_EQ(launches.Launches(), expected);
    // The instances load what they were handed; this window never did.
    EXPECT_EQ(RequestsFor("/target"), targetsBefore);
    EXPECT_EQ(RequestsFor(c.page), pageLoads);
    ExpectUnchanged(window, page);
  }
}

// The page's own navigation is known by what the page does, not by its address: a frame that goes
// to the page's own address, or to one the page has just handed over, still loads in place.
TEST_F(HandOverTest, AFramesNavigationLoadsInPlaceWhateverItsAddress) {
  server.Page("/framed-links", Page("Framed links", BigLink("link1", "/target?x=1") +
                                                        "<iframe id=toPage src='/frame-page' width=400 height=80>"
                                                        "</iframe><iframe id=toTarget src='/frame-target' width=400 "
                                                        "height=80></iframe>"));
  server.Page("/frame-page", Page("Frame to the page", BigLink("inner1", "/framed-links")));
  server.Page("/frame-target", Page("Frame to the target", BigLink("inner2", "/target?x=1")));
  BrowserWindow window(server.Url("/framed-links"));
  ASSERT_TRUE(window.WaitForLoad(server.Url("/framed-links")));
  ASSERT_TRUE(RunUntil([&] { return server.CountRequests("/frame-page") && server.CountRequests("/frame-target"); }));
  window.Frame().NewWindowBox().set_active(true);
  ASSERT_TRUE(ClickElement(window, "toPage"));
  ASSERT_TRUE(RunUntil([&] { return server.CountRequests("/framed-links") == 2; }));
  ASSERT_TRUE(ClickElement(window, "link1"));
  ASSERT_TRUE(recorder.WaitForLaunches(1));
  ASSERT_TRUE(ClickElement(window, "toTarget"));
  ASSERT_TRUE(RunUntil([&] { return server.CountRequests("/target?x=1") == 1; }));
  ASSERT_TRUE(ClickElement(window, "link1"));
  ASSERT_TRUE(recorder.WaitForLaunches(2));
  EXPECT_EQ(recorder.Launches(), std::vector<Launch>(2, Launch{kNormal, server.Url("/target?x=1")}));
  EXPECT_EQ(server.CountRequests("/target?x=1"), 1);
  ExpectUnchanged(window, server.Url("/framed-links"));
}

// An instance at the end of a chain of pages that started each other refuses its page one more,
// and says so.
TEST_F(HandOverTest, TheEndOfAChainOfPagesIsSaidInTheWindow) {
  struct Generation {
    explicit Generation(const char* value) { Take(value); }
    ~Generation() { Take(nullptr); }
    static void Take(const char* value) {
      if (value)
        g_setenv(launch::kLaunchGenerationVariable, value, TRUE);
      else
        g_unsetenv(launch::kLaunchGenerationVariable);
      SetLaunchGenerationOfNewWindows(launch::TakeStartupLaunchGeneration());
    }
  } last(std::to_string(launch::kMaxLaunchGeneration).c_str());
  BrowserWindow window(server.Url("/links"));
  ASSERT_TRUE(window.WaitForLoad(server.Url("/links")));
  window.Frame().NewWindowBox().set_active(true);
  // The page's own script, with no click or key of the user's in this window.
  window.RunScript("location = '/target?x=3'");
  EXPECT_TRUE(RunUntil([&] { return window.View().Notice().Text().find("without you") != std::string::npos; }))
      << window.View().Notice().Text();
  EXPECT_TRUE(recorder.Launches().empty());
  EXPECT_EQ(RequestsFor("/target"), 0);
  ExpectUnchanged(window, server.Url("/links"));
}

// Pop-ups: each way a page opens a window, clicked by the user.
class PopupTest : public NewInstancesTest {
 protected:
  void SetUp() override {
    NewInstancesTest::SetUp();
    server.Page(
        "/popups",
        Page("Popups", BigLink("blank", "/p1", "target=_blank") + BigLink("new", "/p2", "target=_new") +
                           "<button id=open onclick=\"window.open('/p3')\">open</button>" +
                           BigLink("js", "javascript:window.open('/p4')") +
                           "<form id=form method=post action='/p5' target=_blank>"
                           "<input name=q value='posted'><input id=submit type=submit value=post></form>" +
                           BigLink("redirect", "/r", "target=_blank") + BigLink("framed", "/pf", "target=_blank") +
                           BigLink("slow", "/slow", "target=_blank")));
    for (const char* path : {"/p1", "/p2", "/p3", "/p4", "/p5", "/p6", "/p7", "/p8"})
      server.Page(path, Page(std::string("Popup ") + path));
    server.Route("/r", [](const HttpRequest&) {
      HttpResponse response;
      response.status = 302;
      response.headers = {{"Location", "/p6"}};
      return response;
    });
    server.Page("/pf", Page("Popup frame", "<iframe src='/p7'></iframe>"));
    // A pop-up that is still loading when the next one comes; had it gone on, its frame would
    // have started one more instance.
    server.Route("/slow", [](const HttpRequest&) {
      HttpResponse response;
      response.chunks = {"<html><head><title>Slow</title></head><body>" + std::string(2000, ' '),
                         "<iframe src='/p8'></iframe></body></html>"};
      response.chunkDelayMs = 3000;
      return response;
    });
    server.Page("/onload",
                "<html><head><title>On load</title><script>window.open('/p8')</script></head>"
                "<body onload=\"window.open('/p8')\"></body></html>");
  }

  // Clicks the element and waits for the launches it should start, minimised.
  void ExpectPopup(BrowserWindow& window, const std::string& id, const std::vector<std::string>& paths) {
    size_t before = recorder.Launches().size();
    ASSERT_TRUE(ClickElement(window, id)) << id;
    ASSERT_TRUE(recorder.WaitForLaunches(before + paths.size())) << id;
    std::vector<Launch> all = recorder.Launches();
    std::vector<Launch> launched(all.begin() + before, all.end());
    std::vector<Launch> expected;
    for (const std::string& path : paths) expected.push_back({kMinimized, server.Url(path)});
    EXPECT_EQ(launched, expected) << id;
  }
};

TEST_F(PopupTest, EveryWayAPageOpensAWindowStartsMinimisedInstances) {
  TraceCapture trace;
  BrowserWindow window(server.Url("/popups"));
  ASSERT_TRUE(window.WaitForLoad(server.Url("/popups")));
  ExpectPopup(window, "blank", {"/p1"});
  ExpectPopup(window, "new", {"/p2"});
  ExpectPopup(window, "open", {"/p3"});
  ExpectPopup(window, "js", {"/p4"});
  // A form posted into a new window: the instance gets the URL alone.
  ExpectPopup(window, "submit", {"/p5"});
  // The hidden control hands each pop-up over and loads none of it: no redirect and no frame of
  // the pop-up's page start further instances.
  ExpectPopup(window, "redirect", {"/r"});
  ExpectPopup(window, "framed", {"/pf"});
  EXPECT_TRUE(RunUntil([&] { return !webkit_web_view_is_loading(EngineViewOf(window.View().DownloadBrowser())); }));
  for (const char* path : {"/p1", "/p2", "/p3", "/p4", "/p5", "/r", "/p6", "/pf", "/p7"})
    EXPECT_EQ(server.CountRequests(path), 0) << path;
  EXPECT_EQ(recorder.Launches().size(), 7u);
  EXPECT_TRUE(trace.Has("NewWindow2"));
  EXPECT_TRUE(trace.Has("New window navigated: " + server.Url("/p1")));
  // The main window stayed where it was.
  ExpectUnchanged(window, server.Url("/popups"));
  EXPECT_EQ(window.Title(), "Popups -- Quorvane (TM)");
}

TEST_F(PopupTest, PopupsStartMinimisedWhateverTheBoxAndTheSettingSay) {
  BrowserWindow window(server.Url("/popups"));
  ASSERT_TRUE(window.WaitForLoad(server.Url("/popups")));
  window.Frame().NewWindowBox().set_active(true);
  ExpectPopup(window, "blank", {"/p1"});
}

TEST_F(PopupTest, ASecondPopupReplacesTheHiddenControl) {
  BrowserWindow window(server.Url("/popups"));
  ASSERT_TRUE(window.WaitForLoad(server.Url("/popups")));
  ExpectPopup(window, "slow", {"/slow"});
  WebKitWebView* first = EngineViewOf(window.View().DownloadBrowser());
  ASSERT_NE(first, nullptr);
  g_object_add_weak_pointer(G_OBJECT(first), reinterpret_cast<gpointer*>(&first));
  ExpectPopup(window, "blank", {"/p1"});
  EXPECT_TRUE(RunUntil([&] { return first == nullptr; }));
  if (first) g_object_remove_weak_pointer(G_OBJECT(first), reinterpret_cast<gpointer*>(&first));
  WebKitWebView* second = EngineViewOf(window.View().DownloadBrowser());
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(RunUntil([&] { return !webkit_web_view_is_loading(second); }));
  EXPECT_EQ(recorder.Launches().size(), 2u);
  // Neither pop-up was loaded out of sight.
  EXPECT_EQ(server.CountRequests("/slow"), 0);
  EXPECT_EQ(server.CountRequests("/p1"), 0);
}

// A pop-up whose page pings its server: once handed over, the hidden control neither loads it nor
// runs it, so nothing pings from this window.
TEST_F(PopupTest, NothingOfAHandedOverPopupRunsOutOfSight) {
  server.Page("/pinger", Page("Pinger", "<script>setInterval(() => fetch('/ping'), 100)</script>"));
  server.Page("/opener", Page("Opener", "<button id=open onclick=\"window.open('/pinger')\">open</button>"));
  BrowserWindow window(server.Url("/opener"));
  ASSERT_TRUE(window.WaitForLoad(server.Url("/opener")));
  ExpectPopup(window, "open", {"/pinger"});
  // The page holds the pop-up's handle: the control that caught it stays, with the pop-up's link.
  ASSERT_NE(window.View().LastPopupControl(), nullptr);
  WebKitWebView* hidden = EngineViewOf(*window.View().LastPopupControl());
  ASSERT_NE(hidden, nullptr);
  EXPECT_TRUE(RunUntil([&] { return !webkit_web_view_is_loading(hidden); }));
  const char* shown = webkit_web_view_get_uri(hidden);
  EXPECT_NE(shown ? shown : "", server.Url("/pinger"));
  // A page that ran would have pinged some twenty times in this while.
  EXPECT_FALSE(RunUntil([&] { return server.CountRequests("/ping") > 0; }, 2000));
  EXPECT_EQ(server.CountRequests("/pinger"), 0);
}

TEST_F(PopupTest, AScriptCannotOpenAWindowWithoutTheUsersAction) {
  TraceCapture trace;
  BrowserWindow window(server.Url("/onload"));
  ASSERT_TRUE(window.WaitForLoad(server.Url("/onload")));
  // The engine reports the load finished only after the page's load handler has run.
  EXPECT_FALSE(trace.Has("NewWindow2"));
  EXPECT_TRUE(recorder.Launches().empty());
  EXPECT_EQ(server.CountRequests("/p8"), 0);
}

// Once the user has stopped a page, each later click on it still opens the one window that is the
// user's; the page's own pop-ups are refused, each in the engine's call that asks about its
// navigation, which also ends the hidden control that call is about. The window goes on.
TEST_F(PopupTest, AStoppedPageGetsOnlyTheWindowOfEachClick) {
  server.Page("/many", Page("Many",
                            "<button id=open style='width:300px;height:60px' onclick=\"for (let i = 1; i <= 8;"
                            " ++i) window.open('/p' + i)\">open</button>"));
  BrowserWindow window(server.Url("/many"));
  ASSERT_TRUE(window.WaitForLoad(server.Url("/many")));
  ASSERT_TRUE(ClickElement(window, "open"));
  ASSERT_TRUE(RunUntil([&] { return window.View().LaunchPrompt() && window.View().LaunchPrompt()->get_visible(); }));
  // One for the click, four for the page, then the question; the page's others are refused.
  ASSERT_TRUE(recorder.WaitForLaunches(5));
  window.View().LaunchPrompt()->response(Gtk::RESPONSE_REJECT);
  size_t before = recorder.Launches().size();

  ASSERT_TRUE(ClickElement(window, "open"));
  ASSERT_TRUE(recorder.WaitForLaunches(before + 1));
  EXPECT_FALSE(recorder.WaitForLaunches(before + 2, 2000));
  EXPECT_FALSE(window.View().DownloadBrowser().GetSafeHwnd());
  EXPECT_EQ(window.EngineUri(), server.Url("/many"));
  EXPECT_EQ(window.RunScript("document.title"), "Many");
}

// Pages that ask for new windows without end, with the built program started for real as each
// new instance: however a page asks, the window starts a handful and then asks the user.
class LaunchFloodTest : public NewInstancesTest {
 protected:
  // With the "New Window" box checked, a click on the opener's button; the instances seen in the
  // next 20 s.
  std::set<int> InstancesAfterOpening(BrowserWindow& window) {
    window.Frame().NewWindowBox().set_active(true);
    EXPECT_TRUE(ClickElement(window, "open"));
    return InstancesSeenFor(20);
  }

  // "/opener": a page whose button opens target in a pop-up.
  void ServeOpener(const std::string& target) {
    server.Page("/opener", Page("Opener",
                                "<button id=open style='width:300px;height:60px'"
                                " onclick=\"window.open('" +
                                    target + "')\">open</button>"));
  }

  void SetUp() override {
    NewInstancesTest::SetUp();
    // Minimised, the new instances keep out of the way of the window under test.
    SetSetting("TRUE");
    gchar* program = g_canonicalize_filename(QUORVANE_BINARY, nullptr);
    m_program = program;
    g_free(program);
    SetLaunchProgramOfNewWindows(m_program);
    server.Route("/echo", [](const HttpRequest& request) {
      HttpResponse response;
      response.chunks = {Page("Echo " + request.path)};
      return response;
    });
  }
  void TearDown() override {
    SetLaunchProgramOfNewWindows("");
    for (int pid : Instances()) {
      std::vector<int> helpers = DescendantProcesses(pid);
      EndProcess(pid);
      for (int helper : helpers) EndProcess(helper);
    }
  }

  // The instances of the program started from this process, and from them, now running.
  std::vector<int> Instances() const { return DescendantsRunning(getpid(), m_program); }

  // Every instance seen during seconds of the main loop.
  std::set<int> InstancesSeenFor(int seconds) const {
    std::set<int> seen;
    gint64 nextLook = 0;
    RunUntil(
        [&] {
          if (g_get_monotonic_time() >= nextLook) {
            for (int pid : Instances()) seen.insert(pid);
            nextLook = g_get_monotonic_time() + 250000;
          }
          return false;
        },
        seconds * 1000);
    return seen;
  }

  // The question the window asks once it has started enough, when it is on screen.
  static Gtk::MessageDialog* ShownPrompt(BrowserWindow& window) {
    Gtk::MessageDialog* prompt = window.View().LaunchPrompt();
    return prompt && prompt->get_visible() ? prompt : nullptr;
  }

  int RequestsStartingWith(const std::string& prefix) const {
    int count = 0;
    for (const HttpRequest& request : server.Requests()) count += request.path.rfind(prefix, 0) == 0;
    return count;
  }

  std::string m_program;
};

TEST_F(LaunchFloodTest, FiftyPopupsFromOneClickStartAFewThenTheUserIsAsked) {
  server.Page("/fifty", Page("Fifty",
                             "<button id=open style='width:300px;height:60px' onclick=\"for (let i = 0;"
                             " i < 50; ++i) window.open('/echo?n=' + i)\">open</button>"));
  BrowserWindow window(server.Url("/fifty"));
  ASSERT_TRUE(window.WaitForLoad(server.Url("/fifty")));
  ASSERT_TRUE(ClickElement(window, "open"));
  std::set<int> seen = InstancesSeenFor(20);
  EXPECT_GE(seen.size(), 1u);
  // One for the click, four for the page, then the question.
  EXPECT_LE(seen.size(), 6u);
  Gtk::MessageDialog* prompt = ShownPrompt(window);
  ASSERT_NE(prompt, nullptr);
  EXPECT_NE(std::string(prompt->property_text().get_value()).find("127.0.0.1"), std::string::npos);
  EXPECT_TRUE(prompt->get_modal());

  // Told to stop, the question goes and the page stays on show.
  prompt->response(Gtk::RESPONSE_REJECT);
  EXPECT_FALSE(prompt->get_visible());
  EXPECT_EQ(window.EngineUri(), server.Url("/fifty"));
}

TEST_F(LaunchFloodTest, ASelfNavigatingPopupIsOneInstance) {
  server.Page("/wander", Page("Wander", "<script>setTimeout(() => location = '/wander?' + Date.now(), 200)</script>"));
  ServeOpener("/wander");
  BrowserWindow window(server.Url("/opener"));
  ASSERT_TRUE(window.WaitForLoad(server.Url("/opener")));
  std::set<int> seen = InstancesAfterOpening(window);
  // The pop-up wanders on in the instance that shows it, which starts nothing.
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_GT(RequestsStartingWith("/wander?"), 0);
  EXPECT_EQ(ShownPrompt(window), nullptr);
}

TEST_F(LaunchFloodTest, ATimerThatSetsTheLocationStartsAFewThenTheUserIsAsked) {
  server.Page("/timer",
              Page("Timer", "<script>let n = 0; setInterval(() => location = '/echo?t=' + n++, 100)</script>"));
  BrowserWindow window(server.Url("/timer"));
  ASSERT_TRUE(window.WaitForLoad(server.Url("/timer")));
  window.Frame().NewWindowBox().set_active(true);
  std::set<int> seen = InstancesSeenFor(20);
  EXPECT_GE(seen.size(), 1u);
  EXPECT_LE(seen.size(), 6u);
  EXPECT_NE(ShownPrompt(window), nullptr);
  EXPECT_EQ(window.EngineUri(), server.Url("/timer"));
}

TEST_F(LaunchFloodTest, ASelfNavigatingFrameLoadsInPlace) {
  server.Page("/mover", Page("Mover", "<script>setTimeout(() => location = '/mover?' + Date.now(), 300)</script>"));
  server.Page("/framer", Page("Framer", "<iframe src='/mover'></iframe>"));
  BrowserWindow window(server.Url("/framer"));
  ASSERT_TRUE(window.WaitForLoad(server.Url("/framer")));
  window.Frame().NewWindowBox().set_active(true);
  std::set<int> seen = InstancesSeenFor(20);
  EXPECT_TRUE(seen.empty()) << seen.size();
  // The frame went on moving, in place.
  EXPECT_GT(RequestsStartingWith("/mover?"), 5);
  EXPECT_EQ(window.EngineUri(), server.Url("/framer"));
}

TEST_F(LaunchFloodTest, ARedirectChainIsOneInstance) {
  // A pop-up that redirects five times to a page with four frames that refreshes itself.
  for (int i = 0; i < 5; ++i)
    server.Route("/r" + std::to_string(i), [i](const HttpRequest&) {
      HttpResponse response;
      response.status = 302;
      response.headers = {{"Location", i == 4 ? "/landing" : "/r" + std::to_string(i + 1)}};
      return response;
    });
  std::string frames;
  for (int i = 0; i < 4; ++i) frames += "<iframe src='/echo?frame=" + std::to_string(i) + "'></iframe>";
  server.Page("/landing",
              "<html><head><title>Landing</title><meta http-equiv=refresh content='1;url=/landing?again'>"
              "</head><body>" +
                  frames + "</body></html>");
  ServeOpener("/r0");
  BrowserWindow window(server.Url("/opener"));
  ASSERT_TRUE(window.WaitForLoad(server.Url("/opener")));
  std::set<int> seen = InstancesAfterOpening(window);
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_GT(server.CountRequests("/landing"), 0);
}

TEST_F(LaunchFloodTest, APageCannotHandOverWhatTheEngineWouldNotOpenForIt) {
  std::string data = "data:text/html,<title>Data</title>data";
  server.Page("/links", Page("Links", BigLink("data", data) + BigLink("file", "file:///etc/hostname") +
                                          BigLink("own", "quorvane://start/") +
                                          "<button id=open style='width:300px;height:60px'"
                                          " onclick=\"window.open('" +
                                          data + "')\">open</button>"));
  BrowserWindow window(server.Url("/links"));
  ASSERT_TRUE(window.WaitForLoad(server.Url("/links")));
  window.Frame().NewWindowBox().set_active(true);
  // The engine may refuse some of these itself; whatever it asks us about is refused here.
  for (const char* id : {"data", "file", "own", "open"}) ASSERT_TRUE(ClickElement(window, id)) << id;
  std::set<int> seen = InstancesSeenFor(20);
  EXPECT_TRUE(seen.empty()) << seen.size();
  EXPECT_EQ(window.EngineUri(), server.Url("/links"));
  // The user's own typed address still goes to a new instance, whatever its scheme.
  LaunchRecorder typed;
  typed.Record(window);
  window.TypeAndGo(data);
  ASSERT_TRUE(typed.WaitForLaunches(1));
  EXPECT_EQ(typed.Launches().front().url, data);
}

}  // namespace
