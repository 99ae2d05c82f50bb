#include "profile.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>

namespace platform {
namespace {

struct KeyFileDeleter {
  void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFilePtr = std::unique_ptr<GKeyFile, KeyFileDeleter>;

std::string g_profilePath;

// Keeps an unparsable profile aside instead of overwriting it.
void KeepCorruptFileAside(const std::string& path, const char* reason) {
  std::string aside = path + ".corrupt-" + std::to_string(static_cast<long long>(std::time(nullptr)));
  if (g_rename(path.c_str(), aside.c_str()) == 0) {
    g_printerr("quorvane: the profile %s could not be read (%s); it was kept as %s\n", path.c_str(), reason,
               aside.c_str());
  } else {
    g_printerr("quorvane: the profile %s could not be read (%s) nor kept aside: %s\n", path.c_str(), reason,
               std::strerror(errno));
  }
}

}  // namespace

Profile::Profile(std::string path) : m_path(std::move(path)) {}

std::string Profile::GetString(const std::string& section, const std::string& entry) const {
  KeyFilePtr file(g_key_file_new());
  if (!g_key_file_load_from_file(file.get(), m_path.c_str(), G_KEY_FILE_KEEP_COMMENTS, nullptr)) return "";
  gchar* value = g_key_file_get_string(file.get(), section.c_str(), entry.c_str(), nullptr);
  if (!value) return "";
  std::string result = value;
  g_free(value);
  return result;
}

bool Profile::WriteString(const std::string& section, const std::string& entry, const std::string& value) {
  if (g_file_test(m_path.c_str(), G_FILE_TEST_IS_DIR)) {
    g_printerr("quorvane: the profile %s is a folder; the setting was not written\n", m_path.c_str());
    return false;
  }
  KeyFilePtr file(g_key_file_new());
  GError* error = nullptr;
  if (!g_key_file_load_from_file(file.get(), m_path.c_str(), G_KEY_FILE_KEEP_COMMENTS, &error)) {
    bool missing = g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT);
    if (!missing && (error->domain == G_KEY_FILE_ERROR ||
                     g_error_matches(error, G_CONVERT_ERROR, G_CONVERT_ERROR_ILLEGAL_SEQUENCE)))
      KeepCorruptFileAside(m_path, error->message);
    else if (!missing) {
      // Unreadable for another reason (permissions, a folder in the way): writing would lose it.
      g_printerr("quorvane: the profile %s could not be read: %s\n", m_path.c_str(), error->message);
      g_error_free(error);
      return false;
    }
    g_clear_error(&error);
    file.reset(g_key_file_new());
  }
  // Set as a string: leading blanks and line breaks are escaped, so every value reads back whole.
  g_key_file_set_string(file.get(), section.c_str(), entry.c_str(), value.c_str());

  gchar* folder = g_path_get_dirname(m_path.c_str());
  g_mkdir_with_parents(folder, 0700);
  g_free(folder);
  // g_key_file_save_to_file writes a temporary file and renames it over the old one.
  bool saved = g_key_file_save_to_file(file.get(), m_path.c_str(), &error);
  if (!saved) {
    g_printerr("quorvane: the profile %s could not be written: %s\n", m_path.c_str(), error->message);
    g_error_free(error);
  }
  return saved;
}

void SetRegistryKey(const std::string& maker, const std::string& applicationName) {
  g_profilePath = std::string(g_get_user_config_dir()) + "/" + maker + "/" + applicationName + ".ini";
}

std::string ProfilePath() { return g_profilePath; }

std::string GetProfileString(const std::string& section, const std::string& entry) {
  if (g_profilePath.empty()) return "";
  return Profile(g_profilePath).GetString(section, entry);
}

bool WriteProfileString(const std::string& section, const std::string& entry, const std::string& value) {
  if (g_profilePath.empty()) return false;
  return Profile(g_profilePath).WriteString(section, entry, value);
}

}  // namespace platform
