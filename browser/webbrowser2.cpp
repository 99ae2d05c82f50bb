// The web control: its engine view's life, and the view's signals turned into the control's typed
// events. The navigation policy, the pages' storage and messages, downloads, and find, zoom and
// print each have a file of their own (webbrowser2_engine.h lists them).
#include "webbrowser2.h"

#include <glibmm/main.h>
#include <gtkmm/container.h>

#include <cmath>
#include <utility>

#include "address.h"
#include "error_page.h"
#include "load_failure.h"
#include "page_channels.h"
#include "page_frames_messages.h"
#include "page_storage.h"
#include "user_scripts.h"
#include "web_engine.h"
#include "webbrowser2_engine.h"

namespace {

// How a page without a title is named: by its address, as the original control named it until a
// title came, cut short so that an address of page data does not become the caption.
std::string UntitledName(const std::string& uri) {
  constexpr size_t kLongest = 256;
  if (g_utf8_strlen(uri.c_str(), -1) <= static_cast<glong>(kLongest)) return uri;
  g_autofree gchar* cut = g_utf8_substring(uri.c_str(), 0, kLongest);
  return std::string(cut) + "\u2026";
}

// The engine's error codes that the reasons for a failed load know by number.
static_assert(engine_error::kNetworkTransport == WEBKIT_NETWORK_ERROR_TRANSPORT);
static_assert(engine_error::kNetworkUnknownProtocol == WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL);
static_assert(engine_error::kNetworkCancelled == WEBKIT_NETWORK_ERROR_CANCELLED);
static_assert(engine_error::kNetworkFileDoesNotExist == WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST);
static_assert(engine_error::kPolicyCannotShowUri == WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI);
static_assert(engine_error::kPolicyCannotUseRestrictedPort == WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT);
// The pointer's back and forward buttons.
constexpr guint kBackButton = 8;
constexpr guint kForwardButton = 9;

}  // namespace

CWebBrowser2::Engine::Engine(CWebBrowser2& owner, WebKitWebView* view) : owner(owner), view(view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &owner);
  g_signal_connect(view, "create", G_CALLBACK(on_create), &owner);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &owner);
  g_signal_connect(view, "notify::estimated-load-progress", G_CALLBACK(on_progress_changed), &owner);
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title_changed), &owner);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &owner);
  g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_load_failed_with_tls_errors), &owner);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), &owner);
  g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), &owner);
  g_signal_connect(view, "notify::uri", G_CALLBACK(on_uri_changed), &owner);
  g_signal_connect(view, "mouse-target-changed", G_CALLBACK(on_mouse_target_changed), &owner);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), &owner);
  g_signal_connect(view, "close", G_CALLBACK(on_close), &owner);
  WebKitFindController* find = webkit_web_view_get_find_controller(view);
  g_signal_connect(find, "counted-matches", G_CALLBACK(on_counted_matches), &owner);
  g_signal_connect(find, "failed-to-find-text", G_CALLBACK(on_failed_to_find_text), &owner);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), &owner);
  g_signal_connect(webkit_web_view_get_context(view), "download-started", G_CALLBACK(on_download_started), &owner);
  content = webkit_web_view_get_user_content_manager(view);
  if (owner.m_pageStorage) AttachStorage();
  if (owner.m_pageChannels) AttachChannels();
}

CWebBrowser2::Engine::~Engine() {
  processEnded.disconnect();
  g_signal_handlers_disconnect_by_data(view, &owner);
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_find_controller(view), &owner);
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_context(view), &owner);
  if (content) g_signal_handlers_disconnect_by_data(content, &owner);
  for (auto& [origin, script] : seeds) webkit_user_script_unref(script);
  if (openerScript) webkit_user_script_unref(openerScript);
  for (WebKitPolicyDecision* held : heldDecisions) {
    webkit_policy_decision_ignore(held);
    g_object_unref(held);
  }
  if (storageAttached) owner.m_pageStorage->Detach(owner);
  if (channelsAttached) owner.m_pageChannels->Detach(owner);
  webkit_web_view_stop_loading(view);
  // A handler of one of the view's own signals may end the control (a page stopped from its
  // pop-up ends the hidden one); the engine goes on with the view once the handler returns, so
  // the view then goes from the main loop. Nothing of the control hears from it any more.
  if (g_signal_get_invocation_hint(view)) {
    g_idle_add(
        [](gpointer data) -> gboolean {
          DestroyView(WEBKIT_WEB_VIEW(data));
          return G_SOURCE_REMOVE;
        },
        view);
    return;
  }
  DestroyView(view);
}

void CWebBrowser2::Engine::DestroyView(WebKitWebView* view) {
  gtk_widget_destroy(GTK_WIDGET(view));
  g_object_unref(view);
}

void CWebBrowser2::Engine::AddScript(const std::string& source, const char* world) {
  AddStartScript(content, source, world, true);
}

// The new window's view is made related to ours, in the control the handlers name.
GtkWidget* CWebBrowser2::Engine::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer data) {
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

void CWebBrowser2::Engine::on_load_changed(WebKitWebView* view, WebKitLoadEvent loadEvent, gpointer data) {
  auto* self = static_cast<CWebBrowser2*>(data);
  std::string uri = platform::OrEmpty(webkit_web_view_get_uri(view));
  if (loadEvent == WEBKIT_LOAD_STARTED) {
    self->m_downloadBegin.emit();
    // A real load that ends in a page of ours has ended, as far as the page on screen goes.
    self->Report(self->m_load.End(self->PageAddress()));
    self->Report(self->m_load.Start(uri, self->m_ownLoad.phase() != OwnLoad::Phase::None));
  }
  if (loadEvent == WEBKIT_LOAD_REDIRECTED) self->Report(self->m_load.Redirect(uri));
  if (loadEvent == WEBKIT_LOAD_COMMITTED) {
    self->m_ownLoad.Committed(uri);
    std::optional<PageLoadReport> committed = self->m_load.Commit(uri);
    self->FollowStorage(uri);
    if (self->m_engine->databaseLease) self->m_engine->databaseLease->PageCommitted(platform::WebOrigin(uri));
    self->Report(committed);
    // A page that never sets a title raises no title change of its own.
    if (!webkit_web_view_get_title(view) || !*webkit_web_view_get_title(view)) EmitTitle(*self, view);
  }
  if (loadEvent == WEBKIT_LOAD_FINISHED) {
    self->m_ownLoad.Finished();
    self->Report(self->m_load.End(self->PageAddress()));
    self->m_downloadComplete.emit();
  }
}

// A navigation within the page (to a fragment) passes the policy and changes the page's address
// with no load; one that is still to start or a frame's changes nothing here.
void CWebBrowser2::Engine::on_uri_changed(GObject* view, GParamSpec*, gpointer data) {
  auto* self = static_cast<CWebBrowser2*>(data);
  self->Report(self->m_load.AddressChange(platform::OrEmpty(webkit_web_view_get_uri(WEBKIT_WEB_VIEW(view)))));
}

// What the web process extension says of the page's navigations.
gboolean CWebBrowser2::Engine::on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
  auto* self = static_cast<CWebBrowser2*>(data);
  std::string name = platform::OrEmpty(webkit_user_message_get_name(message));
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (name == kFramesKnown) {
    self->m_framesKnown = true;
  } else if (name == kPageNavigationHeld && parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
    self->RaiseHeldNavigation(self->m_load.HeldByExtension(g_variant_get_string(parameters, nullptr)));
  } else {
    return FALSE;
  }
  return TRUE;
}

void CWebBrowser2::Engine::on_progress_changed(GObject* view, GParamSpec*, gpointer data) {
  double progress = webkit_web_view_get_estimated_load_progress(WEBKIT_WEB_VIEW(view));
  static_cast<CWebBrowser2*>(data)->m_progressChange.emit(std::lround(progress * 100.0), 100);
}

void CWebBrowser2::Engine::on_title_changed(GObject* view, GParamSpec*, gpointer data) {
  EmitTitle(*static_cast<CWebBrowser2*>(data), WEBKIT_WEB_VIEW(view));
}

// The page's title, or its address while it has none.
void CWebBrowser2::Engine::EmitTitle(CWebBrowser2& self, WebKitWebView* view) {
  std::string title = platform::OrEmpty(webkit_web_view_get_title(view));
  self.m_titleChange.emit(title.empty() ? UntitledName(platform::OrEmpty(webkit_web_view_get_uri(view))) : title);
}

// A load of the page that failed on the way (no server, no connection) shows our page with the
// host and the reason; a load that was stopped, or turned into a download, shows nothing.
gboolean CWebBrowser2::Engine::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                              gpointer data) {
  std::string failing = platform::OrEmpty(uri);
  auto* self = static_cast<CWebBrowser2*>(data);
  // A navigation the extension held back ends here, with nothing to show: the page stays, and
  // the navigation is raised again for the page.
  if (failing.rfind(kHeldAddress, 0) == 0) {
    self->RaiseHeldNavigation(self->m_load.HeldLoadEnded());
    return TRUE;
  }
  if (!error) return FALSE;
  std::string domain = g_quark_to_string(error->domain);
  // An address completed to https whose https connection could not be made at all is tried over
  // http instead, in place of the failed load (as our own pages replace one).
  if (std::string fallback = self->m_load.FallBackToHttp(failing, domain, error->code); !fallback.empty()) {
    self->LoadOwnNavigation(fallback);
    return TRUE;
  }
  std::optional<std::string> reason = LoadFailureReason(domain, error->code, platform::OrEmpty(error->message));
  if (!reason) return FALSE;
  // Our own page for that address failing in turn (the engine refuses the address itself) is
  // not shown again, or the two would chase each other.
  OwnLoad::Phase phase = self->m_ownLoad.phase();
  if ((phase == OwnLoad::Phase::OwnPage || phase == OwnLoad::Phase::OwnPageShown) &&
      self->m_ownLoad.address() == failing)
    return FALSE;
  self->ShowOwnPage(platform::LoadErrorPage(failing, platform::HostOf(failing), *reason), failing);
  return TRUE;
}

gboolean CWebBrowser2::Engine::on_load_failed_with_tls_errors(WebKitWebView*, gchar* uri, GTlsCertificate*,
                                                              GTlsCertificateFlags errors, gpointer data) {
  std::string failing = platform::OrEmpty(uri);
  static_cast<CWebBrowser2*>(data)->ShowOwnPage(
      platform::CertificateErrorPage(failing, platform::HostOf(failing), errors), failing);
  return TRUE;
}

// Reported once per change: the pointer moving within a link, or between parts of the page that
// are no links, says nothing new.
void CWebBrowser2::Engine::on_mouse_target_changed(WebKitWebView*, WebKitHitTestResult* hit, guint, gpointer data) {
  auto* self = static_cast<CWebBrowser2*>(data);
  std::string link =
      webkit_hit_test_result_context_is_link(hit) ? platform::OrEmpty(webkit_hit_test_result_get_link_uri(hit)) : "";
  if (link == self->m_engine->hoveredLink) return;
  self->m_engine->hoveredLink = link;
  self->m_statusTextChange.emit(link);
}

// Connected ahead of the engine's own handler, which would hand these buttons to the page.
gboolean CWebBrowser2::Engine::on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<CWebBrowser2*>(data);
  if (event->type != GDK_BUTTON_PRESS) return FALSE;
  if (event->button == kBackButton) self->GoBack();
  if (event->button == kForwardButton) self->GoForward();
  return event->button == kBackButton || event->button == kForwardButton;
}

void CWebBrowser2::Engine::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                                     gpointer data) {
  auto* self = static_cast<CWebBrowser2*>(data);
  // The engine is still tearing the process down; the page of ours waits for the main loop.
  bool outOfMemory = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT;
  // One wait at a time, the one ended with the view: an earlier one still pending is replaced.
  self->m_engine->processEnded.disconnect();
  self->m_engine->processEnded = Glib::signal_idle().connect([self, outOfMemory] {
    self->OnWebProcessEnded(outOfMemory);
    return false;
  });
}

// The page's window.close() on a window it opened: the engine asks to close that window's view.
void CWebBrowser2::Engine::on_close(WebKitWebView*, gpointer data) {
  static_cast<CWebBrowser2*>(data)->m_closeRequest.emit();
}

CWebBrowser2::CWebBrowser2(const BrowserServices& services)
    : m_webEngine(services.engine),
      m_pageStorage(services.pageStorage),
      m_pageChannels(services.pageChannels),
      m_databaseLeases(services.databaseLeases) {}

CWebBrowser2::~CWebBrowser2() { DestroyWindow(); }

bool CWebBrowser2::Create(Gtk::Container* parent) {
  DestroyWindow();
  m_parent = parent;
  m_created = true;
  if (parent && !EnsureEngine(nullptr)) m_created = false;
  return m_created;
}

void CWebBrowser2::DestroyWindow() {
  CancelHostLookup();
  m_engine.reset();
  m_created = false;
  m_registerAsBrowser = false;
  m_ownLoad = OwnLoad();
  m_load = PageLoadTracker();
  m_userRequests.clear();
}

CWebBrowser2::Engine* CWebBrowser2::EnsureEngine(const Engine* related) {
  if (m_engine || !m_created || (!related && !m_webEngine)) return m_engine.get();
  GtkWidget* widget = related ? webkit_web_view_new_with_related_view(related->view)
                              : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_webEngine->Context(),
                                                        "settings", m_webEngine->Settings(), nullptr));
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

void CWebBrowser2::Report(const std::optional<PageLoadReport>& report) {
  if (report) m_pageLoad.emit(report->event, report->address);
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
