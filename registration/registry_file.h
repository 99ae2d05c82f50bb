// A registry hive kept as a file in the text format of registry export files: keys, their default
// values and their named values. Several processes may update the same file at once; each update
// is a read-modify-write under a lock, and the file is replaced atomically, so nobody ever reads
// a half-written file and no update is lost.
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
};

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
  // Parses a file's text. On failure nothing is kept and error says "line N: what".
  bool Parse(const std::string& text, std::string* error);

 private:
  std::string m_rootName;
  std::map<std::string, RegistryKey, NoCaseLess> m_keys;
};

// Reads the hive from its file; a missing file is an empty hive. error names the file and line.
bool ReadRegistryFile(const std::string& path, RegistryHive* hive, std::string* error);

// Reads the file (an empty hive when missing), lets change modify it and writes it back, all under
// an exclusive lock on "<path>.lock". A file that cannot be parsed is left untouched and the
// update fails.
bool UpdateRegistryFile(const std::string& path, const std::string& rootName,
                        const std::function<void(RegistryHive&)>& change, std::string* error);

}  // namespace registry
