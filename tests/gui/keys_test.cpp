// The keys a browser's users know, pressed on a real window, each seen in the engine's state; the
// pointer's back, forward and middle buttons over the page; the link under the pointer in the
// status pane.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "browser_window.h"
#include "http_server.h"
#include "key_events.h"
#include "main_loop.h"
#include "new_instances.h"
#include "profile.h"
#include "settings.h"
#include "spawn_program.h"
#include "window_manager.h"

namespace {

// Kept as a GdkModifierType, so it can be passed as it is where one modifier is wanted; or-ed with
// another mask it turns into an int and has to be cast back, as the zoom test does.
constexpr auto kControl = GDK_CONTROL_MASK;

// Both arguments go in unescaped, which lets the body carry the markup that Block and BigLink
// build.
std::string Page(const std::string& title, const std::string& body = "") {
  return "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
}

// Blocks big enough for the pointer to land on.
std::string Block(const std::string& id, const std::string& text = "text") {
  // The id attribute is unquoted, so an id must hold no blanks.
  return "<p id=" + id + " style='width:300px;height:60px;margin:4px'>" + text + "</p>";
}

// An inline link would ignore width and height; display:block gives the pointer a 300 by 40 pixel
// target. The link's text is its own id.
std::string BigLink(const std::string& id, const std::string& href) {
  return "<a id=" + id + " href=\"" + href + "\" style='display:block;width:300px;height:40px;margin:4px'>" + id +
         "</a>";
}

// The print dialog as it was shown over its window, answered with Cancel once seen.
class PrintDialogAnswerer {
 public:
  // The timer runs on the default main context, so it fires even while a dialog runs a nested loop
  // of its own. It holds a bare pointer to this object, which must therefore stay where it is
  // until the timer is gone.
  PrintDialogAnswerer() { m_source = g_timeout_add(50, &PrintDialogAnswerer::Poll, this); }
  ~PrintDialogAnswerer() {
    // Zero means that Poll found the dialog and ended the timer itself; GLib complains when an id
    // that no longer exists is removed.
    if (m_source) g_source_remove(m_source);
  }
  bool Shown() const { return m_shown; }
  GtkWindow* Parent() const { return m_parent; }

 private:
  // Looks through the program's toplevels for a mapped print dialog. Until one is there the timer
  // goes on; then the dialog's parent is noted, Cancel is sent and the timer ends, so one answerer
  // deals with one dialog.
  static gboolean Poll(gpointer data) {
    auto* self = static_cast<PrintDialogAnswerer*>(data);
    GList* toplevels = gtk_window_list_toplevels();
    GtkWidget* dialog = nullptr;
    // GTK's print dialog, by its type's name: its header belongs to a library of its own.
    GType printDialog = g_type_from_name("GtkPrintUnixDialog");
    // The type's name gives 0 until GTK has registered the type, hence the test before the cast
    // check. A dialog that exists but is not yet mapped is passed over and looked at again 50 ms
    // later.
    for (GList* each = toplevels; each; each = each->next)
      if (printDialog && G_TYPE_CHECK_INSTANCE_TYPE(each->data, printDialog) &&
          gtk_widget_get_mapped(GTK_WIDGET(each->data)))
        dialog = GTK_WIDGET(each->data);
    // The list belongs to the caller but the widgets in it do not, so the list alone is freed.
    g_list_free(toplevels);
    if (!dialog) return G_SOURCE_CONTINUE;
    self->m_shown = true;
    // Read before the response goes out, since answering may destroy the dialog.
    self->m_parent = gtk_window_get_transient_for(GTK_WINDOW(dialog));
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    // Returning G_SOURCE_REMOVE destroys the source, so the id is cleared for the destructor's
    // check.
    self->m_source = 0;
    return G_SOURCE_REMOVE;
  }

  guint m_source = 0;
  bool m_shown = false;
  // Kept for comparing with the frame's pointer; it holds no reference.
  GtkWindow* m_parent = nullptr;
};

class KeysTest : public testing::Test {
 protected:
  void SetUp() override {
    CQuorvaneApp::ChooseProfile();
    // The middle-click test turns this setting to TRUE, so it is put back to a known value before
    // each test.
    platform::WriteProfileString(kSettingsSection, kOpenNewWindowsMinimized, "FALSE");
    // The link and the plain block let a test put the pointer on a link or beside one on the same
    // page.
    server.Page("/a", Page("Page A", BigLink("toB", "/b") + Block("plainA")));
    server.Page("/b", Page("Page B", Block("plainB")));
    // The three words differ in case, so a count of 3 shows that the search ignores case; the ids
    // tell which of them is selected.
    server.Page("/fruit", Page("Fruit",
                               "<span id=m1>apple</span> pear <span id=m2>Apple</span> fig "
                               "<span id=m3>APPLE</span>"));
    // The page's start comes at once; the rest takes far longer than any test waits.
    server.Route("/slow", [](const HttpRequest&) {
      HttpResponse response;
      response.chunks = {"<html><head><title>Slow</title></head><body>" + std::string(4096, ' ')};
      // Keeps the first chunk and adds 29 short ones. At 2 seconds apiece the whole answer takes
      // about a minute.
      response.chunks.resize(30, "<p>more</p>");
      response.chunkDelayMs = 2000;
      return response;
    });
  }

  // A window on path with its page loaded, mapped.
  std::unique_ptr<BrowserWindow> OpenOn(const std::string& path) {
    // The checks below are EXPECTs because gtest's ASSERT macros need a function that returns
    // void. A failure is therefore recorded, and the window is returned all the same.
    auto window = std::make_unique<BrowserWindow>(server.Url(path));
    EXPECT_TRUE(window->WaitForLoad(server.Url(path)));
    EXPECT_TRUE(RunUntil([&] { return window->Frame().get_mapped(); }, 10000));
    return window;
  }

  static WebKitWebView* Engine(BrowserWindow& window) { return EngineViewOf(window.View().Browser()); }
  static std::string PaneText(BrowserWindow& window) { return window.Frame().StatusBar().GetPaneText(0); }

  TestHttpServer server;
};

TEST_F(KeysTest, AddressKeysFocusTheFieldWithItsTextSelected) {
  auto window = OpenOn("/a");
  CMainFrame& frame = window->Frame();
  Gtk::Entry& field = frame.AddressField();
  struct {
    guint keyval;
    GdkModifierType modifiers;
    const char* name;
  } keys[] = {
      {GDK_KEY_l, kControl, "Ctrl+L"}, {GDK_KEY_F6, GdkModifierType(0), "F6"}, {GDK_KEY_d, GDK_MOD1_MASK, "Alt+D"}};
  for (const auto& key : keys) {
    // Focus and selection are undone before each key, so that what the key before it did cannot
    // make this one pass.
    window->View().Browser().EngineWidget()->grab_focus();
    field.select_region(0, 0);
    ASSERT_FALSE(field.is_focus()) << key.name;
    SendKey(frame, key.keyval, key.modifiers);
    EXPECT_TRUE(field.is_focus()) << key.name;
    int start = -1, end = -1;
    EXPECT_TRUE(field.get_selection_bounds(start, end)) << key.name;
    EXPECT_EQ(start, 0) << key.name;
    EXPECT_EQ(end, field.get_text_length()) << key.name;
    EXPECT_EQ(window->Address(), server.Url("/a")) << key.name;
  }
}

// The address is the same before and after a refresh, so the server's request count is what shows
// that the page was fetched again.
TEST_F(KeysTest, RefreshKeysLoadThePageAgain) {
  auto window = OpenOn("/a");
  int requests = server.CountRequests("/a");
  for (guint keyval : {GDK_KEY_F5, GDK_KEY_r}) {
    SendKey(window->Frame(), keyval, keyval == GDK_KEY_r ? kControl : GdkModifierType(0));
    EXPECT_TRUE(RunUntil([&] { return server.CountRequests("/a") == requests + 1; })) << keyval;
    EXPECT_TRUE(window->WaitForLoad(server.Url("/a")));
    // Read afresh once the load is over, so the next key is measured against its own starting
    // count.
    requests = server.CountRequests("/a");
  }
}

// The history is /a then /b, and each step back is followed by one forward: a, b by the keys, then
// a, b by the buttons. The element clicked has to be on the page then showing, hence plainB for
// back and plainA for forward.
TEST_F(KeysTest, AltArrowsAndPointerButtonsGoBackAndForward) {
  auto window = OpenOn("/a");
  window->TypeAndGo(server.Url("/b"));
  ASSERT_TRUE(window->WaitForLoad(server.Url("/b")));
  SendKey(window->Frame(), GDK_KEY_Left, GDK_MOD1_MASK);
  EXPECT_TRUE(window->WaitForLoad(server.Url("/a")));
  SendKey(window->Frame(), GDK_KEY_Right, GDK_MOD1_MASK);
  EXPECT_TRUE(window->WaitForLoad(server.Url("/b")));
  EXPECT_EQ(window->Address(), server.Url("/b"));
  // The pointer's back (8) and forward (9) buttons, pressed over the page.
  ASSERT_TRUE(ClickElement(*window, "plainB", 8));
  EXPECT_TRUE(window->WaitForLoad(server.Url("/a")));
  ASSERT_TRUE(ClickElement(*window, "plainA", 9));
  EXPECT_TRUE(window->WaitForLoad(server.Url("/b")));
  EXPECT_EQ(window->Address(), server.Url("/b"));
}

TEST_F(KeysTest, EscapeStopsALoad) {
  auto window = OpenOn("/a");
  window->TypeAndGo(server.Url("/slow"));
  ASSERT_TRUE(RunUntil([&] { return server.CountRequests("/slow") == 1; }));
  // Makes sure that a load is under way; otherwise the wait after Escape would pass without the
  // key having done anything.
  ASSERT_TRUE(webkit_web_view_is_loading(Engine(*window)));
  SendKey(window->Frame(), GDK_KEY_Escape);
  // The page would take a minute to come in whole.
  EXPECT_TRUE(RunUntil([&] { return !webkit_web_view_is_loading(Engine(*window)); }, 10000));
}

TEST_F(KeysTest, CloseKeysEndTheWindowAsFileExitDoes) {
  // Each key closes its window, so each gets a new one.
  for (guint keyval : {GDK_KEY_w, GDK_KEY_q}) {
    auto window = OpenOn("/a");
    SendKey(window->Frame(), keyval, kControl);
    // The window gave back its hold on the application: the instance ends with it.
    EXPECT_TRUE(RunUntil([&] { return window->App().GetMainWnd() == nullptr; }, 10000)) << keyval;
  }
}

TEST_F(KeysTest, FindBarCountsStepsAndClosesWithEscape) {
  auto window = OpenOn("/fruit");
  CMainFrame& frame = window->Frame();
  CFindBar& bar = frame.FindBar();
  EXPECT_FALSE(bar.IsOpen());
  SendKey(frame, GDK_KEY_f, kControl);
  ASSERT_TRUE(bar.IsOpen());
  EXPECT_TRUE(bar.Entry().is_focus());
  bar.Entry().set_text("apple");
  EXPECT_TRUE(RunUntil([&] { return bar.MatchText() == "3 matches"; })) << bar.MatchText();
  EXPECT_STREQ(webkit_find_controller_get_search_text(webkit_web_view_get_find_controller(Engine(*window))), "apple");
  // The match the engine selected, by its element.
  auto selected = [&] {
    // The selection's anchor is the text node inside a span, so its parent carries the id. With
    // nothing selected the script gives an empty string.
    return window->RunScript(
        "(function(){var s=getSelection(); return s.rangeCount ? s.anchorNode.parentNode.id : ''})()");
  };
  EXPECT_TRUE(RunUntil([&] { return selected() == "m1"; }, 10000)) << selected();
  // From m1, Return moves to m2 and then m3, and Shift+Return goes back to m2.
  SendKey(frame, GDK_KEY_Return);
  EXPECT_TRUE(RunUntil([&] { return selected() == "m2"; }, 10000)) << selected();
  SendKey(frame, GDK_KEY_Return);
  EXPECT_TRUE(RunUntil([&] { return selected() == "m3"; }, 10000)) << selected();
  SendKey(frame, GDK_KEY_Return, GDK_SHIFT_MASK);
  EXPECT_TRUE(RunUntil([&] { return selected() == "m2"; }, 10000)) << selected();

  // The page has apples, a pear and a fig but no plum.
  bar.Entry().set_text("plum");
  EXPECT_TRUE(RunUntil([&] { return bar.MatchText() == "No matches"; })) << bar.MatchText();

  // Ctrl+F in the open bar selects its text for typing over.
  bar.Entry().select_region(0, 0);
  SendKey(frame, GDK_KEY_f, kControl);
  int start = -1, end = -1;
  EXPECT_TRUE(bar.Entry().get_selection_bounds(start, end));
  // The length of "plum": the whole text is selected again after the selection was cleared above.
  EXPECT_EQ(end - start, 4);

  // Gives the bar text and matches to lose, so that the empty entry after Escape is the closing's
  // doing.
  bar.Entry().set_text("apple");
  ASSERT_TRUE(RunUntil([&] { return bar.MatchText() == "3 matches"; })) << bar.MatchText();
  SendKey(frame, GDK_KEY_Escape);
  EXPECT_FALSE(bar.IsOpen());
  EXPECT_EQ(bar.Entry().get_text(), "");
  // Escape goes back to stopping loads once the bar is closed.
  EXPECT_FALSE(frame.get_action_enabled("find-close"));
}

TEST_F(KeysTest, PrintKeyOpensThePrintDialogOverTheWindow) {
  auto window = OpenOn("/a");
  // Created before the key is sent, so the timer is already running if the print command does not
  // return until its dialog is answered.
  PrintDialogAnswerer answerer;
  SendKey(window->Frame(), GDK_KEY_p, kControl);
  ASSERT_TRUE(RunUntil([&] { return answerer.Shown(); }, 60000));
  EXPECT_EQ(answerer.Parent(), GTK_WINDOW(window->Frame().gobj()));
  // Answered, the window goes on working.
  window->TypeAndGo(server.Url("/b"));
  EXPECT_TRUE(window->WaitForLoad(server.Url("/b")));
}

TEST_F(KeysTest, ZoomKeysStepWithinLimitsAndReset) {
  auto window = OpenOn("/a");
  WebKitWebView* engine = Engine(*window);
  CMainFrame& frame = window->Frame();
  EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(engine), 1.0);
  struct {
    guint keyval;
    GdkModifierType modifiers;
  } larger[] = {{GDK_KEY_plus, GdkModifierType(kControl | GDK_SHIFT_MASK)},
                {GDK_KEY_equal, kControl},
                {GDK_KEY_KP_Add, kControl}};
  // Every key must raise the level by more than 0.05 over the one before; the exact size of a step
  // is left open.
  double level = 1.0;
  for (const auto& key : larger) {
    SendKey(frame, key.keyval, key.modifiers);
    EXPECT_GT(webkit_web_view_get_zoom_level(engine), level + 0.05) << key.keyval;
    level = webkit_web_view_get_zoom_level(engine);
  }
  SendKey(frame, GDK_KEY_minus, kControl);
  EXPECT_LT(webkit_web_view_get_zoom_level(engine), level - 0.05);
  SendKey(frame, GDK_KEY_0, kControl);
  EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(engine), 1.0);
  // Thirty presses are meant to run into the limit: from 1.0 to 3.0 they need to average about
  // 0.067 each, and the 2.7 down to 0.3 needs 0.09.
  for (int i = 0; i < 30; ++i) SendKey(frame, GDK_KEY_equal, kControl);
  EXPECT_NEAR(webkit_web_view_get_zoom_level(engine), 3.0, 0.001);
  for (int i = 0; i < 30; ++i) SendKey(frame, GDK_KEY_minus, kControl);
  EXPECT_NEAR(webkit_web_view_get_zoom_level(engine), 0.3, 0.001);
  // The zoom stays with the window across its pages.
  window->TypeAndGo(server.Url("/b"));
  ASSERT_TRUE(window->WaitForLoad(server.Url("/b")));
  EXPECT_NEAR(webkit_web_view_get_zoom_level(engine), 0.3, 0.001);
}

TEST_F(KeysTest, F11TogglesFullScreen) {
  // Full screen is granted by a window manager, so one has to be running before the window opens.
  WindowManager manager;
  ASSERT_TRUE(WindowManager::Running());
  auto window = OpenOn("/a");
  CMainFrame& frame = window->Frame();
  // The window's real state and the action's state are read apart and must agree, so a menu check
  // that lags behind the window fails the test.
  auto fullScreen = [&] { return (frame.get_window()->get_state() & Gdk::WINDOW_STATE_FULLSCREEN) != 0; };
  auto checked = [&] {
    bool state = false;
    frame.get_action_state("fullscreen", state);
    return state;
  };
  ASSERT_FALSE(fullScreen());
  SendKey(frame, GDK_KEY_F11);
  EXPECT_TRUE(RunUntil([&] { return fullScreen() && checked(); }, 10000));
  SendKey(frame, GDK_KEY_F11);
  EXPECT_TRUE(RunUntil([&] { return !fullScreen() && !checked(); }, 10000));
}

TEST_F(KeysTest, MiddleClickOnALinkStartsAnInstanceAsNewWindowDoes) {
  LaunchRecorder recorder;
  auto window = OpenOn("/a");
  // Elsewhere on the page a middle click starts nothing: the one launch below is the link's.
  ASSERT_TRUE(ClickElement(*window, "plainA", 2));
  ASSERT_TRUE(ClickElement(*window, "toB", 2));
  ASSERT_TRUE(recorder.WaitForLaunches(1));
  // Changed while the window is open: the second launch is expected minimized, so the setting has
  // to be read at the click and not at start-up.
  platform::WriteProfileString(kSettingsSection, kOpenNewWindowsMinimized, "TRUE");
  ASSERT_TRUE(ClickElement(*window, "toB", 2));
  ASSERT_TRUE(recorder.WaitForLaunches(2));
  const std::string normal = std::to_string(platform::SW_SHOWNORMAL);
  const std::string minimized = std::to_string(platform::SW_MINIMIZE);
  // Each launch is compared as the show command in text and then the address, in the order of the
  // clicks.
  EXPECT_EQ(recorder.Launches(), (std::vector<Launch>{{normal, server.Url("/b")}, {minimized, server.Url("/b")}}));
  // The window stays on its page, which never fetched the link's.
  EXPECT_TRUE(window->WaitForLoad(server.Url("/a")));
  EXPECT_EQ(window->Address(), server.Url("/a"));
  EXPECT_EQ(window->View().GetLastURL(), server.Url("/a"));
  EXPECT_EQ(server.CountRequests("/b"), 0);
}

TEST_F(KeysTest, HoveredLinkShowsItsAddressThenReady) {
  auto window = OpenOn("/a");
  ASSERT_TRUE(PointAtElement(*window, "toB"));
  // Waiting for the address first means that the "Ready" checked below cannot be left over from
  // before the pointer reached the link.
  EXPECT_TRUE(RunUntil([&] { return PaneText(*window) == server.Url("/b"); }, 10000)) << PaneText(*window);
  ASSERT_TRUE(PointAtElement(*window, "plainA"));
  EXPECT_TRUE(RunUntil([&] { return PaneText(*window) == "Ready"; }, 10000)) << PaneText(*window);
}

}  // namespace
