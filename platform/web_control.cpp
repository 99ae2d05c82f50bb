/*
 * Wraps one WebKit view as a control that is driven by dispatch ids and reports through an event
 * sink. Invoke turns member calls into engine calls; the engine's signals come back through
 * Callbacks, which raise events whose parameters the handler may change, and those answers decide
 * whether a navigation or a new window goes ahead. Loads that the control starts for its own pages
 * and refreshes skip the navigation event, which m_refreshPending and m_ownLoadUri keep track of.
 * The signal handlers hold a plain pointer to the control, so Destroy disconnects them before the
 * view goes away.
 */
#include "web_control.h"

#include <glibmm/main.h>
#include <gtkmm/container.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <utility>

#include "address.h"
#include "error_page.h"
#include "trace.h"
#include "web_engine.h"
#include "web_engine_internal.h"

namespace platform {
namespace {

// The engine returns null for a missing title, address or frame name, and a std::string must not
// be built from null.
std::string OrEmpty(const char* text) { return text ? text : ""; }

}  // namespace

// The engine's signals, turned into the control's events.
struct WebControl::Callbacks {
  static gboolean DecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                               gpointer data) {
    auto* self = static_cast<WebControl*>(data);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;  // the engine's default
    return self->DecideNavigation(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  }

  // Asks the sink for a control to take the new window; returning null refuses it. Without a
  // handler the first parameter stays an empty pointer, so no window opens.
  static GtkWidget* Create(WebKitWebView*, WebKitNavigationAction*, gpointer data) {
    auto* self = static_cast<WebControl*>(data);
    DispParams params{DispatchPtr(), false};
    self->Raise(event::NewWindow2, params);
    if (std::get<bool>(params[1])) return nullptr;
    auto target = std::dynamic_pointer_cast<WebControl>(std::get<DispatchPtr>(params[0]));
    // The target must not have a view yet, because the new view has to be created as related to
    // the one that opens it.
    if (!target || target->m_destroyed || target->m_view) return nullptr;
    target->EnsureView(self->m_view);
    return target->m_view ? GTK_WIDGET(target->m_view) : nullptr;
  }

  static void LoadChanged(WebKitWebView*, WebKitLoadEvent loadEvent, gpointer data) {
    auto* self = static_cast<WebControl*>(data);
    DispParams none;
    if (loadEvent == WEBKIT_LOAD_STARTED) self->Raise(event::DownloadBegin, none);
    if (loadEvent == WEBKIT_LOAD_COMMITTED) {
      // The engine may commit the load without having asked about it. A URI left here would let a
      // later navigation to the same address pass without BeforeNavigate2.
      self->m_ownLoadUri.clear();
      self->m_committedUri = OrEmpty(webkit_web_view_get_uri(self->m_view));
    }
    if (loadEvent == WEBKIT_LOAD_FINISHED) {
      self->m_refreshPending = false;
      self->Raise(event::DownloadComplete, none);
    }
  }

  static void ProgressChanged(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<WebControl*>(data);
    double progress = webkit_web_view_get_estimated_load_progress(self->m_view);
    // The engine reports a fraction from 0 to 1: 0.426 is raised as 43 of 100.
    DispParams params{static_cast<int32_t>(std::lround(progress * 100.0)), int32_t{100}};
    self->Raise(event::ProgressChange, params);
  }

  static void TitleChanged(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<WebControl*>(data);
    DispParams params{OrEmpty(webkit_web_view_get_title(self->m_view))};
    self->Raise(event::TitleChange, params);
  }

  static gboolean LoadFailedWithTlsErrors(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags errors,
                                          gpointer data) {
    auto* self = static_cast<WebControl*>(data);
    std::string failing = OrEmpty(uri);
    GUri* parsed = g_uri_parse(failing.c_str(), G_URI_FLAGS_NONE, nullptr);
    // An address that cannot be parsed is shown whole in place of its host.
    std::string host = parsed ? OrEmpty(g_uri_get_host(parsed)) : failing;
    if (parsed) g_uri_unref(parsed);
    self->ShowOwnPage(CertificateErrorPage(failing, host, errors), failing);
    // TRUE tells the engine that the failure is handled, so it does not put its own error page
    // over ours.
    return TRUE;
  }

  static void WebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* self = static_cast<WebControl*>(data);
    // The engine is still tearing the process down; the page of ours waits for the main loop.
    std::weak_ptr<WebControl> weak = self->weak_from_this();
    // Any other reason is reported as a crash.
    bool outOfMemory = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT;
    Glib::signal_idle().connect_once([weak, outOfMemory] {
      // The control may be gone by the time the main loop gets here; the weak pointer then yields
      // nothing.
      if (auto control = weak.lock()) control->OnWebProcessEnded(outOfMemory);
    });
  }
};

std::shared_ptr<WebControl> WebControl::Create(Gtk::Container* parent, int controlId, EventSink sink) {
  auto control = std::make_shared<WebControl>(parent, controlId, std::move(sink));
  if (parent) {
    // The view is made only after construction, since its signal handlers use shared_from_this and
    // weak_from_this, which need a shared_ptr that already owns the control.
    control->EnsureView(nullptr);
    if (!control->m_view) return nullptr;
  }
  return control;
}

WebControl::WebControl(Gtk::Container* parent, int controlId, EventSink sink)
    : m_parent(parent), m_controlId(controlId), m_sink(std::move(sink)) {}

WebControl::~WebControl() { Destroy(); }

// Makes the view at most once, and not after Destroy. It reports no failure itself: callers check
// m_view afterwards.
void WebControl::EnsureView(WebKitWebView* related) {
  if (m_view || m_destroyed) return;
  GtkWidget* widget = related ? webkit_web_view_new_with_related_view(related)
                              : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", WebEngineContext(),
                                                        "settings", WebEngineSettings(), nullptr));
  if (!widget) return;
  // A new widget's reference is floating. Sinking it gives the control a reference of its own,
  // which Destroy releases, whether or not a container holds the widget too.
  m_view = WEBKIT_WEB_VIEW(g_object_ref_sink(widget));
  g_signal_connect(m_view, "decide-policy", G_CALLBACK(Callbacks::DecidePolicy), this);
  g_signal_connect(m_view, "create", G_CALLBACK(Callbacks::Create), this);
  g_signal_connect(m_view, "load-changed", G_CALLBACK(Callbacks::LoadChanged), this);
  g_signal_connect(m_view, "notify::estimated-load-progress", G_CALLBACK(Callbacks::ProgressChanged), this);
  g_signal_connect(m_view, "notify::title", G_CALLBACK(Callbacks::TitleChanged), this);
  g_signal_connect(m_view, "web-process-terminated", G_CALLBACK(Callbacks::WebProcessTerminated), this);
  g_signal_connect(m_view, "load-failed-with-tls-errors", G_CALLBACK(Callbacks::LoadFailedWithTlsErrors), this);
  if (m_parent) {
    gtk_container_add(GTK_CONTAINER(m_parent->gobj()), widget);
    gtk_widget_set_hexpand(widget, TRUE);
    gtk_widget_set_vexpand(widget, TRUE);
    gtk_widget_show(widget);
  }
}

void WebControl::Destroy() {
  if (m_destroyed) return;
  // Set first, so that a nested call returns at once and EnsureView cannot make another view.
  m_destroyed = true;
  if (!m_view) return;
  // Comes before the loading is stopped, so that the signals this causes no longer reach the sink.
  g_signal_handlers_disconnect_by_data(m_view, this);
  webkit_web_view_stop_loading(m_view);
  gtk_widget_destroy(GTK_WIDGET(m_view));
  g_object_unref(m_view);
  m_view = nullptr;
}

// The sink gets the caller's own parameter list, so what a handler writes is read back after the
// call. Without a sink the defaults stand, and a navigation is not cancelled.
void WebControl::Raise(int dispid, DispParams& params) {
  if (m_sink) m_sink(m_controlId, dispid, params);
}

// Returns FALSE to leave the decision to the engine, as for the control's own loads, and TRUE once
// the handler's answer has been applied.
int WebControl::DecideNavigation(WebKitNavigationPolicyDecision* decision) {
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(decision);
  if (m_refreshPending && webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_RELOAD)
    return FALSE;
  std::string uri = OrEmpty(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
  if (!m_ownLoadUri.empty() && uri == m_ownLoadUri) {
    // The pass is good for one request; the next one for the same address raises the event again.
    m_ownLoadUri.clear();
    return FALSE;
  }
  // The control stays alive through the event even if a handler lets go of it.
  auto self = shared_from_this();
  DispParams params{
      DispatchPtr(self), uri,           int32_t{0}, OrEmpty(webkit_navigation_action_get_frame_name(action)),
      std::monostate{},  std::string(), false};
  Raise(event::BeforeNavigate2, params);
  // Parameter 6 is Cancel, false unless the handler sets it.
  if (std::get<bool>(params[6])) {
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  } else {
    // Cleared only when the navigation goes ahead: after a refusal our own page may still be
    // showing, and Refresh must know which address it replaced.
    m_replacedUri.clear();
    webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
  }
  return TRUE;
}

Variant WebControl::Invoke(int dispid, InvokeKind kind, const DispParams& args) {
  if (m_destroyed) throw DispatchError(kDispMemberNotFound, "The browser control has no window.");
  // These members work on stored values alone, so using them does not make a hidden control create
  // its view.
  switch (dispid) {
    case member::Width:
    case member::Height: {
      int32_t& size = dispid == member::Width ? m_width : m_height;
      if (kind == InvokeKind::PropertyPut) size = ParamAs<int32_t>(args, 0);
      return size;
    }
    case member::RegisterAsBrowser:
      if (kind == InvokeKind::PropertyPut) m_registerAsBrowser = ParamAs<bool>(args, 0);
      return m_registerAsBrowser;
    case member::Application: return DispatchPtr(shared_from_this());
  }
  // Every other member needs the engine view.
  EnsureView(nullptr);
  if (!m_view) throw DispatchError(kDispMemberNotFound, "The browser control could not be created.");
  switch (dispid) {
    case member::GoBack:
      if (webkit_web_view_can_go_back(m_view)) webkit_web_view_go_back(m_view);
      return {};
    case member::GoForward:
      if (webkit_web_view_can_go_forward(m_view)) webkit_web_view_go_forward(m_view);
      return {};
    case member::GoHome: Navigate(WebEngineConfiguration().homePage); return {};
    case member::Navigate: Navigate(ParamAs<std::string>(args, 0)); return {};
    case member::Refresh: Refresh(); return {};
    case member::Stop: webkit_web_view_stop_loading(m_view); return {};
    case member::LocationURL: return OrEmpty(webkit_web_view_get_uri(m_view));
  }
  throw DispatchError(kDispMemberNotFound, "");
}

void WebControl::Navigate(const std::string& url) {
  std::string address = CompleteAddress(url);
  // Nothing to open is not an error; the current page stays.
  if (address.empty()) return;
  if (!g_uri_is_valid(address.c_str(), G_URI_FLAGS_PARSE_RELAXED, nullptr))
    throw DispatchError(kInvalidArg, "The address is not valid:\n" + url);
  webkit_web_view_load_uri(m_view, address.c_str());
}

void WebControl::Refresh() {
  if (!m_replacedUri.empty()) {
    // Our own page stands in the place of the real one: load that one again, not ours.
    m_ownLoadUri = std::exchange(m_replacedUri, std::string());
    webkit_web_view_load_uri(m_view, m_ownLoadUri.c_str());
    return;
  }
  // Set before the reload, so that it already holds when the engine asks about it.
  m_refreshPending = true;
  webkit_web_view_reload(m_view);
}

void WebControl::ShowOwnPage(const std::string& html, const std::string& uri) {
  // Both are set before the load starts. Giving the engine the replaced address as the page's URI
  // keeps LocationURL on that address and lets DecideNavigation recognise the load.
  m_replacedUri = uri;
  m_ownLoadUri = uri;
  webkit_web_view_load_alternate_html(m_view, html.c_str(), uri.c_str(), nullptr);
}

void WebControl::OnWebProcessEnded(bool outOfMemory) {
  if (m_destroyed || !m_view) return;
  // The address behind a page of ours comes before the last committed one; with neither, the
  // process ended before any page was committed and about:blank stands in.
  std::string uri = m_replacedUri.empty() ? m_committedUri : m_replacedUri;
  if (uri.empty()) uri = "about:blank";
  ShowOwnPage(ProcessEndedPage(uri, outOfMemory ? ProcessEnd::OutOfMemory : ProcessEnd::Crashed), uri);
}

}  // namespace platform
