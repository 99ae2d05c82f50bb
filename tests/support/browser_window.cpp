#include "browser_window.h"

#include <webkit2/webkit2.h>

#include "main_loop.h"

namespace {

// The application that every test window belongs to, as the program's window belongs to its own:
// GTK finds a window's accelerators through its application.
const Glib::RefPtr<Gtk::Application>& TestApplication() {
  static const Glib::RefPtr<Gtk::Application> application = [] {
    auto created = Gtk::Application::create("", Gio::APPLICATION_NON_UNIQUE);
    created->register_application();
    CMainFrame::InstallAccelerators(created);
    return created;
  }();
  return application;
}

}  // namespace

BrowserWindow::BrowserWindow(const std::string& initialUrl) {
  m_frame = std::make_unique<CMainFrame>();
  m_frame->OnCreate();
  m_frame->set_application(TestApplication());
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
  WebKitWebView* view = View().Browser().Control()->EngineView();
  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
  return uri ? uri : "";
}

bool BrowserWindow::WaitForLoad(const std::string& uri, int timeoutMs) {
  return RunUntil(
      [&] {
        WebKitWebView* view = View().Browser().Control()->EngineView();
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
      View().Browser().Control()->EngineView(), script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject*, GAsyncResult*, gpointer data) { *static_cast<bool*>(data) = true; }, &done);
  RunUntil([&] { return done; }, 10000);
}
