#include "resources.h"

#include <gio/gio.h>

#include <memory>

namespace platform {
namespace {

std::string g_root;

struct StringTable {
  GKeyFile* file = nullptr;
  StringTable() {
    file = g_key_file_new();
    std::string text = LoadResourceText("strings.ini");
    g_key_file_load_from_data(file, text.data(), text.size(), G_KEY_FILE_NONE, nullptr);
  }
  ~StringTable() { g_key_file_free(file); }
};

}  // namespace

void SetResourceRoot(const std::string& root) { g_root = root; }

std::string LoadResourceText(const std::string& name) {
  std::string path = g_root + name;
  GBytes* bytes = g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (!bytes) return "";
  gsize size = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string text(data ? data : "", size);
  g_bytes_unref(bytes);
  return text;
}

std::string LoadString(unsigned id) {
  // Parsed once: the table never changes while the program runs.
  static StringTable table;
  gchar* value = g_key_file_get_string(table.file, "Strings", std::to_string(id).c_str(), nullptr);
  if (!value) return "";
  std::string text = value;
  g_free(value);
  return text;
}

std::string PromptOf(const std::string& commandString) { return commandString.substr(0, commandString.find('\n')); }

std::string TooltipOf(const std::string& commandString) {
  auto newline = commandString.find('\n');
  return newline == std::string::npos ? "" : commandString.substr(newline + 1);
}

}  // namespace platform
