// Key files ("[Group]" sections of "key=value" lines) read from text: the program's string table,
// its menu and toolbar, its dialog templates.
#pragma once

#include <glib.h>

#include <string>
#include <vector>

namespace platform {

class KeyFile {
 public:
  KeyFile();
  // Parses text; text that is not a key file leaves it empty.
  explicit KeyFile(const std::string& text);
  ~KeyFile();
  KeyFile(const KeyFile&) = delete;
  KeyFile& operator=(const KeyFile&) = delete;

  // Parses text; false, with error filled when given, when it is not a key file.
  bool Load(const std::string& text, std::string* error = nullptr);

  // The value, "" when absent; present, when given, says whether it was there.
  std::string Get(const std::string& group, const std::string& key, bool* present = nullptr) const;
  // The group's keys in file order.
  std::vector<std::string> Keys(const std::string& group) const;

 private:
  GKeyFile* m_file;
};

}  // namespace platform
