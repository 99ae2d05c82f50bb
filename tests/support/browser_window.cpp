#include "browser_window.h"

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include "main_loop.h"
#include "spawn_program.h"

WebKitWebView* EngineViewOf(CWebBrowser2& control) {
  Gtk::Widget* widget = control.EngineWidget();
  return widget ? WEBKIT_WEB_VIEW(widget->gobj()) : nullptr;
}

// The window comes from the program's own start-up, as an instance started on initialUrl makes
// it; the test's main loop then runs in place of the application's.
BrowserWindow::BrowserWindow(const std::string& initialUrl)
    : m_app(std::make_unique<CQuorvaneApp>(std::vector<std::string>{"quorvane", initialUrl}, platform::SW_SHOWNORMAL)) {
  bool started = m_app->InitInstance();
  EXPECT_TRUE(started && m_app->GetMainWnd()) << "start-up failed on " << initialUrl;
  m_frame = m_app->GetMainWnd();
}

BrowserWindow::~BrowserWindow() {
  m_app.reset();
  RunUntil([] { return !g_main_context_pending(nullptr); }, 2000);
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

void BrowserWindow::RunScript(const std::string& script) {
  bool done = false;
  webkit_web_view_evaluate_javascript(
      EngineViewOf(View().Browser()), script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject*, GAsyncResult*, gpointer data) { *static_cast<bool*>(data) = true; }, &done);
  RunUntil([&] { return done; }, 10000);
}
