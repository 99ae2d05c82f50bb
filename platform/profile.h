// The per-user profile: an INI file of sections and string entries, read afresh at every use and
// replaced atomically on every write, so that several processes can share it.
#pragma once

#include <string>

namespace platform {

class Profile {
 public:
  explicit Profile(std::string path);

  // The stored string as written, blanks after "=" included, or "" when the file, the section or
  // the entry is missing or unreadable, or the profile is not a regular file.
  std::string GetString(const std::string& section, const std::string& entry) const;

  // Writes one entry, keeping everything else in the file. A file that exists but cannot be
  // parsed is first renamed aside (".corrupt-<time>") and said on stderr, so nothing the user
  // had is silently lost. A profile that is a symbolic link is written at the file it points to.
  // Returns false, and says why on stderr, when the setting was not stored: the profile is not a
  // regular file (a folder, a FIFO), cannot be read, or the new file could not be written.
  bool WriteString(const std::string& section, const std::string& entry, const std::string& value);

 private:
  std::string m_path;
};

// The application's profile, as the framework keeps it: chosen once at start-up from the maker's
// name and the application's name, then used by every part of the program.
void SetRegistryKey(const std::string& maker, const std::string& applicationName);
std::string ProfilePath();
std::string GetProfileString(const std::string& section, const std::string& entry);
bool WriteProfileString(const std::string& section, const std::string& entry, const std::string& value);

}  // namespace platform
