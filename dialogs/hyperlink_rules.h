// The hyperlink control's logic that needs no widget: the fallback command that opens a target
// with the web browser, and the texts of open failures.
#pragma once

#include <string>
#include <vector>

#include "spawn_program.h"

namespace hyperlink {

// The text that tells the user why a target could not be opened.
std::string ErrorText(platform::LaunchFailure failure);

// The argument vector that opens target with a program whose command line is commandLine: the
// command is cut at its first file or URL placeholder (%u, %U, %f, %F or %1, quoted or not) and
// the target follows as one argument of its own, never parsed or expanded. Empty when the command
// names no program or cannot be split into words.
std::vector<std::string> FallbackCommand(const std::string& commandLine, const std::string& target);

}  // namespace hyperlink
