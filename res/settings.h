// The program's settings in the per-user profile, all in one section.
#pragma once

#include <strings.h>

#include <string>

inline constexpr const char* kSettingsSection = "Settings";
// Whether the new instances the program launches start minimised. Stored as "TRUE" or "FALSE";
// read as on exactly when it equals "TRUE" ignoring case.
inline constexpr const char* kOpenNewWindowsMinimized = "OpenNewWindowsMinimized";
// The search page that words typed as an address go to, "%s" standing for the words. Only ever
// read, and only when the user has stored one; a value the program cannot use is passed over for
// the default search page.
inline constexpr const char* kSearchAddress = "SearchAddress";

inline bool IsSettingOn(const std::string& stored) { return strcasecmp(stored.c_str(), "TRUE") == 0; }
