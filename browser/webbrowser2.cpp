#include "webbrowser2.h"

#include <giomm/resolver.h>
#include <glibmm/main.h>
#include <gtkmm/container.h>
#include <gtkmm/window.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "address.h"
#include "database_lease.h"
#include "download_internal.h"
#include "download_name.h"
#include "error_page.h"
#include "file_url.h"
#include "load_failure.h"
#include "page_channels.h"
#include "page_frames_messages.h"
#include "page_storage.h"
#include "page_text.h"
#include "print_file.h"
#include "resources.h"
#include "script_values.h"
#include "typed_text.h"
#include "user_scripts.h"
#include "web_engine.h"
#include "web_engine_internal.h"

namespace {

std::string OrEmpty(const char* text) { return text ? text : ""; }

// How a page without a title is named: by its address, as the original control named it until a
// title came, cut short so that an address of page data does not become the caption.
std::string UntitledName(const std::string& uri) {
  constexpr size_t kLongest = 256;
  if (g_utf8_strlen(uri.c_str(), -1) <= static_cast<glong>(kLongest)) return uri;
  gchar* cut = g_utf8_substring(uri.c_str(), 0, kLongest);
  std::string name = std::string(cut) + "\u2026";
  g_free(cut);
  return name;
}

std::string HostOf(const std::string& uri) {
  GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
  std::string host = parsed ? OrEmpty(g_uri_get_host(parsed)) : uri;
  if (parsed) g_uri_unref(parsed);
  return host;
}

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

// Whether a load failed because no connection could be made at all: refused, timed out, or TLS
// failing before any certificate was seen (a server that does not speak TLS on that port). A
// certificate that does not verify never comes here: it has a signal and a page of its own.
bool IsConnectionFailure(const GError* error) {
  if (error->domain == G_TLS_ERROR) return error->code != G_TLS_ERROR_BAD_CERTIFICATE;
  if (error->domain != G_IO_ERROR) return false;
  switch (error->code) {
    case G_IO_ERROR_CONNECTION_REFUSED:
    case G_IO_ERROR_TIMED_OUT:
    case G_IO_ERROR_HOST_UNREACHABLE:
    case G_IO_ERROR_NETWORK_UNREACHABLE:
    case G_IO_ERROR_CONNECTION_CLOSED: return true;
    default: return false;
  }
}

std::string CurrentFolder() {
  gchar* folder = g_get_current_dir();
  std::string result = folder;
  g_free(folder);
  return result;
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

constexpr auto kFindOptions = WebKitFindOptions(WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND);
constexpr guint kMaxFindMatches = 1000;

// A link the user clicked with the middle button, which asks for it in a window of its own.
bool IsMiddleClickOnLink(WebKitNavigationAction* action) {
  return webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
         webkit_navigation_action_get_mouse_button(action) == GDK_BUTTON_MIDDLE;
}

// localStorage: the program's world of each document (res/storage/reporter.js) alone can reach the
// handler, and reads the origin and the values itself; the page's own world only hurries it along
// (page_hooks.js). A page cannot post reports in another origin's name, and none of ours runs
// where a page could change it. Keys and values cross as JSON string literals (page_text.h).
constexpr const char* kStorageWorld = "quorvane-storage";
constexpr const char* kStorageHandler = "quorvaneStorage";
// BroadcastChannel messages, reported in the same world (res/messaging/relay.js).
constexpr const char* kChannelsHandler = "quorvaneMessages";
// What the page on show posts to the windows it opened, from its own world (res/messaging/opened.js):
// the page can only speak for itself there, and the control stamps the page's origin.
constexpr const char* kOpenedHandler = "quorvaneOpener";
// The pop-up's side of the link with its opener, in the page's world of its top document.
constexpr const char* kOpenerScript = "messaging/opener.js";

// The web origin of an address as a page's location.origin spells it; "" for an address whose
// documents have no storage of their own to keep in step (not http or https).
std::string WebOrigin(const std::string& uri) {
  GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return "";
  std::string scheme = OrEmpty(g_uri_get_scheme(parsed));
  gchar* host = g_ascii_strdown(OrEmpty(g_uri_get_host(parsed)).c_str(), -1);
  int port = g_uri_get_port(parsed);
  std::string origin;
  if ((scheme == "http" || scheme == "https") && *host) {
    std::string name = std::strchr(host, ':') ? std::string("[") + host + "]" : host;
    bool defaultPort = port < 0 || (scheme == "http" && port == 80) || (scheme == "https" && port == 443);
    origin = scheme + "://" + name + (defaultPort ? "" : ":" + std::to_string(port));
  }
  g_free(host);
  g_uri_unref(parsed);
  return origin;
}

// An object's property: text holds a string as the page spells it (page_text.h); false when it is
// not a string.
bool PropertyText(JSCValue* object, const char* name, std::string* text) {
  JSCValue* property = jsc_value_object_get_property(object, name);
  std::optional<std::string> spelt;
  if (jsc_value_is_string(property)) {
    g_autofree gchar* json = jsc_value_to_json(property, 0);
    spelt = page_text::FromJson(OrEmpty(json));
  }
  g_object_unref(property);
  if (spelt) *text = std::move(*spelt);
  return spelt.has_value();
}

// A report of the program's world; nullopt for anything else.
std::optional<PageStorageWrite> ReadStorageReport(JSCValue* report) {
  if (!jsc_value_is_object(report)) return std::nullopt;
  PageStorageWrite write;
  if (!PropertyText(report, "origin", &write.origin) || write.origin.empty()) return std::nullopt;
  JSCValue* clear = jsc_value_object_get_property(report, "clear");
  bool isClear = jsc_value_is_boolean(clear) && jsc_value_to_boolean(clear);
  g_object_unref(clear);
  if (isClear) {
    write.kind = PageStorageWrite::Kind::Clear;
    return write;
  }
  if (!PropertyText(report, "key", &write.key)) return std::nullopt;
  write.kind =
      PropertyText(report, "value", &write.value) ? PageStorageWrite::Kind::Set : PageStorageWrite::Kind::Remove;
  return write;
}

// One item of the program's write to a document's localStorage (reporter.js: take): the value it
// is to hold (none: no item), and for a conditional write the value the storage must still hold.
struct StorageItem {
  std::string key;
  std::optional<std::string> value;
  bool conditional = false;
  std::optional<std::string> expected;
};

std::string JsonOrNull(const std::optional<std::string>& text) { return text ? page_text::ToJson(*text) : "null"; }

// The write as reporter.js takes it, in JSON; flags are its other members.
std::string StorageChangeJson(const std::string& origin, const std::vector<StorageItem>& items,
                              const std::string& flags) {
  std::string json = "{\"origin\":" + page_text::ToJson(origin) + ",\"items\":[";
  for (const StorageItem& item : items) {
    json += (&item == &items.front() ? "[" : ",[") + page_text::ToJson(item.key) + "," + JsonOrNull(item.value);
    json += (item.conditional ? "," + JsonOrNull(item.expected) : "") + "]";
  }
  return json + "]," + flags + "}";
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

  // The scripts of localStorage and of the messages between windows, which concern web origins alone.
  void AddScript(const std::string& source, const char* world) { AddStartScript(content, source, world, true); }

  // The messages the pages post on BroadcastChannels and to the windows they open or were opened
  // by, and the scripts behind them, once per content manager (a related view shares its opener's).
  void AttachChannels() {
    g_signal_connect(content, "script-message-received::quorvaneMessages", G_CALLBACK(on_channel_message), &owner);
    g_signal_connect(content, "script-message-received::quorvaneOpener", G_CALLBACK(on_opened_message), &owner);
    if (!webkit_user_content_manager_register_script_message_handler_in_world(content, kChannelsHandler,
                                                                              kStorageWorld) ||
        !webkit_user_content_manager_register_script_message_handler(content, kOpenedHandler)) {
      g_signal_handlers_disconnect_by_func(content, reinterpret_cast<gpointer>(on_channel_message), &owner);
      g_signal_handlers_disconnect_by_func(content, reinterpret_cast<gpointer>(on_opened_message), &owner);
      return;
    }
    AddScript(PageWorldScript({"messaging/broadcast.js", "messaging/opened.js"}), nullptr);
    AddScript(platform::LoadResourceText("messaging/relay.js"), kStorageWorld);
    channelsAttached = true;
    owner.m_pageChannels->Attach(owner);
  }

  // Scripts of the page's world that copy data, in one closure with the copying, so that the page
  // can neither reach nor replace it.
  static std::string PageWorldScript(std::initializer_list<const char*> names) {
    std::string source = "(() => {\n" + platform::LoadResourceText("messaging/clone.js");
    for (const char* name : names) source += platform::LoadResourceText(name);
    return source + "})();";
  }

  // From the program's world: the document's origin, stamped there, and what the page posted.
  static void on_channel_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    JSCValue* report = webkit_javascript_result_get_js_value(result);
    std::string kind, origin, message, targetOrigin;
    if (!StringProperty(report, "kind", &kind) || !StringProperty(report, "origin", &origin)) return;
    auto& self = *static_cast<CWebBrowser2*>(data);
    if (kind == "broadcast" && StringProperty(report, "message", &message))
      self.m_pageChannels->OnPagePost(origin, message);
    else if (kind == "opener" && StringProperty(report, "data", &message) &&
             StringProperty(report, "targetOrigin", &targetOrigin))
      self.m_openerPost.emit(message, origin, targetOrigin);
    else if (kind == "close")
      self.m_closeRequest.emit();
  }

  // From the page's world of the page on show, about a window it opened: its origin is the page's
  // as the control knows it, never what the page says.
  static void on_opened_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    JSCValue* report = webkit_javascript_result_get_js_value(result);
    std::string mark, message, targetOrigin;
    if (!StringProperty(report, "mark", &mark) || !StringProperty(report, "data", &message) ||
        !StringProperty(report, "targetOrigin", &targetOrigin))
      return;
    auto& self = *static_cast<CWebBrowser2*>(data);
    self.m_openedPost.emit(mark, message, targetOrigin);
  }

  // The page's window.close() on a window it opened: the engine asks to close that window's view.
  static void on_close(WebKitWebView*, gpointer data) { static_cast<CWebBrowser2*>(data)->m_closeRequest.emit(); }

  // Runs a function of the program's world of the page's document with string arguments, passed as
  // data, never as source.
  struct Argument {
    const char* name;
    const std::string& value;
  };
  void CallProgramWorld(const char* body, std::initializer_list<Argument> arguments = {}) {
    GVariantDict dict;
    g_variant_dict_init(&dict, nullptr);
    for (const Argument& argument : arguments) g_variant_dict_insert(&dict, argument.name, "s", argument.value.c_str());
    webkit_web_view_call_async_javascript_function(view, body, -1, g_variant_dict_end(&dict), kStorageWorld, nullptr,
                                                   nullptr, nullptr, nullptr);
  }

  // The reports of the page's localStorage writes and the scripts behind them, once per content
  // manager (a related view shares its opener's).
  void AttachStorage() {
    g_signal_connect(content, "script-message-received::quorvaneStorage", G_CALLBACK(on_storage_message), &owner);
    if (!webkit_user_content_manager_register_script_message_handler_in_world(content, kStorageHandler,
                                                                              kStorageWorld)) {
      g_signal_handlers_disconnect_by_data(content, &owner);
      return;
    }
    AddScript(platform::LoadResourceText("storage/page_hooks.js"), nullptr);
    AddScript(platform::LoadResourceText("storage/reporter.js"), kStorageWorld);
    if (owner.m_databaseLeases) databaseLease = std::make_unique<PageDatabaseLease>(content, *owner.m_databaseLeases);
    storageAttached = true;
    owner.m_pageStorage->Attach(owner);
  }

  static void on_storage_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    std::optional<PageStorageWrite> write = ReadStorageReport(webkit_javascript_result_get_js_value(result));
    if (!write) return;
    auto& self = *static_cast<CWebBrowser2*>(data);
    if (self.m_engine) self.m_engine->FollowStorageWrite(*write);
    self.m_pageStorage->OnPageWrite(*write);
  }

  // The page on show has origin: the control follows the engine's copy of it as the program knows
  // it, from what its document started with, then the page's writes and the other instances'
  // writes sent to it. False when the page on show had that origin already.
  bool FollowStorageOf(const std::string& origin) {
    if (origin == storageOrigin) return false;
    storageOrigin = origin;
    auto start = startContents.find(origin);
    storageCopy = start != startContents.end() ? std::move(start->second) : StorageItems();
    startContents.clear();
    return true;
  }

  void FollowStorageWrite(const PageStorageWrite& write) {
    if (write.origin != storageOrigin) return;
    if (write.kind == PageStorageWrite::Kind::Clear)
      storageCopy.clear();
    else if (write.kind == PageStorageWrite::Kind::Remove)
      storageCopy.erase(write.key);
    else
      storageCopy[write.key] = write.value;
  }

  // Gives the engine's copy of the followed origin the store's contents where they differ from what
  // the program knew it to hold (an instance wrote past this one, or before it listened). Each item
  // is written only if the page has not written it since; the page hears of it as of another
  // tab's write. The items, for a document of the origin that starts before they reach the page.
  std::vector<StorageItem> CatchUpStorage(const PageStorageSeed& contents) {
    std::vector<StorageItem> items;
    for (const auto& [key, value] : contents.items) {
      auto held = storageCopy.find(key);
      if (held != storageCopy.end() && held->second == value) continue;
      items.push_back({key, value, true, held != storageCopy.end() ? std::optional(held->second) : std::nullopt});
      storageCopy[key] = value;
    }
    for (const std::string& key : contents.removed) {
      auto held = storageCopy.find(key);
      if (held == storageCopy.end()) continue;
      items.push_back({key, std::nullopt, true, held->second});
      storageCopy.erase(held);
    }
    if (!items.empty()) TakeStorage(StorageChangeJson(storageOrigin, items, "\"tell\":true"));
    return items;
  }

  // Has the program's world of the page's document take a change (reporter.js: take), passed as data.
  void TakeStorage(const std::string& change) {
    CallProgramWorld("globalThis.quorvaneStorage?.take(JSON.parse(change));", {{"change", change}});
  }

  // The script that gives each document of origin that starts these items first; none for none.
  void SetStartScript(const std::string& origin, const std::vector<StorageItem>& items) {
    auto installed = seeds.find(origin);
    if (installed != seeds.end()) {
      webkit_user_content_manager_remove_script(content, installed->second);
      webkit_user_script_unref(installed->second);
      seeds.erase(installed);
    }
    if (items.empty()) return;
    std::string source =
        "globalThis.quorvaneStorage?.take(" + StorageChangeJson(origin, items, "\"first\":true") + ");";
    seeds[origin] =
        webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kStorageWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, seeds[origin]);
  }

  ~Engine() {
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

  static void DestroyView(WebKitWebView* view) {
    gtk_widget_destroy(GTK_WIDGET(view));
    g_object_unref(view);
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) {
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
  static gboolean DecideMiddleClick(CWebBrowser2& self, WebKitNavigationPolicyDecision* decision) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(decision);
    std::string uri = OrEmpty(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    self.m_linkMiddleClick.emit(uri);
    return TRUE;
  }

  // What the engine cannot show, or what the server marks as an attachment, is saved as a file.
  // A frame's download is the page's doing, never the user's; the page's own turns the navigation
  // into the download, and the page on show stays.
  static gboolean DecideResponse(CWebBrowser2& self, WebKitResponsePolicyDecision* decision) {
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    if (webkit_response_policy_decision_is_main_frame_main_resource(decision)) SeverOpenerFor(self, headers);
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

  // A document whose Cross-Origin-Opener-Policy is anything but unsafe-none is put apart from its
  // opener, as the engine would put it in a browsing context group of its own: the link ends
  // before the document starts.
  static void SeverOpenerFor(CWebBrowser2& self, SoupMessageHeaders* headers) {
    const char* policy = headers ? soup_message_headers_get_one(headers, "Cross-Origin-Opener-Policy") : nullptr;
    if (!policy || !self.m_engine || !self.m_engine->openerScript) return;
    g_autofree gchar* value = g_strstrip(g_ascii_strdown(policy, -1));
    if (*value && !g_str_has_prefix(value, "unsafe-none")) self.m_openerSevered.emit();
  }

  // Our own loads go ahead unasked; every other navigation is the BeforeNavigate2 handlers' to
  // cancel.
  static gboolean DecideNavigation(CWebBrowser2& self, WebKitNavigationPolicyDecision* decision) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(decision);
    std::string uri = OrEmpty(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
    WebKitNavigationType type = webkit_navigation_action_get_navigation_type(action);
    bool isReload = type == WEBKIT_NAVIGATION_TYPE_RELOAD;
    if (type == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) self.m_ownLoad.TryAgain(uri);
    self.SeedStorage(uri);
    if (self.m_ownLoad.Bypasses(uri, isReload)) {
      self.m_ownLoadNext = true;
      return FALSE;
    }
    // The engine counts no gesture for the loads the program starts at the user's word, and spells
    // their addresses its own way.
    bool ours = !self.m_userLoad.empty() && platform::SameResource(uri, std::exchange(self.m_userLoad, ""));
    self.NoteRequest(uri, ours || webkit_navigation_action_is_user_gesture(action));
    NavigationRequest request{uri, OrEmpty(webkit_navigation_action_get_frame_name(action))};
    // Only a page can start a frame's navigation, and only the extension can tell which it is. A
    // hidden control shows nothing in place, so all its navigations count as its page's.
    bool own = std::exchange(self.m_ownNavigationNext, false);
    bool known = own || !self.m_framesKnown || !self.m_parent;
    request.frame = known ? NavigationFrame::Page : NavigationFrame::PageOrFrame;
    request.pageStarted = !own;
    self.m_beforeNavigate2.emit(request);
    bool holdPage = request.cancel && !known;
    HoldPageNavigations(holdPage);
    // A handler may have ended the control (a page stopped from its pop-up): nothing loads in it.
    if ((request.cancel && !holdPage) || !self.m_engine) {
      webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    } else {
      self.m_acceptedAddress = uri;
      self.m_ownLoad.PolicyAccepted();
      if (self.m_requestsHeld)
        self.m_engine->heldDecisions.push_back(WEBKIT_POLICY_DECISION(g_object_ref(decision)));
      else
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
    std::string uri = OrEmpty(webkit_web_view_get_uri(view));
    if (loadEvent == WEBKIT_LOAD_STARTED) {
      self->m_downloadBegin.emit();
      self->OnPageLoadStarted(uri);
    }
    if (loadEvent == WEBKIT_LOAD_REDIRECTED && self->m_pageLoadReported)
      self->m_pageLoad.emit(PageLoad::Redirected, uri);
    if (loadEvent == WEBKIT_LOAD_COMMITTED) {
      self->m_ownLoad.Committed(uri);
      self->m_secureAddress.clear();
      self->m_insecureFallback.clear();
      self->m_pageLoadCommitted = self->m_pageLoadReported;
      self->FollowStorage(uri);
      if (self->m_engine->databaseLease) self->m_engine->databaseLease->PageCommitted(WebOrigin(uri));
      if (self->m_pageLoadReported) self->m_pageLoad.emit(PageLoad::Committed, uri);
      // A page that never sets a title raises no title change of its own.
      if (!webkit_web_view_get_title(view) || !*webkit_web_view_get_title(view)) EmitTitle(*self, view);
    }
    if (loadEvent == WEBKIT_LOAD_FINISHED) {
      self->m_ownLoad.Finished();
      self->EndPageLoad();
      self->m_downloadComplete.emit();
    }
  }

  // A navigation within the page (to a fragment) passes the policy and changes the page's address
  // with no load; one that is still to start or a frame's changes nothing here.
  static void on_uri_changed(GObject* view, GParamSpec*, gpointer data) {
    auto* self = static_cast<CWebBrowser2*>(data);
    std::string uri = OrEmpty(webkit_web_view_get_uri(WEBKIT_WEB_VIEW(view)));
    if (self->m_pageLoadReported || uri.empty() || uri != self->m_acceptedAddress) return;
    self->m_acceptedAddress.clear();
    self->m_pageLoad.emit(PageLoad::Committed, uri);
  }

  // What the web process extension says of the page's navigations.
  static gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
    auto* self = static_cast<CWebBrowser2*>(data);
    std::string name = OrEmpty(webkit_user_message_get_name(message));
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (name == kFramesKnown) {
      self->m_framesKnown = true;
    } else if (name == kPageNavigationHeld && parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
      self->OnPageNavigationHeld(g_variant_get_string(parameters, nullptr));
    } else {
      return FALSE;
    }
    return TRUE;
  }

  // An address completed to https whose https connection could not be made at all is tried over
  // http instead, in place of the failed load (as our own pages replace one).
  static bool FallBackToHttp(CWebBrowser2& self, const std::string& failing, const GError* error) {
    if (self.m_insecureFallback.empty() || !error || !IsConnectionFailure(error) ||
        HostOf(failing) != HostOf(self.m_secureAddress))
      return false;
    std::string fallback = std::exchange(self.m_insecureFallback, "");
    self.m_secureAddress.clear();
    self.LoadOwnNavigation(fallback);
    return true;
  }

  static void on_progress_changed(GObject* view, GParamSpec*, gpointer data) {
    double progress = webkit_web_view_get_estimated_load_progress(WEBKIT_WEB_VIEW(view));
    static_cast<CWebBrowser2*>(data)->m_progressChange.emit(std::lround(progress * 100.0), 100);
  }

  static void on_title_changed(GObject* view, GParamSpec*, gpointer data) {
    EmitTitle(*static_cast<CWebBrowser2*>(data), WEBKIT_WEB_VIEW(view));
  }

  // The page's title, or its address while it has none.
  static void EmitTitle(CWebBrowser2& self, WebKitWebView* view) {
    std::string title = OrEmpty(webkit_web_view_get_title(view));
    self.m_titleChange.emit(title.empty() ? UntitledName(OrEmpty(webkit_web_view_get_uri(view))) : title);
  }

  // A load of the page that failed on the way (no server, no connection) shows our page with the
  // host and the reason; a load that was stopped, or turned into a download, shows nothing.
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
    std::string failing = OrEmpty(uri);
    auto* self = static_cast<CWebBrowser2*>(data);
    // A navigation the extension held back ends here, with nothing to show: the page stays, and
    // the navigation is raised again for the page.
    if (failing.rfind(kHeldAddress, 0) == 0) {
      self->OnPageNavigationHeld("");
      return TRUE;
    }
    if (FallBackToHttp(*self, failing, error)) return TRUE;
    std::optional<std::string> reason =
        error ? LoadFailureReason(g_quark_to_string(error->domain), error->code, OrEmpty(error->message))
              : std::nullopt;
    if (!reason) return FALSE;
    // Our own page for that address failing in turn (the engine refuses the address itself) is
    // not shown again, or the two would chase each other.
    OwnLoad::Phase phase = self->m_ownLoad.phase();
    if ((phase == OwnLoad::Phase::OwnPage || phase == OwnLoad::Phase::OwnPageShown) &&
        self->m_ownLoad.address() == failing)
      return FALSE;
    self->ShowOwnPage(platform::LoadErrorPage(failing, HostOf(failing), *reason), failing);
    return TRUE;
  }

  static gboolean on_load_failed_with_tls_errors(WebKitWebView*, gchar* uri, GTlsCertificate*,
                                                 GTlsCertificateFlags errors, gpointer data) {
    std::string failing = OrEmpty(uri);
    static_cast<CWebBrowser2*>(data)->ShowOwnPage(platform::CertificateErrorPage(failing, HostOf(failing), errors),
                                                  failing);
    return TRUE;
  }

  // Reported once per change: the pointer moving within a link, or between parts of the page that
  // are no links, says nothing new.
  static void on_mouse_target_changed(WebKitWebView*, WebKitHitTestResult* hit, guint, gpointer data) {
    auto* self = static_cast<CWebBrowser2*>(data);
    std::string link =
        webkit_hit_test_result_context_is_link(hit) ? OrEmpty(webkit_hit_test_result_get_link_uri(hit)) : "";
    if (link == self->m_engine->hoveredLink) return;
    self->m_engine->hoveredLink = link;
    self->m_statusTextChange.emit(link);
  }

  // Connected ahead of the engine's own handler, which would hand these buttons to the page.
  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<CWebBrowser2*>(data);
    if (event->type != GDK_BUTTON_PRESS) return FALSE;
    if (event->button == kBackButton) self->GoBack();
    if (event->button == kForwardButton) self->GoForward();
    return event->button == kBackButton || event->button == kForwardButton;
  }

  static void on_counted_matches(WebKitFindController*, guint count, gpointer data) {
    static_cast<CWebBrowser2*>(data)->m_findCount.emit(count);
  }

  static void on_failed_to_find_text(WebKitFindController*, gpointer data) {
    static_cast<CWebBrowser2*>(data)->m_findCount.emit(0);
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
    // One wait at a time, the one ended with the view: an earlier one still pending is replaced.
    self->m_engine->processEnded.disconnect();
    self->m_engine->processEnded = Glib::signal_idle().connect([self, outOfMemory] {
      self->OnWebProcessEnded(outOfMemory);
      return false;
    });
  }

  CWebBrowser2& owner;
  WebKitWebView* const view;
  sigc::connection processEnded;
  std::string hoveredLink;
  WebKitUserContentManager* content = nullptr;
  // Navigations accepted while the control holds its requests.
  std::vector<WebKitPolicyDecision*> heldDecisions;
  // Whether this control's view reports the pages' writes and takes the program's (a related view
  // shares its opener's content manager, and leaves them to it).
  bool storageAttached = false;
  bool channelsAttached = false;
  // The script that links the page on show to its opener in another instance, while it does.
  WebKitUserScript* openerScript = nullptr;
  // The script each origin's documents start with, replaced as the origin's contents change.
  std::map<std::string, WebKitUserScript*> seeds;
  using StorageItems = std::map<std::string, std::string>;
  // The origin of the page on show and its items in the engine's copy, as far as the program knows.
  std::string storageOrigin;
  StorageItems storageCopy;
  // The items that each origin's next document starts from, until the page commits.
  std::map<std::string, StorageItems> startContents;
  // The site lease of the pages' engine databases, with the storage scripts.
  std::unique_ptr<PageDatabaseLease> databaseLease;
};

CWebBrowser2::CWebBrowser2(const BrowserServices& services)
    : m_pageStorage(services.pageStorage),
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
  m_secureAddress.clear();
  m_insecureFallback.clear();
  m_pageLoadReported = false;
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

void CWebBrowser2::ApplyStorageWrite(const PageStorageWrite& write) {
  if (!m_engine || !m_engine->storageAttached || write.origin != m_engine->storageOrigin) return;
  Engine::StorageItems& copy = m_engine->storageCopy;
  std::vector<StorageItem> items;
  bool clear = write.kind == PageStorageWrite::Kind::Clear;
  if (clear) {
    for (const auto& [key, value] : copy) items.push_back({key, std::nullopt, true, value});
  } else {
    auto held = copy.find(write.key);
    std::optional<std::string> value;
    if (write.kind == PageStorageWrite::Kind::Set) value = write.value;
    items.push_back({write.key, value, true, held != copy.end() ? std::optional(held->second) : std::nullopt});
  }
  m_engine->FollowStorageWrite(write);
  if (!items.empty())
    m_engine->TakeStorage(
        StorageChangeJson(write.origin, items, clear ? "\"tell\":true,\"cleared\":true" : "\"tell\":true"));
}

void CWebBrowser2::DeliverBroadcast(const std::string& origin, const std::string& message) {
  if (!m_engine || !m_engine->channelsAttached || PageOrigin() != origin) return;
  // The page's document checks the origin again as it takes the message: it may have moved on.
  m_engine->CallProgramWorld("globalThis.quorvaneMessages?.deliver(origin, message);",
                             {{"origin", origin}, {"message", message}});
}

std::string CWebBrowser2::PageOrigin() const { return WebOrigin(PageAddress()); }

void CWebBrowser2::SetOpener(bool linked) {
  if (!m_engine || !m_engine->channelsAttached || linked == (m_engine->openerScript != nullptr)) return;
  WebKitUserContentManager* content = m_engine->content;
  if (linked) {
    std::string source = Engine::PageWorldScript({kOpenerScript});
    m_engine->openerScript = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, m_engine->openerScript);
    return;
  }
  webkit_user_content_manager_remove_script(content, m_engine->openerScript);
  webkit_user_script_unref(std::exchange(m_engine->openerScript, nullptr));
  m_engine->CallProgramWorld("globalThis.quorvaneMessages?.openerEnded();");
}

void CWebBrowser2::DeliverFromOpener(const std::string& data, const std::string& origin,
                                     const std::string& targetOrigin) {
  if (!m_engine || !m_engine->openerScript) return;
  m_engine->CallProgramWorld("globalThis.quorvaneMessages?.fromOpener(to, data, from);",
                             {{"to", targetOrigin}, {"data", data}, {"from", origin}});
}

void CWebBrowser2::DeliverToOpener(const std::string& mark, const std::string& data, const std::string& origin,
                                   const std::string& targetOrigin) {
  if (!m_engine || !m_engine->channelsAttached) return;
  m_engine->CallProgramWorld("globalThis.quorvaneMessages?.fromPopup(to, mark, data, from);",
                             {{"to", targetOrigin}, {"mark", mark}, {"data", data}, {"from", origin}});
}

void CWebBrowser2::ReadOpenedMark(std::function<void(const std::string&)> done) {
  if (!m_engine) {
    done("");
    return;
  }
  // The page that opened this window marked its handle (res/messaging/opened.js); a window opened
  // without one (noopener, a link) has no mark.
  struct Call {
    std::function<void(const std::string&)> done;
  };
  webkit_web_view_call_async_javascript_function(
      m_engine->view, "return String(window.__quorvaneLink || '');", -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Call> call(static_cast<Call*>(data));
        g_autoptr(JSCValue) value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
        g_autofree gchar* mark = value && jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
        call->done(mark ? mark : "");
      },
      new Call{std::move(done)});
}

void CWebBrowser2::FollowStorage(const std::string& uri) {
  std::string origin = WebOrigin(uri);
  if (!m_engine || !m_engine->storageAttached || !m_engine->FollowStorageOf(origin) || origin.empty()) return;
  // Another instance may have written since the document's contents were read, when no page of the
  // origin was on show here to take it.
  if (std::optional<PageStorageSeed> contents = m_pageStorage->Seed(origin)) m_engine->CatchUpStorage(*contents);
}

// The document of uri starts from its origin's contents in the store. Where the page on show has
// that origin, the engine's copy is kept in step and only what passed it is caught up; a document
// of another origin starts from the whole contents.
void CWebBrowser2::SeedStorage(const std::string& uri) {
  std::string origin = WebOrigin(uri);
  if (!m_engine || !m_engine->storageAttached || origin.empty()) return;
  std::optional<PageStorageSeed> seed = m_pageStorage->Seed(origin);
  if (!seed) return;
  if (origin == m_engine->storageOrigin) {
    m_engine->SetStartScript(origin, m_engine->CatchUpStorage(*seed));
    return;
  }
  std::vector<StorageItem> items;
  for (const auto& [key, value] : seed->items) items.push_back({key, value, false, std::nullopt});
  for (const std::string& key : seed->removed) items.push_back({key, std::nullopt, false, std::nullopt});
  m_engine->startContents[origin] = Engine::StorageItems(seed->items.begin(), seed->items.end());
  m_engine->SetStartScript(origin, items);
}

Gtk::Widget* CWebBrowser2::EngineWidget() const { return m_engine ? Glib::wrap(GTK_WIDGET(m_engine->view)) : nullptr; }

void CWebBrowser2::GoBack() {
  CancelHostLookup();
  if (Engine* engine = EnsureEngine(nullptr); engine && webkit_web_view_can_go_back(engine->view)) {
    m_ownNavigationNext = true;
    webkit_web_view_go_back(engine->view);
  }
}

void CWebBrowser2::GoForward() {
  CancelHostLookup();
  if (Engine* engine = EnsureEngine(nullptr); engine && webkit_web_view_can_go_forward(engine->view)) {
    m_ownNavigationNext = true;
    webkit_web_view_go_forward(engine->view);
  }
}

bool CWebBrowser2::GoHome(std::string* error) { return Navigate(WebEngineConfiguration().homePage, error); }

bool CWebBrowser2::Navigate(const std::string& url, std::string* error) {
  Engine* engine = EnsureEngine(nullptr);
  if (!engine) {
    if (error) *error = m_created ? "The browser control could not be created." : "The browser control has no window.";
    return false;
  }
  CancelHostLookup();
  m_secureAddress.clear();
  m_insecureFallback.clear();
  if (std::string file = ExistingFileUrl(url, CurrentFolder()); !file.empty()) {
    OpenGivenAddress(file, url);
    return true;
  }
  switch (platform::ClassifyTypedText(url)) {
    case platform::TypedText::Address: OpenTypedAddress(url); break;
    case platform::TypedText::Words: SearchFor(url); break;
    case platform::TypedText::HostOrWords: LookUpHost(url); break;
  }
  return true;
}

void CWebBrowser2::OpenTypedAddress(const std::string& typed) {
  std::string address = platform::CompleteAddress(typed);
  if (address.empty()) return;
  if (std::string fallback = platform::FallbackAddress(typed); !fallback.empty()) {
    m_secureAddress = address;
    m_insecureFallback = fallback;
  }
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
  m_ownNavigationNext = true;
  m_userLoad = address;
  webkit_web_view_load_uri(m_engine->view, address.c_str());
}

// Both the extension's word (with the address) and the end of the held load ("") come here; the
// navigation is raised again once the page is back on screen, so that nothing sees the held one.
void CWebBrowser2::OnPageNavigationHeld(const std::string& uri) {
  if (!uri.empty()) m_heldAddress = uri;
  m_heldLoadEnded = m_heldLoadEnded || uri.empty();
  if (m_heldAddress.empty() || !m_heldLoadEnded) return;
  NavigationRequest request{std::exchange(m_heldAddress, ""), ""};
  m_heldLoadEnded = false;
  request.cancel = true;
  request.pageStarted = true;
  m_beforeNavigate2.emit(request);
}

void CWebBrowser2::OnPageLoadStarted(const std::string& uri) {
  // A real load that ends in a page of ours has ended, as far as the page on screen goes.
  EndPageLoad();
  // Our pages, a Refresh and the retry of the address our page stands for go to no new address.
  m_acceptedAddress.clear();
  bool ours = std::exchange(m_ownLoadNext, false) || m_ownLoad.phase() != OwnLoad::Phase::None;
  if (ours) return;
  m_pageLoadReported = true;
  m_pageLoadCommitted = false;
  m_pageLoad.emit(PageLoad::Started, uri);
}

void CWebBrowser2::EndPageLoad() {
  if (!m_pageLoadReported) return;
  m_pageLoadReported = false;
  m_pageLoad.emit(PageLoad::Ended, m_pageLoadCommitted ? "" : PageAddress());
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
  WebKitPrintOperation* operation = webkit_print_operation_new(engine->view);
  GtkPrintSettings* settings = NewPrintSettings(OrEmpty(webkit_web_view_get_title(engine->view)));
  webkit_print_operation_set_print_settings(operation, settings);
  g_object_unref(settings);
  if (webkit_print_operation_run_dialog(operation, parent.gobj()) != WEBKIT_PRINT_OPERATION_RESPONSE_PRINT) {
    g_object_unref(operation);
    return;
  }
  // The pages are printed after the dialog has closed; the operation lives until they are.
  g_signal_connect(operation, "finished",
                   G_CALLBACK(+[](WebKitPrintOperation* done, gpointer) { g_object_unref(done); }), nullptr);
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
