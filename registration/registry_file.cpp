#include "registry_file.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace registry {
namespace {

constexpr const char* kHeader = "Windows Registry Editor Version 5.00";

bool NoCaseEqual(const std::string& a, const std::string& b) {
  return a.size() == b.size() && g_ascii_strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// True when key lies at or below path.
bool IsInTree(const std::string& key, const std::string& path) {
  if (key.size() < path.size() || g_ascii_strncasecmp(key.c_str(), path.c_str(), path.size()) != 0) return false;
  return key.size() == path.size() || key[path.size()] == '\\';
}

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

// Reads a quoted string starting at text[pos] (the opening quote); pos ends after the closing one.
bool ReadQuoted(const std::string& text, size_t& pos, std::string* out) {
  out->clear();
  for (++pos; pos < text.size(); ++pos) {
    char c = text[pos];
    if (c == '"') {
      ++pos;
      return true;
    }
    if (c == '\\') {
      if (++pos == text.size() || (text[pos] != '\\' && text[pos] != '"')) return false;
      c = text[pos];
    }
    *out += c;
  }
  return false;
}

std::string Trimmed(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // A byte order mark is what some editors put before the first line.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// A string of the format: enclosed in double quotes, backslashes and quotes escaped.
std::string QuoteRegString(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

bool NoCaseLess::operator()(const std::string& a, const std::string& b) const {
  return g_ascii_strcasecmp(a.c_str(), b.c_str()) < 0;
}

const RegistryKey* RegistryHive::Find(const std::string& path) const {
  auto it = m_keys.find(path);
  return it == m_keys.end() ? nullptr : &it->second;
}

RegistryKey& RegistryHive::Create(const std::string& path) {
  for (size_t slash = path.find('\\'); slash != std::string::npos; slash = path.find('\\', slash + 1)) {
    std::string parent = path.substr(0, slash);
    if (!m_keys.count(parent)) m_keys[parent].path = parent;
  }
  RegistryKey& key = m_keys[path];
  if (key.path.empty()) key.path = path;
  return key;
}

void RegistryHive::DeleteTree(const std::string& path) {
  std::erase_if(m_keys, [&](const auto& entry) { return IsInTree(entry.first, path); });
}

bool RegistryHive::HasSubkeys(const std::string& path) const {
  for (const auto& [name, key] : m_keys)
    if (name.size() > path.size() && IsInTree(name, path)) return true;
  return false;
}

void RegistryHive::SetDefault(const std::string& path, const std::string& text) {
  Create(path).defaultValue = QuoteRegString(text);
}

void RegistryHive::SetString(const std::string& path, const std::string& name, const std::string& text) {
  if (name.empty()) return SetDefault(path, text);
  // A value keeps the spelling of its name that it was first written with.
  Create(path).values[name] = QuoteRegString(text);
}

std::optional<std::string> RegistryHive::GetString(const std::string& path, const std::string& name) const {
  const RegistryKey* key = Find(path);
  if (!key) return std::nullopt;
  std::optional<std::string> raw;
  if (name.empty()) {
    raw = key->defaultValue;
  } else if (auto it = key->values.find(name); it != key->values.end()) {
    raw = it->second;
  }
  if (!raw || raw->empty() || raw->front() != '"') return std::nullopt;
  size_t pos = 0;
  std::string text;
  if (!ReadQuoted(*raw, pos, &text)) return std::nullopt;
  return text;
}

void RegistryHive::DeleteValue(const std::string& path, const std::string& name) {
  auto it = m_keys.find(path);
  if (it == m_keys.end()) return;
  if (name.empty())
    it->second.defaultValue.reset();
  else
    it->second.values.erase(name);
}

std::vector<const RegistryKey*> RegistryHive::Keys() const {
  std::vector<const RegistryKey*> keys;
  for (const auto& [name, key] : m_keys) keys.push_back(&key);
  return keys;
}

bool RegistryHive::Serialize(std::string* text, std::string* error) const {
  std::string out = std::string(kHeader) + "\n\n";
  for (const auto& [name, key] : m_keys) {
    bool broken = HasLineBreak(name) || (key.defaultValue && HasLineBreak(*key.defaultValue));
    for (const auto& [valueName, value] : key.values) broken = broken || HasLineBreak(valueName) || HasLineBreak(value);
    if (broken) {
      *error = "a line break in key \"" + name + "\" or its values cannot be stored";
      return false;
    }
    out += "[" + m_rootName + "\\" + name + "]\n";
    if (key.defaultValue) out += "@=" + *key.defaultValue + "\n";
    for (const auto& [valueName, value] : key.values) out += QuoteRegString(valueName) + "=" + value + "\n";
    out += "\n";
  }
  *text = std::move(out);
  return true;
}

bool RegistryHive::Parse(const std::string& text, std::string* error) {
  m_keys.clear();
  std::vector<std::string> lines = SplitLines(text);
  auto fail = [&](size_t index, const std::string& what) {
    m_keys.clear();
    *error = "line " + std::to_string(index + 1) + ": " + what;
    return false;
  };
  if (Trimmed(text).empty()) return true;
  if (lines[0] != kHeader) return fail(0, std::string("the first line is not \"") + kHeader + "\"");
  RegistryKey* current = nullptr;
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string line = Trimmed(lines[i]);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      if (line.back() != ']') return fail(i, "a key line does not end in \"]\"");
      std::string name = line.substr(1, line.size() - 2);
      if (NoCaseEqual(name, m_rootName)) return fail(i, "values of the root key are not supported");
      if (name.size() <= m_rootName.size() + 1 || !IsInTree(name, m_rootName))
        return fail(i, "a key outside " + m_rootName);
      current = &Create(name.substr(m_rootName.size() + 1));
      continue;
    }
    if (line[0] != '@' && line[0] != '"') return fail(i, "neither a key nor a value");
    if (!current) return fail(i, "a value before the first key");
    size_t pos = 0;
    std::string valueName;
    if (line[0] == '@')
      pos = 1;
    else if (!ReadQuoted(line, pos, &valueName))
      return fail(i, "an unterminated or badly escaped value name");
    if (pos >= line.size() || line[pos] != '=') return fail(i, "\"=\" expected after the value name");
    std::string raw = line.substr(pos + 1);
    if (raw.empty()) return fail(i, "a value without data");
    if (raw[0] == '"') {
      size_t end = 0;
      std::string decoded;
      if (!ReadQuoted(raw, end, &decoded) || end != raw.size())
        return fail(i, "an unterminated or badly escaped string");
    } else {
      // Other types (dword:, hex:) are kept as written, on one line.
      if (raw.find(':') == std::string::npos || raw.back() == '\\') return fail(i, "a value of no known type");
    }
    if (valueName.empty() && line[0] == '@')
      current->defaultValue = raw;
    else
      current->values[valueName] = raw;
  }
  return true;
}

bool ReadRegistryFile(const std::string& path, RegistryHive* hive, std::string* error) {
  gchar* contents = nullptr;
  gsize length = 0;
  GError* readError = nullptr;
  if (!g_file_get_contents(path.c_str(), &contents, &length, &readError)) {
    bool missing = g_error_matches(readError, G_FILE_ERROR, G_FILE_ERROR_NOENT);
    if (!missing) *error = path + ": " + readError->message;
    g_error_free(readError);
    if (missing) hive->Parse("", error);
    return missing;
  }
  std::string text(contents, length);
  g_free(contents);
  std::string parseError;
  if (!hive->Parse(text, &parseError)) {
    *error = path + ": " + parseError;
    return false;
  }
  return true;
}

bool UpdateRegistryFile(const std::string& path, const std::string& rootName,
                        const std::function<void(RegistryHive&)>& change, std::string* error) {
  gchar* folder = g_path_get_dirname(path.c_str());
  int made = g_mkdir_with_parents(folder, 0700);
  g_free(folder);
  if (made != 0) {
    *error = path + ": cannot create its folder: " + std::strerror(errno);
    return false;
  }
  std::string lockPath = path + ".lock";
  int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0 || flock(lock, LOCK_EX) != 0) {
    *error = lockPath + ": cannot lock: " + std::strerror(errno);
    if (lock >= 0) close(lock);
    return false;
  }
  RegistryHive hive(rootName);
  bool ok = ReadRegistryFile(path, &hive, error);
  std::string text;
  if (ok) {
    change(hive);
    ok = hive.Serialize(&text, error);
    GError* writeError = nullptr;
    // Written to a temporary file beside it and renamed over it: readers see the old or the new.
    if (ok && !g_file_set_contents(path.c_str(), text.data(), text.size(), &writeError)) {
      *error = path + ": " + writeError->message;
      g_error_free(writeError);
      ok = false;
    }
  }
  close(lock);  // releases the lock
  return ok;
}

}  // namespace registry
