// What the program tells the engine and the user about web content, as pure rules: the program's
// own pages and the words for a sandbox that cannot start.
#pragma once

#include <optional>
#include <string>

#include "error.h"
#include "sandbox_check.h"

// The program's own pages: "quorvane://start/" is the start page, the home page.
inline constexpr const char* kOwnScheme = "quorvane";
inline constexpr const char* kStartPageUrl = "quorvane://start/";

// What to tell the user when the sandbox cannot start; nullopt when it can.
std::optional<platform::Error> SandboxError(platform::SandboxVerdict verdict);

// The resource that answers an address of the program's own scheme; nullopt when none does.
std::optional<std::string> OwnPageResource(const std::string& uri);
