/*
 * Packs cookie entries and localStorage changes into GVariants for the session interface and reads
 * them back. The packing functions return floating values for the consumer to sink; the reading
 * functions check the whole type before touching a field and return nullopt on a mismatch. The
 * format strings have to agree with kCookieListType and kStorageChangeType field for field,
 * because GLib reads the variadic arguments by them.
 */
#include "session_wire.h"

namespace session {
namespace {

constexpr const char* kCookieType = "(@ay@ay@ayb@ayxbbits)";

// Byte strings: cookies and a page's storage may hold what a GVariant string cannot (bytes that
// are not UTF-8, U+0000, lone surrogates as WTF-8).
GVariant* Bytes(const std::string& text) {
  // The bytes are copied, so text need not outlive the call. The result is floating and the @ay in
  // the formats takes it over, so callers do not unref it.
  return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, text.data(), text.size(), 1);
}

std::string TextOf(GVariant* bytes) {
  gsize size = 0;
  const void* data = g_variant_get_fixed_array(bytes, &size, 1);
  return std::string(static_cast<const char*>(data), size);
}

}  // namespace

GVariant* CookieListValue(const std::vector<CookieEntry>& entries) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE(kCookieListType));
  for (const CookieEntry& entry : entries) {
    // A removed cookie still fills the fixed tuple: present goes out false beside a default
    // CookieValue, which CookieListOf ignores.
    CookieValue value = entry.value.value_or(CookieValue{});
    g_variant_builder_add(&builder, kCookieType, Bytes(entry.key.name), Bytes(entry.key.domain), Bytes(entry.key.path),
                          gboolean(entry.value.has_value()), Bytes(value.value), gint64(value.expires),
                          gboolean(value.secure), gboolean(value.httpOnly), gint32(value.sameSite),
                          guint64(entry.clock.counter), entry.clock.instance.c_str());
  }
  return g_variant_builder_end(&builder);
}

std::optional<std::vector<CookieEntry>> CookieListOf(GVariant* list) {
  if (!list || !g_variant_is_of_type(list, G_VARIANT_TYPE(kCookieListType))) return std::nullopt;
  std::vector<CookieEntry> entries;
  GVariantIter iter;
  g_variant_iter_init(&iter, list);
  GVariant *name, *domain, *path, *text;
  const gchar* instance;
  gboolean present, secure, httpOnly;
  gint64 expires;
  gint32 sameSite;
  guint64 counter;
  // Each @ay yields a new reference, released at the end of the round; &s only borrows from list,
  // so the entry copies instance.
  while (g_variant_iter_next(&iter, "(@ay@ay@ayb@ayxbbit&s)", &name, &domain, &path, &present, &text, &expires, &secure,
                             &httpOnly, &sameSite, &counter, &instance)) {
    CookieEntry entry{{TextOf(name), TextOf(domain), TextOf(path)}, std::nullopt, {counter, instance}};
    if (present) entry.value = CookieValue{TextOf(text), expires, bool(secure), bool(httpOnly), sameSite};
    entries.push_back(std::move(entry));
    for (GVariant* bytes : {name, domain, path, text}) g_variant_unref(bytes);
  }
  return entries;
}

GVariant* StorageChangeValue(const StorageChange& change) {
  return g_variant_new("(sy@ay@ayts)", change.origin.c_str(), guchar(change.kind), Bytes(change.key),
                       Bytes(change.value), guint64(change.clock), change.instance.c_str());
}

std::optional<StorageChange> StorageChangeOf(GVariant* value) {
  if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE(kStorageChangeType))) return std::nullopt;
  const char *origin, *instance;
  g_autoptr(GVariant) key = nullptr;
  g_autoptr(GVariant) text = nullptr;
  guchar kind;
  guint64 clock;
  // origin and instance point into value, while key and text are references that g_autoptr drops
  // on either return.
  g_variant_get(value, "(&sy@ay@ayt&s)", &origin, &kind, &key, &text, &clock, &instance);
  auto type = StorageChange::Kind(kind);
  bool known =
      type == StorageChange::Kind::Set || type == StorageChange::Kind::Remove || type == StorageChange::Kind::Clear;
  // StorageStore numbers changes from 1 and uses clock 0 for an origin without a clear, so a real
  // change lies above 0.
  if (!known || !*origin || !*instance || clock == 0) return std::nullopt;
  return StorageChange{origin, type, TextOf(key), TextOf(text), clock, instance};
}

}  // namespace session
