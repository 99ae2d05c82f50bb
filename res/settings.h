// The program's one setting in the per-user profile: whether the new instances it launches start
// minimised. Stored as "TRUE" or "FALSE"; read as on exactly when it equals "TRUE" ignoring case.
#pragma once

#include <strings.h>

#include <string>

inline constexpr const char* kSettingsSection = "Settings";
inline constexpr const char* kOpenNewWindowsMinimized = "OpenNewWindowsMinimized";

inline bool IsSettingOn(const std::string& stored) { return strcasecmp(stored.c_str(), "TRUE") == 0; }
