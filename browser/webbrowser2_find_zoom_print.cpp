// The web control's find in page, zoom and print.
#include <gtkmm/window.h>

#include <memory>

#include "address.h"
#include "print_file.h"
#include "webbrowser2.h"
#include "webbrowser2_engine.h"

namespace {

constexpr auto kFindOptions = WebKitFindOptions(WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND);
constexpr guint kMaxFindMatches = 1000;

// The settings a print starts from: "Print to File" suggests a file named after the page in the
// user's documents folder (else the home folder). GTK's own default is the documents folder only
// when the desktop names one, and otherwise "output.pdf" in the folder we were started from.
GtkPrintSettings* NewPrintSettings(const std::string& title) {
  const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  bool haveDocuments = documents && g_file_test(documents, G_FILE_TEST_IS_DIR);
  std::string path = DefaultPrintFile(haveDocuments ? documents : "", g_get_home_dir(), title);
  GtkPrintSettings* settings = gtk_print_settings_new();
  g_autofree gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (uri) gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  return settings;
}

}  // namespace

void CWebBrowser2::Engine::on_counted_matches(WebKitFindController*, guint count, gpointer data) {
  static_cast<CWebBrowser2*>(data)->m_findCount.emit(count);
}

void CWebBrowser2::Engine::on_failed_to_find_text(WebKitFindController*, gpointer data) {
  static_cast<CWebBrowser2*>(data)->m_findCount.emit(0);
}

double CWebBrowser2::GetZoomLevel() const { return m_engine ? webkit_web_view_get_zoom_level(m_engine->view) : 1.0; }

void CWebBrowser2::SetZoomLevel(double level) {
  if (Engine* engine = EnsureEngine(nullptr)) webkit_web_view_set_zoom_level(engine->view, level);
}

void CWebBrowser2::Find(const std::string& text) {
  Engine* engine = EnsureEngine(nullptr);
  if (!engine) return;
  if (text.empty()) {
    FindFinish();
    m_findCount.emit(0);
    return;
  }
  WebKitFindController* find = webkit_web_view_get_find_controller(engine->view);
  webkit_find_controller_count_matches(find, text.c_str(), kFindOptions, kMaxFindMatches);
  webkit_find_controller_search(find, text.c_str(), kFindOptions, kMaxFindMatches);
}

void CWebBrowser2::FindNext() {
  if (m_engine) webkit_find_controller_search_next(webkit_web_view_get_find_controller(m_engine->view));
}

void CWebBrowser2::FindPrevious() {
  if (m_engine) webkit_find_controller_search_previous(webkit_web_view_get_find_controller(m_engine->view));
}

void CWebBrowser2::FindFinish() {
  if (m_engine) webkit_find_controller_search_finish(webkit_web_view_get_find_controller(m_engine->view));
}

void CWebBrowser2::Print(Gtk::Window& parent) {
  Engine* engine = EnsureEngine(nullptr);
  if (!engine) return;
  g_autoptr(WebKitPrintOperation) operation = webkit_print_operation_new(engine->view);
  g_autoptr(GtkPrintSettings) settings = NewPrintSettings(platform::OrEmpty(webkit_web_view_get_title(engine->view)));
  webkit_print_operation_set_print_settings(operation, settings);
  if (webkit_print_operation_run_dialog(operation, parent.gobj()) != WEBKIT_PRINT_OPERATION_RESPONSE_PRINT) return;
  // The pages are printed after the dialog has closed; the operation lives until they are.
  g_signal_connect(operation, "finished",
                   G_CALLBACK(+[](WebKitPrintOperation* done, gpointer) { g_object_unref(done); }), nullptr);
  g_steal_pointer(&operation);
}
