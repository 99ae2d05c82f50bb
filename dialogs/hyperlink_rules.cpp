#include "hyperlink_rules.h"

#include <glib.h>

#include <cctype>

namespace hyperlink {
namespace {

struct ErrorRow {
  int code;
  const char* text;
};

constexpr ErrorRow kErrorTexts[] = {
    {0, "The operating system is out\nof memory or resources."},
    {2, "The specified file was not found."},
    {3, "The specified path was not found."},
    {5, "The operating system denied\naccess to the specified file."},
    {8, "There was not enough memory to complete the operation."},
    {11, "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image)."},
    {26, "A sharing violation occurred. "},
    {27, "The filename association is\nincomplete or invalid."},
    {28, "The DDE transaction could not\nbe completed because the request timed out."},
    {29, "The DDE transaction failed."},
    {30, "The DDE transaction could not\nbe completed because other DDE transactions\nwere being processed."},
    {31, "There is no application associated\nwith the given filename extension."},
    {32, "The specified dynamic-link library was not found."},
};

bool IsPlaceholderLetter(char c) { return c == 'u' || c == 'U' || c == 'f' || c == 'F' || c == '1'; }

// Where the command must be cut: at the first placeholder, or at the quote that opens it when it
// stands quoted. A doubled "%%" is a literal percent sign, not the start of a placeholder.
std::string::size_type CutPosition(const std::string& command) {
  for (std::string::size_type i = 0; i + 1 < command.size(); ++i) {
    if (command[i] != '%') continue;
    if (command[i + 1] == '%') {
      ++i;
      continue;
    }
    if (!IsPlaceholderLetter(command[i + 1])) continue;
    bool quoted = i > 0 && (command[i - 1] == '"' || command[i - 1] == '\'') && i + 2 < command.size() &&
                  command[i + 2] == command[i - 1];
    return quoted ? i - 1 : i;
  }
  return std::string::npos;
}

// The other field codes of a desktop command (%i, %c, %k and the deprecated ones) stand for
// values we do not supply, so a word that is one of them is dropped; "%%" is a percent sign.
bool IsFieldCode(const std::string& word) {
  return word.size() == 2 && word[0] == '%' && std::isalpha(static_cast<unsigned char>(word[1]));
}

std::string UnescapePercent(std::string word) {
  for (std::string::size_type at = word.find("%%"); at != std::string::npos; at = word.find("%%", at + 1))
    word.erase(at, 1);
  return word;
}

}  // namespace

int ErrorCodeOf(platform::LaunchFailure failure) {
  switch (failure) {
    case platform::LaunchFailure::None: return kOpenSucceeded;
    case platform::LaunchFailure::NoHandler: return kErrorNoAssociation;
    case platform::LaunchFailure::NotFound: return kErrorFileNotFound;
    case platform::LaunchFailure::AccessDenied: return kErrorAccessDenied;
    case platform::LaunchFailure::OutOfMemory: return kErrorOutOfMemory;
    case platform::LaunchFailure::NotExecutable: return kErrorBadFormat;
    case platform::LaunchFailure::Other: break;
  }
  return kErrorUnknown;
}

std::string ErrorText(int code) {
  for (const ErrorRow& row : kErrorTexts)
    if (row.code == code) return row.text;
  return "Unknown Error (" + std::to_string(code) + ") occurred.";
}

platform::Rect FitToText(const platform::Rect& window, int borderWidth, int borderHeight, int textWidth, int textHeight,
                         platform::TextAlign align, bool centerVertically) {
  int width = textWidth + borderWidth;
  int height = textHeight + borderHeight;
  platform::Rect fitted = window;
  if (centerVertically) {
    int shrink = (window.height - height) / 2;
    fitted.y += shrink;
    fitted.height -= 2 * shrink;
  } else {
    fitted.height = height;
  }
  if (align == platform::TextAlign::Center) {
    int shrink = (window.width - width) / 2;
    fitted.x += shrink;
    fitted.width -= 2 * shrink;
  } else if (align == platform::TextAlign::Right) {
    fitted.x = window.x + window.width - width;
    fitted.width = width;
  } else {
    fitted.width = width;
  }
  return fitted;
}

std::vector<std::string> FallbackCommand(const std::string& commandLine, const std::string& target) {
  std::string command = commandLine.substr(0, CutPosition(commandLine));
  gchar** words = nullptr;
  if (!g_shell_parse_argv(command.c_str(), nullptr, &words, nullptr)) return {};
  std::vector<std::string> argv;
  for (gchar** word = words; *word; ++word)
    if (!IsFieldCode(*word)) argv.push_back(UnescapePercent(*word));
  g_strfreev(words);
  if (argv.empty()) return {};
  argv.push_back(target);
  return argv;
}

}  // namespace hyperlink
