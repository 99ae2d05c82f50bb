/*
 * Cuts out the span from the first to the last non-blank character; text of blanks alone gives "".
 */
#include "trim.h"

std::string TrimWhiteSpace(const std::string& text) {
  const char* blanks = " \t\n\v\f\r";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}
