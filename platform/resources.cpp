/*
 * Reads resources from the registered GResource bundles. Root and name are joined without a
 * separator, so one of them must supply the slash. LoadString gets its table through
 * LoadResourceText at its first call, so the root must be set by then.
 */
#include "resources.h"

#include <gio/gio.h>

#include <memory>

#include "key_file.h"

namespace platform {
namespace {

std::string g_root;

}  // namespace

void SetResourceRoot(const std::string& root) { g_root = root; }

std::string LoadResourceText(const std::string& name) {
  std::string path = g_root + name;
  g_autoptr(GBytes) bytes = g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (!bytes) return "";
  gsize size = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  return std::string(data ? data : "", size);
}

std::string LoadString(unsigned id) {
  // Parsed once: the table never changes while the program runs.
  static const KeyFile table(LoadResourceText("strings.ini"));
  return table.Get("Strings", std::to_string(id));
}

}  // namespace platform
