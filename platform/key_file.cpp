/*
 * Wraps one GLib GKeyFile, allocated by the constructor and freed by the destructor. Load fills
 * it; Get and Keys copy what GLib allocates into standard strings, so callers have nothing to
 * free.
 */
#include "key_file.h"

namespace platform {

KeyFile::KeyFile() : m_file(g_key_file_new()) {}

KeyFile::KeyFile(const std::string& text) : KeyFile() { Load(text); }

KeyFile::~KeyFile() { g_key_file_free(m_file); }

bool KeyFile::Load(const std::string& text, std::string* error) {
  g_autoptr(GError) parseError = nullptr;
  if (g_key_file_load_from_data(m_file, text.data(), text.size(), G_KEY_FILE_NONE, &parseError)) return true;
  if (error) *error = parseError->message;
  return false;
}

std::string KeyFile::Get(const std::string& group, const std::string& key, bool* present) const {
  g_autofree gchar* value = g_key_file_get_string(m_file, group.c_str(), key.c_str(), nullptr);
  if (present) *present = value != nullptr;
  return value ? value : "";
}

std::vector<std::string> KeyFile::Keys(const std::string& group) const {
  std::vector<std::string> keys;
  g_auto(GStrv) names = g_key_file_get_keys(m_file, group.c_str(), nullptr, nullptr);
  // The array is null when the group does not exist, which gives an empty list; otherwise a null
  // pointer ends it.
  for (gchar** name = names; name && *name; ++name) keys.push_back(*name);
  return keys;
}

}  // namespace platform
