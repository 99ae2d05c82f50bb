// Handing addresses to the desktop: the user's default handler for a URI's scheme, and the
// command line of the default application for a content type.
#pragma once

#include <optional>
#include <string>

#include "spawn_program.h"

namespace platform {

// Opens uri with the desktop's default handler for it; message, when given, gets the system's
// text of a failure.
LaunchFailure OpenWithDefaultHandler(const std::string& uri, std::string* message = nullptr);

// The command line (with its placeholders, as registered) of the desktop's default application
// for contentType, such as "text/html"; nothing when none is registered.
std::optional<std::string> DefaultCommandForType(const std::string& contentType);

}  // namespace platform
