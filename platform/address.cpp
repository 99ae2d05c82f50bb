#include "address.h"

#include <glib.h>

#include <cctype>
#include <cstring>

namespace platform {
namespace {

// The longest host name that DNS can look up.
constexpr size_t kMaxHostLength = 253;

// As much of an address as a message shows, in characters.
constexpr long kShownAddressLength = 1000;

// Characters that a host cannot contain (the URL standard's forbidden host code points that
// GLib's relaxed parser lets through); the brackets of an IPv6 literal are gone by then.
bool IsForbiddenInHost(unsigned char c) { return c <= 0x20 || c == 0x7f || std::strchr("#/<>?@[\\]^|", c); }

}  // namespace

bool HasScheme(const std::string& address) {
  if (address.empty() || !std::isalpha(static_cast<unsigned char>(address[0]))) return false;
  size_t i = 1;
  while (i < address.size() && (std::isalnum(static_cast<unsigned char>(address[i])) || address[i] == '+' ||
                                address[i] == '-' || address[i] == '.'))
    ++i;
  if (i >= address.size() || address[i] != ':') return false;
  // "host:8080" and "host:8080/path" name a port, not a scheme.
  size_t digits = i + 1;
  while (digits < address.size() && std::isdigit(static_cast<unsigned char>(address[digits]))) ++digits;
  bool isPort = digits > i + 1 && (digits == address.size() || address[digits] == '/' || address[digits] == '?' ||
                                   address[digits] == '#');
  return !isPort;
}

std::string CompleteAddress(const std::string& address) {
  if (address.empty() || HasScheme(address)) return address;
  if (address[0] == '/') return "file://" + address;
  return "https://" + address;
}

bool IsLoadableAddress(const std::string& address) {
  if (address.size() > kMaxAddressLength || !g_utf8_validate(address.data(), address.size(), nullptr)) return false;
  GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_PARSE_RELAXED, nullptr);
  if (!uri) return false;
  const char* host = g_uri_get_host(uri);
  bool hostOk = !host || std::strlen(host) <= kMaxHostLength;
  for (const char* c = host; c && *c && hostOk; ++c) hostOk = !IsForbiddenInHost(static_cast<unsigned char>(*c));
  g_uri_unref(uri);
  return hostOk;
}

std::string InvalidAddressMessage(const std::string& given) {
  gchar* valid = g_utf8_make_valid(given.data(), static_cast<gssize>(given.size()));
  std::string shown = valid;
  if (g_utf8_strlen(valid, -1) > kShownAddressLength)
    shown = std::string(valid, g_utf8_offset_to_pointer(valid, kShownAddressLength)) + "\u2026";
  g_free(valid);
  return "The address is not valid:\n" + shown;
}

}  // namespace platform
