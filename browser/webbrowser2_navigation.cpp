// The web control's navigation: the operations that start one (Navigate with its completion of
// what the user gave, Back, Forward, Refresh, Stop), and the engine's policy questions routed to the
// handlers of signal_before_navigate2, which decide where a navigation goes.
#include <giomm/resolver.h>

#include <utility>

#include "address.h"
#include "error_page.h"
#include "file_url.h"
#include "typed_text.h"
#include "web_engine.h"
#include "webbrowser2.h"
#include "webbrowser2_engine.h"

namespace {

// A link the user clicked with the middle button, which asks for it in a window of its own.
bool IsMiddleClickOnLink(WebKitNavigationAction* action) {
  return webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
         webkit_navigation_action_get_mouse_button(action) == GDK_BUTTON_MIDDLE;
}

std::string CurrentFolder() {
  g_autofree gchar* folder = g_get_current_dir();
  return folder;
}

std::string RequestedUri(WebKitNavigationAction* action) {
  return platform::OrEmpty(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
}

}  // namespace

gboolean CWebBrowser2::Engine::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                                WebKitPolicyDecisionType type, gpointer data) {
  auto& self = *static_cast<CWebBrowser2*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
    return DecideResponse(self, WEBKIT_RESPONSE_POLICY_DECISION(decision));
  bool navigation = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION;
  if (!navigation && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;  // the engine's default
  auto* navigationDecision = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  if (IsMiddleClickOnLink(webkit_navigation_policy_decision_get_navigation_action(navigationDecision)))
    return DecideMiddleClick(self, navigationDecision);
  return navigation ? DecideNavigation(self, navigationDecision) : FALSE;
}

// A middle-clicked link is the handlers' to open elsewhere; this control stays where it is.
gboolean CWebBrowser2::Engine::DecideMiddleClick(CWebBrowser2& self, WebKitNavigationPolicyDecision* decision) {
  std::string uri = RequestedUri(webkit_navigation_policy_decision_get_navigation_action(decision));
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  self.m_linkMiddleClick.emit(uri);
  return TRUE;
}

// Our own loads go ahead unasked; every other navigation is the BeforeNavigate2 handlers' to
// cancel.
gboolean CWebBrowser2::Engine::DecideNavigation(CWebBrowser2& self, WebKitNavigationPolicyDecision* decision) {
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(decision);
  std::string uri = RequestedUri(action);
  WebKitNavigationType type = webkit_navigation_action_get_navigation_type(action);
  bool isReload = type == WEBKIT_NAVIGATION_TYPE_RELOAD;
  if (type == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) self.m_ownLoad.TryAgain(uri);
  self.SeedStorage(uri);
  if (self.m_ownLoad.Bypasses(uri, isReload)) {
    self.m_load.Bypassed();
    return FALSE;
  }
  // The engine counts no gesture for the loads the program starts at the user's word.
  PageLoadTracker::Asked asked = self.m_load.PolicyAsked(uri);
  self.NoteRequest(uri, asked.byUser || webkit_navigation_action_is_user_gesture(action));
  NavigationRequest request{uri, platform::OrEmpty(webkit_navigation_action_get_frame_name(action))};
  // Only a page can start a frame's navigation, and only the extension can tell which it is. A
  // hidden control shows nothing in place, so all its navigations count as its page's.
  bool known = asked.byControl || !self.m_framesKnown || !self.m_parent;
  request.frame = known ? NavigationFrame::Page : NavigationFrame::PageOrFrame;
  request.pageStarted = !asked.byControl;
  self.m_beforeNavigate2.emit(request);
  bool holdPage = request.cancel && !known;
  if (self.m_webEngine) self.m_webEngine->HoldPageNavigations(holdPage);
  // A handler may have ended the control (a page stopped from its pop-up): nothing loads in it.
  if ((request.cancel && !holdPage) || !self.m_engine) {
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  } else {
    self.m_load.Accepted(uri);
    self.m_ownLoad.PolicyAccepted();
    if (self.m_requestsHeld)
      self.m_engine->heldDecisions.push_back(WEBKIT_POLICY_DECISION(g_object_ref(decision)));
    else
      webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
  }
  return TRUE;
}

void CWebBrowser2::GoBack() {
  CancelHostLookup();
  if (Engine* engine = EnsureEngine(nullptr); engine && webkit_web_view_can_go_back(engine->view)) {
    m_load.ControlNavigates();
    webkit_web_view_go_back(engine->view);
  }
}

void CWebBrowser2::GoForward() {
  CancelHostLookup();
  if (Engine* engine = EnsureEngine(nullptr); engine && webkit_web_view_can_go_forward(engine->view)) {
    m_load.ControlNavigates();
    webkit_web_view_go_forward(engine->view);
  }
}

std::optional<platform::Error> CWebBrowser2::GoHome() {
  return Navigate(m_webEngine ? m_webEngine->Options().homePage : "about:blank");
}

std::optional<platform::Error> CWebBrowser2::Navigate(const std::string& url) {
  Engine* engine = EnsureEngine(nullptr);
  if (!engine)
    return platform::Error{m_created ? "The browser control could not be created."
                                     : "The browser control has no window."};
  CancelHostLookup();
  m_load.ForgetHttpsAttempt();
  if (std::string file = ExistingFileUrl(url, CurrentFolder()); !file.empty()) {
    OpenGivenAddress(file, url);
    return std::nullopt;
  }
  switch (platform::ClassifyTypedText(url)) {
    case platform::TypedText::Address: OpenTypedAddress(url); break;
    case platform::TypedText::Words: SearchFor(url); break;
    case platform::TypedText::HostOrWords: LookUpHost(url); break;
  }
  return std::nullopt;
}

void CWebBrowser2::OpenTypedAddress(const std::string& typed) {
  std::string address = platform::CompleteAddress(typed);
  if (address.empty()) return;
  if (std::string fallback = platform::FallbackAddress(typed); !fallback.empty())
    m_load.TryHttpsFirst(address, fallback);
  OpenGivenAddress(address, typed);
}

// What cannot or must not be opened gets a page of ours that says why, standing for no address.
void CWebBrowser2::OpenGivenAddress(const std::string& address, const std::string& given) {
  platform::Refusal refusal = platform::RefusalOf(address);
  if (refusal == platform::Refusal::None)
    LoadOwnNavigation(address);
  else
    ShowOwnPage(platform::RefusedAddressPage(given, refusal), "about:blank");
}

void CWebBrowser2::SearchFor(const std::string& words) {
  std::string searchAddress = m_searchAddress ? m_searchAddress() : platform::kDefaultSearchAddress;
  OpenGivenAddress(platform::SearchAddressFor(searchAddress, words), words);
}

// One word is a host when the resolver finds it (in /etc/hosts, on the local network, under the
// search domains), else the words of a search. Asked without blocking the main loop; a later
// navigation, Stop or the control's end drops the answer.
void CWebBrowser2::LookUpHost(const std::string& word) {
  m_hostLookup = Gio::Cancellable::create();
  Gio::Resolver::get_default()->lookup_by_name_async(
      word, sigc::bind(sigc::mem_fun(*this, &CWebBrowser2::on_host_looked_up), word, m_hostLookup), m_hostLookup);
}

void CWebBrowser2::on_host_looked_up(const Glib::RefPtr<Gio::AsyncResult>& result, const std::string& word,
                                     const Glib::RefPtr<Gio::Cancellable>& lookup) {
  if (lookup != m_hostLookup) return;
  m_hostLookup.reset();
  bool found = false;
  try {
    found = !Gio::Resolver::get_default()->lookup_by_name_finish(result).empty();
  } catch (const Glib::Error&) {
  }
  if (found)
    OpenTypedAddress(word);
  else
    SearchFor(word);
}

void CWebBrowser2::CancelHostLookup() {
  if (m_hostLookup) m_hostLookup->cancel();
  m_hostLookup.reset();
}

void CWebBrowser2::LoadOwnNavigation(const std::string& address) {
  m_load.ControlLoads(address);
  webkit_web_view_load_uri(m_engine->view, address.c_str());
}

// The held navigation is raised again once the page is back on screen, so that nothing sees the
// held one.
void CWebBrowser2::RaiseHeldNavigation(const std::string& uri) {
  if (uri.empty()) return;
  NavigationRequest request{uri, ""};
  request.cancel = true;
  request.pageStarted = true;
  m_beforeNavigate2.emit(request);
}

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

void CWebBrowser2::HoldRequests() { m_requestsHeld = true; }

void CWebBrowser2::ReleaseRequests() {
  m_requestsHeld = false;
  if (!m_engine) return;
  for (WebKitPolicyDecision* held : std::exchange(m_engine->heldDecisions, {})) {
    webkit_policy_decision_use(held);
    g_object_unref(held);
  }
}

void CWebBrowser2::Stop() {
  CancelHostLookup();
  if (Engine* engine = EnsureEngine(nullptr)) webkit_web_view_stop_loading(engine->view);
}
