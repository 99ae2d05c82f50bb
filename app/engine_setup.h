// The web engine's configuration for this program: where web data lives, the home page, the
// sandbox and the program's own pages. Called once at start-up, before the first web control.
#pragma once

#include <optional>
#include <string>

#include "sandbox_check.h"

// The program's own pages: "quorvane://start/" is the start page, the home page.
inline constexpr const char* kOwnScheme = "quorvane";
inline constexpr const char* kStartPageUrl = "quorvane://start/";

// Configures the engine. False, with what the user should do in error, when web content cannot
// run here (no sandbox, no folder for web data).
bool ConfigureEngine(std::string* error);

// What to tell the user when the sandbox cannot start; "" when it can.
std::string SandboxMessage(platform::SandboxVerdict verdict);

// The resource that answers an address of the program's own scheme; nullopt when none does.
std::optional<std::string> OwnPageResource(const std::string& uri);
