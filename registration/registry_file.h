// A registry hive kept as a file in the text format of registry export files: keys, their default
// values and their named values. The file is written as registry tools write files with its
// header (UTF-16LE with a byte order mark, CRLF line ends) and read in that form, in UTF-16BE, or
// in UTF-8 as older versions wrote it. Several processes may update the same file at once; each
// update is a read-modify-write under a lock, and the file is replaced atomically (at the file a
// symbolic link points to), so nobody ever reads a half-written file and no update is lost.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace registry {

// Key paths and value names compare without regard to case, as the registry does; each keeps the
// spelling it was first written with.
struct NoCaseLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

struct RegistryKey {
  std::string path;                                       // "AppID\{...}", relative to the hive's root
  std::optional<std::string> defaultValue;                // "@" in the file
  std::map<std::string, std::string, NoCaseLess> values;  // name -> value as it stands in the file
  // Lines of the key that could not be read, kept as written; problem says the first one's
  // "line N: what". A change to such a key fails the update, since we cannot tell what they meant.
  std::vector<std::string> unreadable;
  std::string problem;
};

// How Parse treats a line it cannot read: Strict fails; Keeping keeps the line as written in its
// key (or, outside any key of the hive, in the file's foreign part) and goes on, so that someone
// else's keys never stop an update of ours.
enum class ParseMode { Strict, Keeping };

// One hive: every key by its path below the root. Values are strings; a value of another type
// read from the file is kept exactly as it was written (its right-hand side), so it survives
// a rewrite.
class RegistryHive {
 public:
  // The hive's root name as the file's sections spell it, such as "HKEY_CLASSES_ROOT".
  explicit RegistryHive(std::string rootName) : m_rootName(std::move(rootName)) {}

  const RegistryKey* Find(const std::string& path) const;
  // The key, created with its parents when missing.
  RegistryKey& Create(const std::string& path);
  // Removes the key with everything under it, if there is one.
  void DeleteTree(const std::string& path);
  // The first change made to a key holding unreadable lines ("line N: what, in a key being
  // changed"), or "" when there was none.
  const std::string& Conflict() const { return m_conflict; }
  bool HasSubkeys(const std::string& path) const;

  void SetDefault(const std::string& path, const std::string& text);
  void SetString(const std::string& path, const std::string& name, const std::string& text);
  // A string value ("" for the default value); nullopt when the key or value is missing or is
  // not a string.
  std::optional<std::string> GetString(const std::string& path, const std::string& name) const;
  void DeleteValue(const std::string& path, const std::string& name);

  std::vector<const RegistryKey*> Keys() const;

  // The text of the file. Fails (false, error filled) when a key or value holds a line break,
  // which the format cannot carry.
  bool Serialize(std::string* text, std::string* error) const;
  // Parses a file's text (UTF-8). A value wrapped over several lines, each but the last ending in a
  // backslash, is read as one. On failure nothing is kept and error says "line N: what".
  bool Parse(const std::string& text, std::string* error, ParseMode mode = ParseMode::Strict);

 private:
  void NoteChange(const std::string& path, bool wholeTree);

  std::string m_rootName;
  std::map<std::string, RegistryKey, NoCaseLess> m_keys;
  std::vector<std::string> m_preamble;  // unreadable lines before the first key
  std::vector<std::string> m_foreign;   // sections of other roots and their lines, as written
  std::string m_conflict;
};

// The bytes of a file holding text: UTF-16LE with a byte order mark and CRLF line ends.
std::string EncodeRegistryText(const std::string& text);
// The text (UTF-8, LF line ends kept as they were) of a file's bytes in UTF-16LE or UTF-16BE with
// a byte order mark, UTF-16LE without one, or UTF-8 with or without one. Fails (error filled) on
// bytes that are none of these.
bool DecodeRegistryText(const std::string& bytes, std::string* text, std::string* error);

// Reads the hive from its file, keeping lines it cannot read; a missing file is an empty hive.
// error names the file and line.
bool ReadRegistryFile(const std::string& path, RegistryHive* hive, std::string* error);

// Reads the file (an empty hive when missing), lets change modify it and writes it back, all under
// an exclusive lock on "<path>.lock". Temporary files of an earlier update that was killed are
// removed first. A file that cannot be read, or a change to a key holding lines that cannot be
// read, leaves the file untouched and fails the update, naming the line.
bool UpdateRegistryFile(const std::string& path, const std::string& rootName,
                        const std::function<void(RegistryHive&)>& change, std::string* error);

}  // namespace registry
