/*
 * Checks an identifier against a fixed pattern and returns its upper-case copy.
 */
#include "guid.h"

#include <cctype>

std::optional<std::string> NormalizeGuid(const std::string& text) {
  static const std::string kPattern = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
  if (text.size() != kPattern.size()) return std::nullopt;
  std::string guid = text;
  for (size_t i = 0; i < kPattern.size(); ++i) {
    // Bytes above 127 can be negative as plain char, which isxdigit and toupper do not accept.
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (kPattern[i] == 'X' ? !std::isxdigit(c) : c != static_cast<unsigned char>(kPattern[i])) return std::nullopt;
    guid[i] = static_cast<char>(std::toupper(c));
  }
  return guid;
}
