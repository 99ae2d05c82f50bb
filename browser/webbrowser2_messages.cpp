// The bridge between the pages' messages and the other instances: BroadcastChannel messages
// (PageChannels), and a pop-up's link with its opener in another instance (window.opener, the
// handle window.open gave, close()).
#include <memory>

#include "address.h"
#include "page_channels.h"
#include "resources.h"
#include "script_values.h"
#include "webbrowser2.h"
#include "webbrowser2_engine.h"

namespace {

// BroadcastChannel messages, reported in the program's world (res/messaging/relay.js).
constexpr const char* kChannelsHandler = "quorvaneMessages";
// What the page on show posts to the windows it opened, from its own world (res/messaging/opened.js):
// the page can only speak for itself there, and the control stamps the page's origin.
constexpr const char* kOpenedHandler = "quorvaneOpener";
// The pop-up's side of the link with its opener, in the page's world of its top document.
constexpr const char* kOpenerScript = "messaging/opener.js";

}  // namespace

// The messages the pages post on BroadcastChannels and to the windows they open or were opened
// by, and the scripts behind them, once per content manager (a related view shares its opener's).
void CWebBrowser2::Engine::AttachChannels() {
  g_signal_connect(content, "script-message-received::quorvaneMessages", G_CALLBACK(on_channel_message), &owner);
  g_signal_connect(content, "script-message-received::quorvaneOpener", G_CALLBACK(on_opened_message), &owner);
  if (!webkit_user_content_manager_register_script_message_handler_in_world(content, kChannelsHandler, kStorageWorld) ||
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
std::string CWebBrowser2::Engine::PageWorldScript(std::initializer_list<const char*> names) {
  std::string source = "(() => {\n" + platform::LoadResourceText("messaging/clone.js");
  for (const char* name : names) source += platform::LoadResourceText(name);
  return source + "})();";
}

// From the program's world: the document's origin, stamped there, and what the page posted.
void CWebBrowser2::Engine::on_channel_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                              gpointer data) {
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
void CWebBrowser2::Engine::on_opened_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  JSCValue* report = webkit_javascript_result_get_js_value(result);
  std::string mark, message, targetOrigin;
  if (!StringProperty(report, "mark", &mark) || !StringProperty(report, "data", &message) ||
      !StringProperty(report, "targetOrigin", &targetOrigin))
    return;
  auto& self = *static_cast<CWebBrowser2*>(data);
  self.m_openedPost.emit(mark, message, targetOrigin);
}

// A document whose Cross-Origin-Opener-Policy is anything but unsafe-none is put apart from its
// opener, as the engine would put it in a browsing context group of its own: the link ends
// before the document starts.
void CWebBrowser2::Engine::SeverOpenerFor(CWebBrowser2& self, SoupMessageHeaders* headers) {
  const char* policy = headers ? soup_message_headers_get_one(headers, "Cross-Origin-Opener-Policy") : nullptr;
  if (!policy || !self.m_engine || !self.m_engine->openerScript) return;
  g_autofree gchar* value = g_strstrip(g_ascii_strdown(policy, -1));
  if (*value && !g_str_has_prefix(value, "unsafe-none")) self.m_openerSevered.emit();
}

void CWebBrowser2::Engine::CallProgramWorld(const char* body, std::initializer_list<Argument> arguments) {
  g_auto(GVariantDict) dict;
  g_variant_dict_init(&dict, nullptr);
  for (const Argument& argument : arguments) g_variant_dict_insert(&dict, argument.name, "s", argument.value.c_str());
  webkit_web_view_call_async_javascript_function(view, body, -1, g_variant_dict_end(&dict), kStorageWorld, nullptr,
                                                 nullptr, nullptr, nullptr);
}

void CWebBrowser2::DeliverBroadcast(const std::string& origin, const std::string& message) {
  if (!m_engine || !m_engine->channelsAttached || PageOrigin() != origin) return;
  // The page's document checks the origin again as it takes the message: it may have moved on.
  m_engine->CallProgramWorld("globalThis.quorvaneMessages?.deliver(origin, message);",
                             {{"origin", origin}, {"message", message}});
}

std::string CWebBrowser2::PageOrigin() const { return platform::WebOrigin(PageAddress()); }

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
        call->done(platform::OrEmpty(mark));
      },
      new Call{std::move(done)});
}
