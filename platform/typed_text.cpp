/*
 * Decides whether typed text is an address, search words or a possible host name, and builds the
 * search page's address from a template. ClassifyTypedText looks only at the characters, in a
 * fixed order of tests where the first match decides. IsUsableSearchAddress tries a template by
 * filling it through SearchAddressFor, so the check sees the same form that a real search
 * produces.
 */
#include "typed_text.h"

#include <gio/gio.h>

#include <algorithm>
#include <cctype>

#include "address.h"

namespace platform {
namespace {

bool IsBlank(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A number in a form that the system's resolver reads as an IPv4 address: decimal, octal, hex.
bool IsNumber(const std::string& word) {
  auto digits = [](auto first, auto last, auto isDigit) {
    return first != last && std::all_of(first, last, [&](unsigned char c) { return isDigit(c) != 0; });
  };
  // Needs a digit after the prefix: a bare "0x" is tested as decimal, fails at the "x" and so is
  // no number.
  bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
  return hex ? digits(word.begin() + 2, word.end(), ::isxdigit) : digits(word.begin(), word.end(), ::isdigit);
}

// Letters, digits, "-" and "_", and every byte of a letter outside ASCII (an international name,
// which the resolver turns into its ASCII form).
bool CanNameHost(const std::string& word) {
  return std::all_of(word.begin(), word.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_' || c >= 0x80; });
}

}  // namespace

TypedText ClassifyTypedText(const std::string& text) {
  if (text.empty() || text[0] == '/') return TypedText::Address;
  if (HasScheme(text)) {
    size_t afterColon = text.find(':') + 1;
    // A colon at the very end has nothing after it and counts as an address.
    bool blankAfterColon = afterColon < text.size() && IsBlank(text[afterColon]);
    return blankAfterColon ? TypedText::Words : TypedText::Address;
  }
  if (std::any_of(text.begin(), text.end(), [](unsigned char c) { return IsBlank(c); })) return TypedText::Words;
  // Comes before the number test, so "3.14" is an address while "314" is words.
  if (text.find_first_of(".:/") != std::string::npos) return TypedText::Address;
  if (IsNumber(text) || !CanNameHost(text)) return TypedText::Words;
  return TypedText::HostOrWords;
}

bool IsUsableSearchAddress(const std::string& searchAddress) {
  if (searchAddress.find("%s") == std::string::npos) return false;
  std::string sample = SearchAddressFor(searchAddress, "words");
  if (!IsLoadableAddress(sample)) return false;
  g_autoptr(GUri) uri = g_uri_parse(sample.c_str(), G_URI_FLAGS_PARSE_RELAXED, nullptr);
  if (!uri) return false;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  return (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0) && host && *host;
}

std::string SearchAddressFor(const std::string& searchAddress, const std::string& words) {
  g_autofree gchar* escaped = g_uri_escape_string(words.c_str(), nullptr, FALSE);
  std::string address;
  size_t from = 0;
  // Continues behind each "%s" in the template, so inserted text is not scanned again:
  // "?q=%s&r=%s" with "a b" gives "?q=a%20b&r=a%20b".
  for (size_t at; (at = searchAddress.find("%s", from)) != std::string::npos; from = at + 2)
    address += searchAddress.substr(from, at - from) + escaped;
  return address + searchAddress.substr(from);
}

}  // namespace platform
