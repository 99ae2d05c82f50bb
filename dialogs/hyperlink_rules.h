// The hyperlink control's logic that needs no widget: fitting the control to its text, the
// fallback command that opens a target with the web browser, and the texts of open failures.
#pragma once

#include <string>
#include <vector>

#include "dialog_template.h"
#include "spawn_program.h"

namespace hyperlink {

// Results of opening a target, in the convention of the desktop's "open" call: above 32 is
// success, 32 or less an error code whose text ErrorText gives.
constexpr int kOpenSucceeded = 42;
constexpr int kErrorOutOfResources = 0;
constexpr int kErrorFileNotFound = 2;
constexpr int kErrorAccessDenied = 5;
constexpr int kErrorOutOfMemory = 8;
constexpr int kErrorBadFormat = 11;
constexpr int kErrorNoAssociation = 31;
// A failure that none of the codes above describes; it falls under "Unknown Error".
constexpr int kErrorUnknown = 1;

inline bool Succeeded(int result) { return static_cast<unsigned>(result) > 32; }

// The error code of a launch failure (kOpenSucceeded for none).
int ErrorCodeOf(platform::LaunchFailure failure);

// The text that explains an error code.
std::string ErrorText(int code);

// The rectangle that fits a control to its text. window is the control's rectangle in its
// parent; borderWidth/borderHeight what its frame adds around the client area. The text keeps the
// left edge, the right edge or the centre as align says, and the top unless centerVertically keeps
// the vertical centre.
platform::Rect FitToText(const platform::Rect& window, int borderWidth, int borderHeight, int textWidth, int textHeight,
                         platform::TextAlign align, bool centerVertically);

// The argument vector that opens target with a program whose command line is commandLine: the
// command is cut at its first file or URL placeholder (%u, %U, %f, %F or %1, quoted or not) and
// the target follows as one argument of its own, never parsed or expanded. Empty when the command
// names no program or cannot be split into words.
std::vector<std::string> FallbackCommand(const std::string& commandLine, const std::string& target);

}  // namespace hyperlink
