// The bridge between the pages' localStorage and PageStorage: the pages' writes reported from the
// program's world of each document, the other instances' writes handed to the page on show, and
// the contents each new document of an origin starts from.
#include <optional>
#include <utility>

#include "address.h"
#include "page_storage.h"
#include "page_text.h"
#include "resources.h"
#include "webbrowser2.h"
#include "webbrowser2_engine.h"

namespace {

constexpr const char* kStorageHandler = "quorvaneStorage";

// An object's property as the page spells it (page_text.h); nullopt when it is not a string.
std::optional<std::string> PropertyText(JSCValue* object, const char* name) {
  g_autoptr(JSCValue) property = jsc_value_object_get_property(object, name);
  if (!jsc_value_is_string(property)) return std::nullopt;
  g_autofree gchar* json = jsc_value_to_json(property, 0);
  return page_text::FromJson(platform::OrEmpty(json));
}

// A report of the program's world; nullopt for anything else.
std::optional<PageStorageWrite> ReadStorageReport(JSCValue* report) {
  if (!jsc_value_is_object(report)) return std::nullopt;
  PageStorageWrite write;
  std::optional<std::string> origin = PropertyText(report, "origin");
  if (!origin || origin->empty()) return std::nullopt;
  write.origin = std::move(*origin);
  g_autoptr(JSCValue) clear = jsc_value_object_get_property(report, "clear");
  if (jsc_value_is_boolean(clear) && jsc_value_to_boolean(clear)) {
    write.kind = PageStorageWrite::Kind::Clear;
    return write;
  }
  std::optional<std::string> key = PropertyText(report, "key");
  if (!key) return std::nullopt;
  write.key = std::move(*key);
  std::optional<std::string> value = PropertyText(report, "value");
  write.kind = value ? PageStorageWrite::Kind::Set : PageStorageWrite::Kind::Remove;
  if (value) write.value = std::move(*value);
  return write;
}

std::string JsonOrNull(const std::optional<std::string>& text) { return text ? page_text::ToJson(*text) : "null"; }

}  // namespace

std::string StorageChangeJson(const std::string& origin, const std::vector<StorageItem>& items,
                              const std::string& flags) {
  std::string json = "{\"origin\":" + page_text::ToJson(origin) + ",\"items\":[";
  for (const StorageItem& item : items) {
    json += (&item == &items.front() ? "[" : ",[") + page_text::ToJson(item.key) + "," + JsonOrNull(item.value);
    json += (item.conditional ? "," + JsonOrNull(item.expected) : "") + "]";
  }
  return json + "]," + flags + "}";
}

// The reports of the page's localStorage writes and the scripts behind them, once per content
// manager (a related view shares its opener's).
void CWebBrowser2::Engine::AttachStorage() {
  g_signal_connect(content, "script-message-received::quorvaneStorage", G_CALLBACK(on_storage_message), &owner);
  if (!webkit_user_content_manager_register_script_message_handler_in_world(content, kStorageHandler, kStorageWorld)) {
    g_signal_handlers_disconnect_by_data(content, &owner);
    return;
  }
  AddScript(platform::LoadResourceText("storage/page_hooks.js"), nullptr);
  AddScript(platform::LoadResourceText("storage/reporter.js"), kStorageWorld);
  if (owner.m_databaseLeases) databaseLease = std::make_unique<PageDatabaseLease>(content, *owner.m_databaseLeases);
  storageAttached = true;
  owner.m_pageStorage->Attach(owner);
}

void CWebBrowser2::Engine::on_storage_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                              gpointer data) {
  std::optional<PageStorageWrite> write = ReadStorageReport(webkit_javascript_result_get_js_value(result));
  if (!write) return;
  auto& self = *static_cast<CWebBrowser2*>(data);
  if (self.m_engine) self.m_engine->FollowStorageWrite(*write);
  self.m_pageStorage->OnPageWrite(*write);
}

// The page on show has origin: the control follows the engine's copy of it as the program knows
// it, from what its document started with, then the page's writes and the other instances'
// writes sent to it. False when the page on show had that origin already.
bool CWebBrowser2::Engine::FollowStorageOf(const std::string& origin) {
  if (origin == storageOrigin) return false;
  storageOrigin = origin;
  auto start = startContents.find(origin);
  storageCopy = start != startContents.end() ? std::move(start->second) : StorageItems();
  startContents.clear();
  return true;
}

void CWebBrowser2::Engine::FollowStorageWrite(const PageStorageWrite& write) {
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
std::vector<StorageItem> CWebBrowser2::Engine::CatchUpStorage(const PageStorageSeed& contents) {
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
void CWebBrowser2::Engine::TakeStorage(const std::string& change) {
  CallProgramWorld("globalThis.quorvaneStorage?.take(JSON.parse(change));", {{"change", change}});
}

// The script that gives each document of origin that starts these items first; none for none. A
// script that runs as a document starts takes no arguments: the change is in its text as one JSON
// string literal, which the script parses, so that nothing of the data is read as code.
void CWebBrowser2::Engine::SetStartScript(const std::string& origin, const std::vector<StorageItem>& items) {
  auto installed = seeds.find(origin);
  if (installed != seeds.end()) {
    webkit_user_content_manager_remove_script(content, installed->second);
    webkit_user_script_unref(installed->second);
    seeds.erase(installed);
  }
  if (items.empty()) return;
  std::string change = StorageChangeJson(origin, items, "\"first\":true");
  std::string source = "globalThis.quorvaneStorage?.take(JSON.parse(" + page_text::ToJson(change) + "));";
  seeds[origin] =
      webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kStorageWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, seeds[origin]);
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

void CWebBrowser2::FollowStorage(const std::string& uri) {
  std::string origin = platform::WebOrigin(uri);
  if (!m_engine || !m_engine->storageAttached || !m_engine->FollowStorageOf(origin) || origin.empty()) return;
  // Another instance may have written since the document's contents were read, when no page of the
  // origin was on show here to take it.
  if (std::optional<PageStorageSeed> contents = m_pageStorage->Seed(origin)) m_engine->CatchUpStorage(*contents);
}

// The document of uri starts from its origin's contents in the store. Where the page on show has
// that origin, the engine's copy is kept in step and only what passed it is caught up; a document
// of another origin starts from the whole contents.
void CWebBrowser2::SeedStorage(const std::string& uri) {
  std::string origin = platform::WebOrigin(uri);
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
