#include "cookie_state.h"

#include <glib.h>

#include <utility>

namespace session {
namespace {

// name, domain, path, present, value, expires, secure, httpOnly, sameSite, counter, instance.
constexpr const char* kEntryType = "(sssbsxbbits)";
constexpr const char* kListType = "a(sssbsxbbits)";

}  // namespace

std::vector<CookieEntry> CookieTable::Observe(const CookieJar& now) {
  std::vector<CookieEntry> changes;
  bool first = !std::exchange(m_observed, true);
  for (const auto& [key, value] : now) {
    auto known = m_entries.find(key);
    if (known != m_entries.end() && known->second.value == value) continue;
    if (first && known == m_entries.end()) {
      m_entries[key] = CookieEntry{key, value, {}};
      continue;
    }
    uint64_t counter = known == m_entries.end() ? 0 : known->second.clock.counter;
    CookieEntry entry{key, value, {counter + 1, m_instance}};
    m_entries[key] = entry;
    changes.push_back(entry);
  }
  if (first) return changes;
  for (auto& [key, entry] : m_entries) {
    if (!entry.value || now.count(key)) continue;
    entry.value.reset();
    entry.clock = {entry.clock.counter + 1, m_instance};
    changes.push_back(entry);
  }
  return changes;
}

bool CookieTable::Merge(const CookieEntry& entry) {
  auto known = m_entries.find(entry.key);
  if (known != m_entries.end() && !(known->second.clock < entry.clock)) return false;
  m_entries[entry.key] = entry;
  return true;
}

std::vector<CookieEntry> CookieTable::All() const {
  std::vector<CookieEntry> all;
  for (const auto& [key, entry] : m_entries) all.push_back(entry);
  return all;
}

std::string EncodeEntries(const std::vector<CookieEntry>& entries) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE(kListType));
  for (const CookieEntry& entry : entries) {
    CookieValue value = entry.value.value_or(CookieValue{});
    g_variant_builder_add(&builder, kEntryType, entry.key.name.c_str(), entry.key.domain.c_str(),
                          entry.key.path.c_str(), gboolean(entry.value.has_value()), value.value.c_str(),
                          gint64(value.expires), gboolean(value.secure), gboolean(value.httpOnly),
                          gint32(value.sameSite), guint64(entry.clock.counter), entry.clock.instance.c_str());
  }
  GVariant* list = g_variant_ref_sink(g_variant_builder_end(&builder));
  std::string bytes(static_cast<const char*>(g_variant_get_data(list)), g_variant_get_size(list));
  g_variant_unref(list);
  return bytes;
}

std::optional<std::vector<CookieEntry>> DecodeEntries(const std::string& bytes) {
  GBytes* data = g_bytes_new(bytes.data(), bytes.size());
  GVariant* list = g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE(kListType), data, FALSE));
  g_bytes_unref(data);
  // Bytes that are not a list in normal form are refused whole rather than read in part.
  if (!g_variant_is_normal_form(list)) {
    g_variant_unref(list);
    return std::nullopt;
  }
  std::vector<CookieEntry> entries;
  GVariantIter iter;
  g_variant_iter_init(&iter, list);
  const gchar *name, *domain, *path, *text, *instance;
  gboolean present, secure, httpOnly;
  gint64 expires;
  gint32 sameSite;
  guint64 counter;
  while (g_variant_iter_next(&iter, "(&s&s&sb&sxbbit&s)", &name, &domain, &path, &present, &text, &expires, &secure,
                             &httpOnly, &sameSite, &counter, &instance)) {
    CookieEntry entry{{name, domain, path}, std::nullopt, {counter, instance}};
    if (present) entry.value = CookieValue{text, expires, bool(secure), bool(httpOnly), sameSite};
    entries.push_back(std::move(entry));
  }
  g_variant_unref(list);
  return entries;
}

}  // namespace session
