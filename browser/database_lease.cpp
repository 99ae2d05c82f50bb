#include "database_lease.h"

#include <glibmm/main.h>
#include <webkit2/webkit2.h>

#include <map>
#include <utility>

#include "resources.h"
#include "script_values.h"
#include "user_scripts.h"

namespace {

constexpr const char* kLeaseWorld = "quorvane-storage";
constexpr const char* kLeaseHandler = "quorvaneDatabaseLease";
// How often a page that waits asks again: the holder gives no sign when it lets go, and a quarter
// of a second is short beside the time a window takes to close.
constexpr unsigned kRetryMs = 250;

bool BooleanProperty(JSCValue* object, const char* name) {
  g_autoptr(JSCValue) property = jsc_value_object_get_property(object, name);
  return jsc_value_is_boolean(property) && jsc_value_to_boolean(property);
}

}  // namespace

DatabaseLeases::DatabaseLeases(const std::string& folder) : m_leases(folder) {}

bool DatabaseLeases::TakeForControl(const std::string& site) {
  int& holders = m_holders[site];
  if (holders == 0 && !m_leases.TryTake(site)) {
    m_holders.erase(site);
    return false;
  }
  ++holders;
  return true;
}

void DatabaseLeases::ReleaseForControl(const std::string& site) {
  auto held = m_holders.find(site);
  if (held == m_holders.end() || --held->second > 0) return;
  m_holders.erase(held);
  m_leases.Release(site);
}

PageDatabaseLease::PageDatabaseLease(WebKitUserContentManager* content, DatabaseLeases& leases) : m_leases(leases) {
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, kLeaseHandler, kLeaseWorld))
    return;
  // The engine's view may go first, and its content manager with it.
  m_content = WEBKIT_USER_CONTENT_MANAGER(g_object_ref(content));
  g_signal_connect(content, "script-message-with-reply-received::quorvaneDatabaseLease", G_CALLBACK(on_message), this);
  AddStartScript(content, platform::LoadResourceText("storage/database_hooks.js"), nullptr);
  AddStartScript(content, platform::LoadResourceText("storage/database_lease.js"), kLeaseWorld);
}

PageDatabaseLease::~PageDatabaseLease() {
  if (!m_content) return;
  g_signal_handlers_disconnect_by_data(m_content, this);
  webkit_user_content_manager_unregister_script_message_handler_in_world(m_content, kLeaseHandler, kLeaseWorld);
  AnswerWaiting([](const Waiting&) { return "gone"; });
  GiveBack();
  g_object_unref(m_content);
}

void PageDatabaseLease::PageCommitted(const std::string& site) {
  if (!m_content || site == m_site) return;
  AnswerWaiting([&site](const Waiting& waiting) { return waiting.site == site ? nullptr : "gone"; });
  GiveBack();
  m_site = site;
}

// A page's request: {site, wait}. The site is the top document's origin as the program's world of
// the document reads it. Without wait, the answer comes at once: "held" or "busy"; with it, only
// once the lease is held. A request for another site than the page on show's waits for that page
// (its commit may still be on its way), and is answered as gone when another page commits.
gboolean PageDatabaseLease::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                       gpointer data) {
  auto& self = *static_cast<PageDatabaseLease*>(data);
  JSCContext* context = jsc_value_get_context(message);
  std::string site;
  StringProperty(message, "site", &site);
  if (site.empty()) {
    Answer(reply, context, "gone");
  } else if (site == self.m_site && self.TryTake()) {
    Answer(reply, context, "held");
  } else if (!BooleanProperty(message, "wait")) {
    Answer(reply, context, "busy");
  } else {
    self.m_waiting.push_back({webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(context)), site});
    if (!self.m_retry.connected())
      self.m_retry = Glib::signal_timeout().connect(sigc::mem_fun(self, &PageDatabaseLease::Retry), kRetryMs);
  }
  return TRUE;
}

bool PageDatabaseLease::TryTake() {
  if (!m_held && !m_site.empty()) m_held = m_leases.TakeForControl(m_site);
  return m_held;
}

bool PageDatabaseLease::Retry() {
  if (m_waiting.empty()) return false;
  bool anyForPage = false;
  for (const Waiting& waiting : m_waiting) anyForPage |= waiting.site == m_site;
  if (!anyForPage || !TryTake()) return true;
  AnswerWaiting([this](const Waiting& waiting) { return waiting.site == m_site ? "held" : nullptr; });
  return !m_waiting.empty();
}

void PageDatabaseLease::GiveBack() {
  if (m_held) m_leases.ReleaseForControl(m_site);
  m_held = false;
}

void PageDatabaseLease::Answer(WebKitScriptMessageReply* reply, JSCContext* context, const char* answer) {
  g_autoptr(JSCValue) value = jsc_value_new_string(context, answer);
  webkit_script_message_reply_return_value(reply, value);
}

void PageDatabaseLease::AnswerWaiting(const std::function<const char*(const Waiting&)>& answerOf) {
  std::vector<Waiting> still;
  for (Waiting& waiting : m_waiting) {
    const char* answer = answerOf(waiting);
    if (!answer) {
      still.push_back(std::move(waiting));
      continue;
    }
    Answer(waiting.reply, waiting.context, answer);
    webkit_script_message_reply_unref(waiting.reply);
    g_object_unref(waiting.context);
  }
  m_waiting = std::move(still);
  if (m_waiting.empty()) m_retry.disconnect();
}
