#include "profile.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>

#include "file_replace.h"

namespace platform {
namespace {

struct KeyFileDeleter {
  void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFilePtr = std::unique_ptr<GKeyFile, KeyFileDeleter>;

std::string g_profilePath;

// Keeps an unparsable profile aside instead of overwriting it.
void KeepCorruptFileAside(const std::string& path, const char* reason) {
  std::string target, error;
  if (!ResolveLinks(path, &target, &error)) target = path;
  std::string aside = target + ".corrupt-" + std::to_string(static_cast<long long>(std::time(nullptr)));
  if (g_rename(target.c_str(), aside.c_str()) == 0) {
    g_printerr("quorvane: the profile %s could not be read (%s); it was kept as %s\n", path.c_str(), reason,
               aside.c_str());
  } else {
    g_printerr("quorvane: the profile %s could not be read (%s) nor kept aside: %s\n", path.c_str(), reason,
               std::strerror(errno));
  }
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\r'; }

std::string WithoutTrailingBlanks(const std::string& text) {
  size_t end = text.size();
  while (end > 0 && IsBlank(text[end - 1])) --end;
  return text.substr(0, end);
}

// The blanks that stand between "=" and the value on the entry's line. The key-file parser drops
// them, but the setting is compared as written, so " TRUE" must not read as "TRUE". The last line
// of the entry counts, as it does for the parser.
std::string LeadingBlanks(const std::string& text, const std::string& section, const std::string& entry) {
  std::string blanks, group;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    size_t first = 0;
    while (first < line.size() && IsBlank(line[first])) ++first;
    if (first < line.size() && line[first] == '[') {
      group = WithoutTrailingBlanks(line.substr(first + 1));
      if (!group.empty() && group.back() == ']') group.pop_back();
      continue;
    }
    size_t equals = line.find('=');
    if (group != section || equals == std::string::npos || line[first] == '#') continue;
    if (WithoutTrailingBlanks(line.substr(first, equals - first)) != entry) continue;
    size_t value = equals + 1;
    while (value < line.size() && IsBlank(line[value]) && line[value] != '\r') ++value;
    blanks = line.substr(equals + 1, value - equals - 1);
  }
  return blanks;
}

}  // namespace

Profile::Profile(std::string path) : m_path(std::move(path)) {}

std::string Profile::GetString(const std::string& section, const std::string& entry) const {
  std::string text, error;
  bool missing = false;
  if (!ReadRegularFile(m_path, &text, &missing, &error) || missing) return "";
  KeyFilePtr file(g_key_file_new());
  if (!g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_KEEP_COMMENTS, nullptr)) return "";
  g_autofree gchar* value = g_key_file_get_string(file.get(), section.c_str(), entry.c_str(), nullptr);
  if (!value) return "";
  return LeadingBlanks(text, section, entry) + value;
}

bool Profile::WriteString(const std::string& section, const std::string& entry, const std::string& value) {
  std::string text, error;
  bool missing = false;
  if (!ReadRegularFile(m_path, &text, &missing, &error)) {
    // Not a file (a folder, a FIFO) or unreadable (permissions): writing would lose it or block.
    g_printerr("quorvane: the profile could not be read (%s); the setting was not written\n", error.c_str());
    return false;
  }
  KeyFilePtr file(g_key_file_new());
  g_autoptr(GError) parseError = nullptr;
  if (!missing &&
      !g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_KEEP_COMMENTS, &parseError)) {
    KeepCorruptFileAside(m_path, parseError->message);
    file.reset(g_key_file_new());
  }
  // Set as a string: leading blanks and line breaks are escaped, so every value reads back whole.
  g_key_file_set_string(file.get(), section.c_str(), entry.c_str(), value.c_str());
  gsize length = 0;
  g_autofree gchar* data = g_key_file_to_data(file.get(), &length, nullptr);
  std::string contents(data, length);

  std::string target;
  if (!ResolveLinks(m_path, &target, &error)) target = m_path;
  g_autofree gchar* folder = g_path_get_dirname(target.c_str());
  g_mkdir_with_parents(folder, 0700);
  // Replaced at the file a link points to, so a profile kept elsewhere and linked stays linked.
  if (ReplaceFileContents(m_path, contents, 0600, &error)) return true;
  g_printerr("quorvane: the profile could not be written (%s)\n", error.c_str());
  return false;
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
