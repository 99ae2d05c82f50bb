/*
 * Reads, changes and writes a registry file in the text format of Windows .reg files.
 * UpdateRegistryFile holds a lock while it decodes and parses the file into a RegistryHive, runs
 * the caller's change on it, then serializes it and replaces the file. The hive keeps value data
 * in raw, still quoted form, so types it does not interpret survive a rewrite. Lines that Parse
 * cannot read are kept too and mark their key with a problem; the set and delete methods call
 * NoteChange before changing anything, and a conflict it finds makes UpdateRegistryFile give up
 * the whole change.
 */
#include "registry_file.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "file_replace.h"

namespace registry {
namespace {

constexpr const char* kHeader = "Windows Registry Editor Version 5.00";

bool NoCaseEqual(const std::string& a, const std::string& b) {
  return a.size() == b.size() && g_ascii_strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// True when key lies at or below path.
bool IsInTree(const std::string& key, const std::string& path) {
  if (key.size() < path.size() || g_ascii_strncasecmp(key.c_str(), path.c_str(), path.size()) != 0) return false;
  // The character after the prefix decides: CLSID\ABC is in the tree of CLSID but not in that of
  // CLS.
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
      // Only a backslash and a quote can be escaped; another character after a backslash, or the
      // end of the text, makes the string unreadable.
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
  // Running up to size itself gives an empty line after a final line break, and one line for an
  // empty text, so Parse can read lines[0] without a check.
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

// What is wrong with a value line whose name ends before pos (npos: the name itself is broken);
// "" when nothing is.
std::string ValueProblem(const std::string& line, size_t pos) {
  if (pos == std::string::npos) return "an unterminated or badly escaped value name";
  if (pos >= line.size() || line[pos] != '=') return "\"=\" expected after the value name";
  std::string raw = line.substr(pos + 1);
  if (raw.empty()) return "a value without data";
  if (raw[0] == '"') {
    size_t end = 0;
    std::string decoded;
    return ReadQuoted(raw, end, &decoded) && end == raw.size() ? "" : "an unterminated or badly escaped string";
  }
  // Other types (dword:, hex:, hex(2):) are kept as written, joined on one line.
  return raw.find(':') == std::string::npos || raw.back() == '\\' ? "a value of no known type" : "";
}

}  // namespace

bool NoCaseLess::operator()(const std::string& a, const std::string& b) const {
  // Only ASCII letters are folded, so the order does not depend on the locale.
  return g_ascii_strcasecmp(a.c_str(), b.c_str()) < 0;
}

const RegistryKey* RegistryHive::Find(const std::string& path) const {
  auto it = m_keys.find(path);
  return it == m_keys.end() ? nullptr : &it->second;
}

RegistryKey& RegistryHive::Create(const std::string& path) {
  // For A\B\C this makes A and then A\B where they are missing, so a key does not stand without
  // its parents.
  for (size_t slash = path.find('\\'); slash != std::string::npos; slash = path.find('\\', slash + 1)) {
    std::string parent = path.substr(0, slash);
    if (!m_keys.count(parent)) m_keys[parent].path = parent;
  }
  RegistryKey& key = m_keys[path];
  if (key.path.empty()) key.path = path;
  return key;
}

// Records the first damaged key that a change would touch, for UpdateRegistryFile to refuse.
// wholeTree takes in the keys below path, as a deletion does; otherwise only the key itself
// counts, so a damaged neighbour does not block a change.
void RegistryHive::NoteChange(const std::string& path, bool wholeTree) {
  if (!m_conflict.empty()) return;
  for (const auto& [name, key] : m_keys) {
    if (key.problem.empty() || !(wholeTree ? IsInTree(name, path) : NoCaseEqual(name, path))) continue;
    m_conflict = key.problem + ", in the key " + m_rootName + "\\" + name + " that is being changed";
    return;
  }
}

void RegistryHive::DeleteTree(const std::string& path) {
  // Must come before the erase, which takes away the problems it looks for.
  NoteChange(path, true);
  std::erase_if(m_keys, [&](const auto& entry) { return IsInTree(entry.first, path); });
}

bool RegistryHive::HasSubkeys(const std::string& path) const {
  for (const auto& [name, key] : m_keys)
    if (name.size() > path.size() && IsInTree(name, path)) return true;
  return false;
}

void RegistryHive::SetDefault(const std::string& path, const std::string& text) {
  NoteChange(path, false);
  Create(path).defaultValue = QuoteRegString(text);
}

void RegistryHive::SetString(const std::string& path, const std::string& name, const std::string& text) {
  // An empty name stands for the default value, as in GetString and DeleteValue.
  if (name.empty()) return SetDefault(path, text);
  NoteChange(path, false);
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
  // Raw data that does not start with a quote, such as dword:00000001, is of another type and
  // gives nullopt just as a missing value does.
  if (!raw || raw->empty() || raw->front() != '"') return std::nullopt;
  size_t pos = 0;
  std::string text;
  if (!ReadQuoted(*raw, pos, &text)) return std::nullopt;
  return text;
}

void RegistryHive::DeleteValue(const std::string& path, const std::string& name) {
  // Looks the key up instead of calling Create, so deleting from a missing key does not add it.
  auto it = m_keys.find(path);
  if (it == m_keys.end()) return;
  NoteChange(path, false);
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

// Writes each group of kept lines where Parse will sort it the same way again: the preamble before
// the first key, unreadable lines inside their key, foreign sections last.
bool RegistryHive::Serialize(std::string* text, std::string* error) const {
  std::string out = std::string(kHeader) + "\n\n";
  for (const std::string& line : m_preamble) out += line + "\n";
  for (const auto& [name, key] : m_keys) {
    // A line break inside a name or value would be read back as a separate line, so one such key
    // fails the whole call and text is left untouched.
    bool broken = HasLineBreak(name) || (key.defaultValue && HasLineBreak(*key.defaultValue));
    for (const auto& [valueName, value] : key.values) broken = broken || HasLineBreak(valueName) || HasLineBreak(value);
    if (broken) {
      *error = "a line break in key \"" + name + "\" or its values cannot be stored";
      return false;
    }
    out += "[" + m_rootName + "\\" + name + "]\n";
    if (key.defaultValue) out += "@=" + *key.defaultValue + "\n";
    for (const auto& [valueName, value] : key.values) out += QuoteRegString(valueName) + "=" + value + "\n";
    for (const std::string& line : key.unreadable) out += line + "\n";
    out += "\n";
  }
  for (const std::string& line : m_foreign) out += line + "\n";
  *text = std::move(out);
  return true;
}

bool RegistryHive::Parse(const std::string& text, std::string* error, ParseMode mode) {
  m_keys.clear();
  m_preamble.clear();
  m_foreign.clear();
  m_conflict.clear();
  std::vector<std::string> lines = SplitLines(text);
  // A failed parse leaves no keys behind. index counts from 0, the line number in the message from
  // 1.
  auto fail = [&](size_t index, const std::string& what) {
    m_keys.clear();
    m_preamble.clear();
    m_foreign.clear();
    *error = "line " + std::to_string(index + 1) + ": " + what;
    return false;
  };
  // An empty text is a hive without keys and needs no header.
  if (Trimmed(text).empty()) return true;
  if (lines[0] != kHeader) return fail(0, std::string("the first line is not \"") + kHeader + "\"");
  RegistryKey* current = nullptr;
  bool inForeign = false;  // the lines belong to a section that is not a key of this hive
  // A line that cannot be read: kept where it stands when keeping, else the end of the parse.
  auto keep = [&](size_t first, size_t last, const std::string& what) {
    if (mode == ParseMode::Strict) return fail(first, what);
    // inForeign is tested first because current still points at the last key of this hive while a
    // foreign section is read.
    std::vector<std::string>& into = inForeign ? m_foreign : current ? current->unreadable : m_preamble;
    for (size_t i = first; i <= last; ++i) into.push_back(lines[i]);
    // Marks the key for NoteChange; the first unreadable line is the one named.
    if (current && !inForeign && current->problem.empty())
      current->problem = "line " + std::to_string(first + 1) + ": " + what;
    return true;
  };
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string line = Trimmed(lines[i]);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      std::string name = line.back() == ']' ? line.substr(1, line.size() - 2) : "";
      // The tests go in order: no closing bracket, the root itself, then a name outside the root
      // or with nothing after its separator. An empty result means a key of this hive, so
      // [HKEY_CLASSES_ROOT\CLSID] becomes CLSID below.
      std::string what = line.back() != ']'              ? "a key line does not end in \"]\""
                         : NoCaseEqual(name, m_rootName) ? "values of the root key are not supported"
                         : name.size() <= m_rootName.size() + 1 || !IsInTree(name, m_rootName)
                             ? "a key outside " + m_rootName
                             : "";
      if (what.empty()) {
        inForeign = false;
        current = &Create(name.substr(m_rootName.size() + 1));
        continue;
      }
      // Someone else's section: everything up to the next key of ours is kept with it.
      inForeign = true;
      if (!keep(i, i, what)) return false;
      continue;
    }
    if (inForeign) {
      m_foreign.push_back(lines[i]);
      continue;
    }
    // A value of another type may go on over the next lines, each but the last ending in "\".
    size_t last = i;
    while (line.back() == '\\' && line.find("=\"") == std::string::npos && last + 1 < lines.size()) {
      line.pop_back();
      line += Trimmed(lines[++last]);
    }
    // first and last mark the original lines for keep, while i moves to last so that the loop goes
    // on after the joined ones.
    size_t first = i;
    i = last;
    if (line[0] != '@' && line[0] != '"') {
      if (!keep(first, last, "neither a key nor a value")) return false;
      continue;
    }
    if (!current) {
      if (!keep(first, last, "a value before the first key")) return false;
      continue;
    }
    // Ends up just after the name, which for the default value is the single @; npos tells
    // ValueProblem that the name could not be read.
    size_t pos = 0;
    std::string valueName;
    if (line[0] == '@')
      pos = 1;
    else if (!ReadQuoted(line, pos, &valueName))
      pos = std::string::npos;
    std::string what = ValueProblem(line, pos);
    if (!what.empty()) {
      if (!keep(first, last, what)) return false;
      continue;
    }
    std::string raw = line.substr(pos + 1);
    if (valueName.empty() && line[0] == '@')
      current->defaultValue = raw;
    else
      current->values[valueName] = raw;
  }
  return true;
}

std::string EncodeRegistryText(const std::string& text) {
  std::string crlf;
  // Line breaks become CR LF before the conversion; the byte order mark put in front below is what
  // DecodeRegistryText looks for first.
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  gsize length = 0;
  g_autofree gchar* utf16 = g_convert(crlf.data(), crlf.size(), "UTF-16LE", "UTF-8", nullptr, &length, nullptr);
  std::string bytes = "\xFF\xFE";
  if (utf16) bytes.append(utf16, length);
  return bytes;
}

bool DecodeRegistryText(const std::string& bytes, std::string* text, std::string* error) {
  // Stays null for UTF-8, which is only validated, not converted; skip is the length of the byte
  // order mark to leave out.
  const char* from = nullptr;
  size_t skip = 0;
  // Marks are tried first. Without one, a zero second byte after a nonzero first, as in 57 00 for
  // W, means UTF-16LE.
  if (bytes.compare(0, 2, "\xFF\xFE") == 0) {
    from = "UTF-16LE", skip = 2;
  } else if (bytes.compare(0, 2, "\xFE\xFF") == 0) {
    from = "UTF-16BE", skip = 2;
  } else if (bytes.size() >= 2 && bytes[0] != '\0' && bytes[1] == '\0') {
    from = "UTF-16LE";  // a tool that left the byte order mark out
  } else if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    skip = 3;
  }
  if (!from) {
    *text = bytes.substr(skip);
    if (g_utf8_validate(text->data(), static_cast<gssize>(text->size()), nullptr)) return true;
    *error = "the file is neither UTF-16 nor UTF-8 text";
    return false;
  }
  gsize length = 0;
  g_autoptr(GError) convertError = nullptr;
  g_autofree gchar* utf8 =
      g_convert(bytes.data() + skip, bytes.size() - skip, "UTF-8", from, nullptr, &length, &convertError);
  if (!utf8) {
    *error = std::string("the file is not ") + from + " text: " + convertError->message;
    return false;
  }
  text->assign(utf8, length);
  return true;
}

bool ReadRegistryFile(const std::string& path, RegistryHive* hive, std::string* error) {
  std::string bytes, text, readError;
  bool missing = false;
  if (!platform::ReadRegularFile(path, &bytes, &missing, &readError)) {
    *error = readError;
    return false;
  }
  // Keeping mode lets a file with unreadable lines through; a wrong first line still fails.
  if (!DecodeRegistryText(bytes, &text, &readError) || !hive->Parse(text, &readError, ParseMode::Keeping)) {
    *error = path + ": " + readError;
    return false;
  }
  return true;
}

bool UpdateRegistryFile(const std::string& path, const std::string& rootName,
                        const std::function<void(RegistryHive&)>& change, std::string* error) {
  g_autofree gchar* folder = g_path_get_dirname(path.c_str());
  int made = g_mkdir_with_parents(folder, 0700);
  if (made != 0) {
    *error = path + ": cannot create its folder: " + std::strerror(errno);
    return false;
  }
  // A separate file is locked because the registry file is replaced by a rename: a lock on it
  // would stay with the old file, and the next writer could lock the new one at once.
  std::string lockPath = path + ".lock";
  int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0 || flock(lock, LOCK_EX) != 0) {
    *error = lockPath + ": cannot lock: " + std::strerror(errno);
    if (lock >= 0) close(lock);
    return false;
  }
  // Every writer holds the lock, so a temporary file seen now belongs to an update that died.
  platform::RemoveLeftoverTemporaries(path);
  RegistryHive hive(rootName);
  bool ok = ReadRegistryFile(path, &hive, error);
  std::string text;
  if (ok) {
    change(hive);
    // The change was made only in memory, so giving up here leaves the file as it was.
    if (!hive.Conflict().empty()) {
      *error = path + ": " + hive.Conflict();
      ok = false;
    }
    // Testing ok first skips the remaining steps after a failure, which keeps the first error and
    // leaves the file alone.
    ok = ok && hive.Serialize(&text, error);
    // Written to a temporary file beside it and renamed over it: readers see the old or the new.
    ok = ok && platform::ReplaceFileContents(path, EncodeRegistryText(text), 0600, error);
  }
  close(lock);  // releases the lock
  return ok;
}

}  // namespace registry
