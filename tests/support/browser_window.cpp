#include "browser_window.h"

#include <webkit2/webkit2.h>

#include "main_loop.h"
#include "resource.h"

WebKitWebView* EngineViewOf(CWebBrowser2& control) {
  Gtk::Widget* widget = control.EngineWidget();
  return widget ? WEBKIT_WEB_VIEW(widget->gobj()) : nullptr;
}

BrowserWindow::BrowserWindow(const std::string& initialUrl) {
  m_frame = std::make_unique<CMainFrame>(nullptr);
  m_frame->OnCreate();
  m_frame->set_title("Untitled - Quorvane");
  m_frame->show();
  m_frame->GetActiveView().OnInitialUpdate(initialUrl);
}

BrowserWindow::~BrowserWindow() {
  m_frame->hide();
  m_frame.reset();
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

void BrowserWindow::Command(unsigned id) { m_frame->OnCommand(id, platform::CommandSource::Control); }

void BrowserWindow::RunScript(const std::string& script) {
  bool done = false;
  webkit_web_view_evaluate_javascript(
      EngineViewOf(View().Browser()), script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject*, GAsyncResult*, gpointer data) { *static_cast<bool*>(data) = true; }, &done);
  RunUntil([&] { return done; }, 10000);
}
