#include "webbrowser2.h"

#include <glibmm/main.h>
#include <gtkmm/container.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <utility>

#include "address.h"
#include "download_internal.h"
#include "download_name.h"
#include "error_page.h"
#include "web_engine.h"
#include "web_engine_internal.h"

namespace {

std::string OrEmpty(const char* text) { return text ? text : ""; }

std::string HostOf(const std::string& uri) {
  GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
  std::string host = parsed ? OrEmpty(g_uri_get_host(parsed)) : uri;
  if (parsed) g_uri_unref(parsed);
  return host;
}

// Whether two addresses name the same resource, as far as the engine's spelling of an address
// may differ from ours (case of the scheme and host, an empty path).
bool SameAddress(const std::string& a, const std::string& b) {
  auto canonical = [](const std::string& uri) {
    GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (!parsed) return uri;
    gchar* host = g_ascii_strdown(OrEmpty(g_uri_get_host(parsed)).c_str(), -1);
    std::string path = OrEmpty(g_uri_get_path(parsed));
    std::string text = std::string(g_uri_get_scheme(parsed)) + "://" + host + ":" +
                       std::to_string(g_uri_get_port(parsed)) + (path.empty() ? "/" : path) + "?" +
                       OrEmpty(g_uri_get_query(parsed));
    g_free(host);
    g_uri_unref(parsed);
    return text;
  };
  return canonical(a) == canonical(b);
}

}  // namespace

// The engine view of one control, and the engine's signals turned into the control's events.
// The handlers' data is the control; the view goes with this object.
struct CWebBrowser2::Engine {
  Engine(CWebBrowser2& owner, WebKitWebView* view) : owner(owner), view(view) {
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &owner);
    g_signal_connect(view, "create", G_CALLBACK(on_create), &owner);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &owner);
    g_signal_connect(view, "notify::estimated-load-progress", G_CALLBACK(on_progress_changed), &owner);
    g_signal_connect(view, "notify::title", G_CALLBACK(on_title_changed), &owner);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &owner);
    g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_load_failed_with_tls_errors), &owner);
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), &owner);
    g_signal_connect(webkit_web_view_get_context(view), "download-started", G_CALLBACK(on_download_started), &owner);
  }

  ~Engine() {
    processEnded.disconnect();
    g_signal_handlers_disconnect_by_data(view, &owner);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_context(view), &owner);
    webkit_web_view_stop_loading(view);
    gtk_widget_destroy(GTK_WIDGET(view));
    g_object_unref(view);
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
      return DecideResponse(*static_cast<CWebBrowser2*>(data), WEBKIT_RESPONSE_POLICY_DECISION(decision));
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;  // the engine's default
    return DecideNavigation(*static_cast<CWebBrowser2*>(data), WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  }

  // What the engine cannot show, or what the server marks as an attachment, is saved as a file.
  // A frame's download is the page's doing, never the user's; the page's own turns the navigation
  // into the download, and the page on show stays.
  static gboolean DecideResponse(CWebBrowser2& self, WebKitResponsePolicyDecision* decision) {
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    const char* disposition = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
    if (!IsAttachment(OrEmpty(disposition)) && webkit_response_policy_decision_is_mime_type_supported(decision))
      return FALSE;
    std::string uri = OrEmpty(webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(decision)));
    if (webkit_response_policy_decision_is_main_frame_main_resource(decision))
      self.m_navigationToDownload.emit(uri);
    else
      self.NoteRequest(uri, false);
    webkit_policy_decision_download(WEBKIT_POLICY_DECISION(decision));
    return TRUE;
  }

  // Our own loads go ahead unasked; every other navigation is the BeforeNavigate2 handlers' to
  // cancel.
  static gboolean DecideNavigation(CWebBrowser2& self, WebKitNavigationPolicyDecision* decision) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(decision);
    std::string uri = OrEmpty(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
    bool isReload = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_RELOAD;
    if (self.m_ownLoad.Bypasses(uri, isReload)) return FALSE;
    // The engine counts no gesture for the loads the program starts at the user's word.
    bool ours = !self.m_userLoad.empty() && SameAddress(uri, std::exchange(self.m_userLoad, ""));
    self.NoteRequest(uri, ours || webkit_navigation_action_is_user_gesture(action));
    NavigationRequest request{uri, OrEmpty(webkit_navigation_action_get_frame_name(action))};
    self.m_beforeNavigate2.emit(request);
    if (request.cancel) {
      webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    } else {
      self.m_ownLoad.PolicyAccepted();
      webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
    }
    return TRUE;
  }

  // The new window's view is made related to ours, in the control the handlers name.
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer data) {
    auto* self = static_cast<CWebBrowser2*>(data);
    NewWindowRequest request;
    self->m_newWindow2.emit(request);
    CWebBrowser2* receiver = request.receiver;
    if (request.cancel || !receiver || !receiver->m_registerAsBrowser || !receiver->m_created || receiver->m_engine ||
        !self->m_engine)
      return nullptr;
    Engine* engine = receiver->EnsureEngine(self->m_engine.get());
    return engine ? GTK_WIDGET(engine->view) : nullptr;
  }

  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent loadEvent, gpointer data) {
    auto* self = static_cast<CWebBrowser2*>(data);
    if (loadEvent == WEBKIT_LOAD_STARTED) self->m_downloadBegin.emit();
    if (loadEvent == WEBKIT_LOAD_COMMITTED) self->m_ownLoad.Committed(OrEmpty(webkit_web_view_get_uri(view)));
    if (loadEvent == WEBKIT_LOAD_FINISHED) {
      self->m_ownLoad.Finished();
      self->m_downloadComplete.emit();
    }
  }

  static void on_progress_changed(GObject* view, GParamSpec*, gpointer data) {
    double progress = webkit_web_view_get_estimated_load_progress(WEBKIT_WEB_VIEW(view));
    static_cast<CWebBrowser2*>(data)->m_progressChange.emit(std::lround(progress * 100.0), 100);
  }

  static void on_title_changed(GObject* view, GParamSpec*, gpointer data) {
    static_cast<CWebBrowser2*>(data)->m_titleChange.emit(OrEmpty(webkit_web_view_get_title(WEBKIT_WEB_VIEW(view))));
  }

  static gboolean on_load_failed_with_tls_errors(WebKitWebView*, gchar* uri, GTlsCertificate*,
                                                 GTlsCertificateFlags errors, gpointer data) {
    std::string failing = OrEmpty(uri);
    static_cast<CWebBrowser2*>(data)->ShowOwnPage(platform::CertificateErrorPage(failing, HostOf(failing), errors),
                                                  failing);
    return TRUE;
  }

  // "Download Linked File" saves the link the user chose.
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult* hit,
                                  gpointer data) {
    if (webkit_hit_test_result_context_is_link(hit))
      static_cast<CWebBrowser2*>(data)->NoteRequest(OrEmpty(webkit_hit_test_result_get_link_uri(hit)), true);
    return FALSE;
  }

  // The engine context is every control's; each takes the downloads of its own view.
  static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    auto* self = static_cast<CWebBrowser2*>(data);
    if (!self->m_engine || webkit_download_get_web_view(download) != self->m_engine->view) return;
    WebKitURIRequest* request = webkit_download_get_request(download);
    bool byUser = self->TakeUserRequest(OrEmpty(request ? webkit_uri_request_get_uri(request) : nullptr));
    std::shared_ptr<CDownload> adopted = AdoptDownload(download, byUser, self->PageAddress());
    self->m_fileDownload.emit(adopted);
  }

  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* self = static_cast<CWebBrowser2*>(data);
    // The engine is still tearing the process down; the page of ours waits for the main loop.
    bool outOfMemory = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT;
    self->m_engine->processEnded = Glib::signal_idle().connect([self, outOfMemory] {
      self->OnWebProcessEnded(outOfMemory);
      return false;
    });
  }

  CWebBrowser2& owner;
  WebKitWebView* const view;
  sigc::connection processEnded;
};

CWebBrowser2::CWebBrowser2() = default;

CWebBrowser2::~CWebBrowser2() { DestroyWindow(); }

bool CWebBrowser2::Create(Gtk::Container* parent) {
  DestroyWindow();
  m_parent = parent;
  m_created = true;
  if (parent && !EnsureEngine(nullptr)) m_created = false;
  return m_created;
}

void CWebBrowser2::DestroyWindow() {
  m_engine.reset();
  m_created = false;
  m_registerAsBrowser = false;
  m_ownLoad = OwnLoad();
  m_userRequests.clear();
  m_userLoad.clear();
}

CWebBrowser2::Engine* CWebBrowser2::EnsureEngine(const Engine* related) {
  if (m_engine || !m_created) return m_engine.get();
  GtkWidget* widget = related ? webkit_web_view_new_with_related_view(related->view)
                              : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", WebEngineContext(),
                                                        "settings", WebEngineSettings(), nullptr));
  if (!widget) return nullptr;
  m_engine = std::make_unique<Engine>(*this, WEBKIT_WEB_VIEW(g_object_ref_sink(widget)));
  if (m_parent) {
    gtk_container_add(GTK_CONTAINER(m_parent->gobj()), widget);
    gtk_widget_set_hexpand(widget, TRUE);
    gtk_widget_set_vexpand(widget, TRUE);
    gtk_widget_show(widget);
  }
  return m_engine.get();
}

Gtk::Widget* CWebBrowser2::EngineWidget() const { return m_engine ? Glib::wrap(GTK_WIDGET(m_engine->view)) : nullptr; }

void CWebBrowser2::GoBack() {
  if (Engine* engine = EnsureEngine(nullptr); engine && webkit_web_view_can_go_back(engine->view))
    webkit_web_view_go_back(engine->view);
}

void CWebBrowser2::GoForward() {
  if (Engine* engine = EnsureEngine(nullptr); engine && webkit_web_view_can_go_forward(engine->view))
    webkit_web_view_go_forward(engine->view);
}

bool CWebBrowser2::GoHome(std::string* error) { return Navigate(WebEngineConfiguration().homePage, error); }

bool CWebBrowser2::Navigate(const std::string& url, std::string* error) {
  std::string failure;
  Engine* engine = EnsureEngine(nullptr);
  std::string address = platform::CompleteAddress(url);
  if (!engine)
    failure = m_created ? "The browser control could not be created." : "The browser control has no window.";
  else if (!address.empty() && !platform::IsLoadableAddress(address))
    failure = platform::InvalidAddressMessage(url);
  if (!failure.empty()) {
    if (error) *error = failure;
    return false;
  }
  if (address.empty()) return true;
  m_userLoad = address;
  webkit_web_view_load_uri(engine->view, address.c_str());
  return true;
}

void CWebBrowser2::NoteRequest(const std::string& uri, bool byUser) {
  if (uri.empty()) return;
  if (!byUser) {
    m_userRequests.erase(uri);
    return;
  }
  // A handful is all that can be on its way at once; older ones led nowhere.
  constexpr size_t kKept = 16;
  if (m_userRequests.size() >= kKept) m_userRequests.clear();
  m_userRequests.insert(uri);
}

bool CWebBrowser2::TakeUserRequest(const std::string& uri) { return m_userRequests.erase(uri) > 0; }

void CWebBrowser2::Refresh() {
  Engine* engine = EnsureEngine(nullptr);
  if (!engine) return;
  // Where our own page stands in for the real one, the real one loads again, not ours.
  std::string again = m_ownLoad.Refresh();
  if (again.empty())
    webkit_web_view_reload(engine->view);
  else
    webkit_web_view_load_uri(engine->view, again.c_str());
}

void CWebBrowser2::Stop() {
  if (Engine* engine = EnsureEngine(nullptr)) webkit_web_view_stop_loading(engine->view);
}

void CWebBrowser2::ShowOwnPage(const std::string& html, const std::string& uri) {
  if (!m_engine) return;
  m_ownLoad.ShowOwnPage(uri);
  webkit_web_view_load_alternate_html(m_engine->view, html.c_str(), uri.c_str(), nullptr);
}

void CWebBrowser2::OnWebProcessEnded(bool outOfMemory) {
  std::string uri = m_ownLoad.PageAddress();
  ShowOwnPage(
      platform::ProcessEndedPage(uri, outOfMemory ? platform::ProcessEnd::OutOfMemory : platform::ProcessEnd::Crashed),
      uri);
}
