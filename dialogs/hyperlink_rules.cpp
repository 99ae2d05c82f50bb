#include "hyperlink_rules.h"

#include <glib.h>

#include <cctype>

namespace hyperlink {
namespace {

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

std::string ErrorText(platform::LaunchFailure failure) {
  using platform::LaunchFailure;
  switch (failure) {
    case LaunchFailure::NoHandler: return "There is no application associated\nwith the given filename extension.";
    case LaunchFailure::NotFound: return "The specified file was not found.";
    case LaunchFailure::AccessDenied: return "The operating system denied\naccess to the specified file.";
    case LaunchFailure::OutOfMemory: return "There was not enough memory to complete the operation.";
    case LaunchFailure::NotExecutable: return "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).";
    case LaunchFailure::None:
    case LaunchFailure::Other: break;
  }
  // A failure of no known kind: the message keeps the number it has always shown for one.
  return "Unknown Error (1) occurred.";
}

std::vector<std::string> FallbackCommand(const std::string& commandLine, const std::string& target) {
  std::string command = commandLine.substr(0, CutPosition(commandLine));
  g_auto(GStrv) words = nullptr;
  if (!g_shell_parse_argv(command.c_str(), nullptr, &words, nullptr)) return {};
  std::vector<std::string> argv;
  for (gchar** word = words; *word; ++word)
    if (!IsFieldCode(*word)) argv.push_back(UnescapePercent(*word));
  if (argv.empty()) return {};
  argv.push_back(target);
  return argv;
}

}  // namespace hyperlink
