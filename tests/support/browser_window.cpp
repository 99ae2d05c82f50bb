#include "browser_window.h"

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include "main_loop.h"
#include "spawn_program.h"

namespace {

struct NewWindowsLaunch {
  std::string program;
  int generation = 0;
};

NewWindowsLaunch& LaunchOfNewWindows() {
  static NewWindowsLaunch launch;
  return launch;
}

std::shared_ptr<ProgramEngine>& SharedEngine() {
  static std::shared_ptr<ProgramEngine> engine;
  return engine;
}

}  // namespace

void SetTestEngine(std::shared_ptr<ProgramEngine> engine) { SharedEngine() = std::move(engine); }

WebEngine& TestEngine() { return *SharedEngine()->engine; }

void SetLaunchProgramOfNewWindows(const std::string& program) { LaunchOfNewWindows().program = program; }

void SetLaunchGenerationOfNewWindows(int generation) { LaunchOfNewWindows().generation = generation; }

WebKitWebView* EngineViewOf(CWebBrowser2& control) {
  Gtk::Widget* widget = control.EngineWidget();
  return widget ? WEBKIT_WEB_VIEW(widget->gobj()) : nullptr;
}

// The window comes from the program's own start-up, as an instance started on initialUrl makes
// it; the test's main loop then runs in place of the application's.
BrowserWindow::BrowserWindow(const std::string& initialUrl)
    : m_app(std::make_unique<CQuorvaneApp>(std::vector<std::string>{"quorvane", initialUrl}, platform::SW_SHOWNORMAL,
                                           -1, LaunchOfNewWindows().generation)) {
  m_app->GetLauncher().SetProgram(LaunchOfNewWindows().program);
  m_app->ShareEngine(SharedEngine());
  bool started = m_app->InitInstance();
  EXPECT_TRUE(started && m_app->GetMainWnd()) << "start-up failed on " << initialUrl;
  m_frame = m_app->GetMainWnd();
}

// The window goes as the program ends it, then the loop runs until the engine has let go of its
// views: the calls and callbacks that still held them have ended before the test goes on.
BrowserWindow::~BrowserWindow() {
  std::vector<gpointer> views;
  if (CMainFrame* frame = m_app->GetMainWnd())
    for (CWebBrowser2* control : {&frame->GetActiveView().Browser(), &frame->GetActiveView().DownloadBrowser()})
      if (WebKitWebView* view = EngineViewOf(*control)) views.push_back(view);
  for (gpointer& view : views) g_object_add_weak_pointer(G_OBJECT(view), &view);
  m_app.reset();
  RunUntil(
      [&] {
        for (gpointer view : views)
          if (view) return false;
        return !g_main_context_pending(nullptr);
      },
      5000);
  for (gpointer& view : views)
    if (view) g_object_remove_weak_pointer(G_OBJECT(view), &view);
}

std::string BrowserWindow::EngineUri() {
  WebKitWebView* view = EngineViewOf(View().Browser());
  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
  return uri ? uri : "";
}

bool BrowserWindow::WaitForLoad(const std::string& uri, int timeoutMs) {
  return RunUntil(
      [&] {
        WebKitWebView* view = EngineViewOf(View().Browser());
        return view && !webkit_web_view_is_loading(view) && EngineUri() == uri;
      },
      timeoutMs);
}

bool BrowserWindow::WaitForTitle(const std::string& title, int timeoutMs) {
  return RunUntil([&] { return Title() == title; }, timeoutMs);
}

void BrowserWindow::TypeAndGo(const std::string& text) {
  m_frame->AddressField().set_text(text);
  m_frame->GoButton().clicked();
}

void BrowserWindow::Command(const std::string& action) { m_frame->get_action_group("win")->activate_action(action); }

std::string BrowserWindow::RunScript(const std::string& script) {
  // The answer is shared with the call: one that comes after the wait has given up (or after the
  // window has gone) lands in it, never in a frame of this function that has returned.
  struct Answer {
    bool done = false;
    std::string text;
  };
  auto answer = std::make_shared<Answer>();
  webkit_web_view_evaluate_javascript(
      EngineViewOf(View().Browser()), script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<Answer>> answer(static_cast<std::shared_ptr<Answer>*>(data));
        if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr)) {
          gchar* text = jsc_value_to_string(value);
          (*answer)->text = text ? text : "";
          g_free(text);
          g_object_unref(value);
        }
        (*answer)->done = true;
      },
      new std::shared_ptr<Answer>(answer));
  RunUntil([&] { return answer->done; }, 10000);
  return answer->text;
}
